// The edit command of the main window: Ctrl+E opens the one editor on the current file and
// hides the main window, closing the editor shows it again, a file that cannot be decoded is
// refused, and a photo with an orientation tag opens upright unless the option is off.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainP.h"
#include "app/Startup.h"
#include "codecs/JpegImage.h"
#include "editor/RotateP.h"
#include "model/Options.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "widgets/ActionTable.h"
#include "widgets/PreviewPane.h"
#include "widgets/TImage.h"

using namespace olmo;

namespace {

using olmo::testing::writeJpeg;

class EditImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerPictureFormats();
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    std::unique_ptr<TMain> showMain(const QString& file) {
        auto w = std::make_unique<TMain>(QStringList{file});
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        EXPECT_TRUE(olmo::testing::waitUntil([&] { return !w->Preview->isLoading(); }));
        return w;
    }
    static QList<TRotateF*> editors() {
        QList<TRotateF*> found;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<TRotateF*>(top); editor && editor->isVisible())
                found << editor;
        return found;
    }

    QTemporaryDir dir;
};

}  // namespace

TEST_F(EditImageTest, CtrlEOpensTheEditorAndClosingItBringsTheMainWindowBack) {
    const QString file = dir.filePath("a.jpg");
    writeJpeg(file, 120, 90, 80);
    auto main = showMain(file);
    QTest::keyClick(main.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(editors().size(), 1);
    const QPointer<TRotateF> editor = editors().front();
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(editor->windowTitle(), "画像の編集 - a.jpg (120×90)");
    EXPECT_EQ(editor->path(), file);
    EXPECT_EQ(editor->folder(), dir.path());
    EXPECT_EQ(editor->picture().width(), 120);
    // The editor works on the file: a turn rebuilds from it.
    editor->actions().action("RotateLeft1")->trigger();
    EXPECT_EQ(editor->windowTitle(), "画像の編集 - a.jpg (90×120)");
    // The command again while it is open: the same editor takes the picture, keeping its state.
    main->actions().action("EditImage")->trigger();
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().front(), editor.data());
    EXPECT_EQ(editor->windowTitle(), "画像の編集 - a.jpg (120×90)");
    EXPECT_EQ(editor->editState().leftTurns, 1);

    editor->close();
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(olmo::testing::waitUntil([&] { return editor.isNull(); }));
    // The next command starts a fresh editor with a fresh state.
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    QTest::keyClick(main.get(), Qt::Key_E, Qt::ControlModifier);
    ASSERT_EQ(editors().size(), 1);
    EXPECT_EQ(editors().front()->editState(), EditState{});
    EXPECT_EQ(editors().front()->windowTitle(), "画像の編集 - a.jpg (120×90)");
    editors().front()->close();
}

TEST_F(EditImageTest, AFileThatCannotBeDecodedIsRefused) {
    const QString file = dir.filePath("a.jpg");
    writeJpeg(file, 40, 30, 80);
    auto main = showMain(file);
    ScriptedUiServices ui;
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a picture");
    f.close();
    main->actions().action("EditImage")->trigger();
    ASSERT_EQ(ui.calls().size(), 1u);
    EXPECT_EQ(ui.calls()[0].text, "対応していない画像形式です。");
    EXPECT_EQ(ui.calls()[0].caption, "Olmo");
    EXPECT_TRUE(editors().isEmpty());
    EXPECT_TRUE(main->isVisible());
    // A vanished file: nothing at all.
    ASSERT_TRUE(QFile::remove(file));
    main->actions().action("EditImage")->trigger();
    EXPECT_EQ(ui.calls().size(), 1u);
    EXPECT_TRUE(editors().isEmpty());
}

TEST_F(EditImageTest, AnOrientedPhotoOpensUprightUnlessTheOptionIsOff) {
    const QString file = dir.filePath("portrait.jpg");
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg"), file));
    for (const bool follow : {true, false}) {
        SettingsFile().WriteInteger("Window", "ExifOrientation", follow ? 1 : 0);
        auto main = showMain(file);
        main->actions().action("EditImage")->trigger();
        ASSERT_EQ(editors().size(), 1);
        TRotateF* editor = editors().front();
        const int w = editor->picture().width();
        const int h = editor->picture().height();
        EXPECT_EQ(w < h, follow);
        // Rebuilds keep to the same orientation.
        editor->actions().action("BrightPlus1")->trigger();
        EXPECT_EQ(editor->picture().width(), w);
        EXPECT_EQ(editor->windowTitle(),
                  QStringLiteral("画像の編集 - portrait.jpg (%1×%2)").arg(w).arg(h));
        editor->close();
    }
}
