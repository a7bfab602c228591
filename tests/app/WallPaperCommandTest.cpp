// The main window's hidden wallpaper command: the dialog for the current file, the plain
// message for a file that cannot be loaded, nothing without a current file.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/MainP.h"
#include "app/Startup.h"
#include "codecs/JpegImage.h"
#include "dialogs/WallPaperP.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/Wait.h"
#include "widgets/PreviewPane.h"
#include "widgets/TImage.h"

using namespace olmo;

namespace {

// The fixture removes the settings file before and after each test, so every window starts from
// default settings.
class WallPaperCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerPictureFormats();
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    // The helper encodes a blank Bitmap of the given size at quality 50. The QFile closes when the
    // function returns, so the file is complete before any window reads it.
    QString writeJpeg(const char* name, int width, int height) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        const std::vector<std::uint8_t> bytes = JpegImage::encode(Bitmap(width, height), 50);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // The window is shown and the helper waits until its preview has loaded. A command triggered
    // next then sees a current file.
    std::unique_ptr<TMain> showWindow(const QStringList& args) {
        auto w = std::make_unique<TMain>(args);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_TRUE(olmo::testing::waitUntil([&] { return !w->Preview->isLoading(); }));
        return w;
    }
    // SetWallPaper1 is looked up by name because the test reaches the hidden command only through
    // its action.
    static QAction* command(TMain& w) { return w.findChild<QAction*>("SetWallPaper1"); }

    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(WallPaperCommandTest, OpensTheDialogForTheCurrentFile) {
    const QString photo = writeJpeg("a b.jpg", 64, 48);
    auto w = showWindow({photo});
    ScriptedUiServices ui;
    QString title;
    QSize size;
    QWidget* owner = nullptr;
    // The dialog is modal, so trigger() only returns after it closes. This single-shot runs inside
    // the dialog's own event loop, reads the dialog's state, then closes it with Escape.
    QTimer::singleShot(0, [&] {
        auto* form = qobject_cast<TWallPaperForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        title = form->windowTitle();
        size = {form->ImageWall->picture().width(), form->ImageWall->picture().height()};
        owner = form->parentWidget();
        QTest::keyClick(form, Qt::Key_Escape);
    });
    command(*w)->trigger();
    // The title carries the current file's name, with its space kept.
    EXPECT_EQ(title, "壁紙設定 - a b.jpg");
    // The dialog holds the picture at its full 64×48 size.
    EXPECT_EQ(size, QSize(64, 48));
    EXPECT_EQ(owner, w.get());
    EXPECT_TRUE(w->findChildren<TWallPaperForm*>().isEmpty());  // destroyed after it closed
    EXPECT_TRUE(ui.calls().empty());
}

TEST_F(WallPaperCommandTest, ABadFileSaysSoAndAMissingOneDoesNothing) {
    const QString photo = writeJpeg("a.jpg", 16, 16);
    auto w = showWindow({photo});
    ScriptedUiServices ui;
    {
        // Opening with WriteOnly truncates the file, so only "damaged" remains. The block closes
        // the file before the command reads it.
        QFile f(photo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("damaged");
    }
    command(*w)->trigger();
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "不正なファイルです。");
    // A file that cannot be loaded gives a plain box: caption "Olmo" and no icon.
    EXPECT_EQ(boxes[0].caption, "Olmo");
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::None);

    ui.clearCalls();
    // Once the current file is deleted, the command records no UI call at all.
    ASSERT_TRUE(QFile::remove(photo));
    command(*w)->trigger();
    EXPECT_TRUE(ui.calls().empty());
}
