// The main window's option commands end to end: the menu items and the tool button open
// their dialogs modally, what the dialogs write shows in the window at once, and the
// registered program is offered in the View menu and started with the current picture.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/MainP.h"
#include "app/Startup.h"
#include "codecs/JpegImage.h"
#include "dialogs/OptionP.h"
#include "dialogs/OtherSoftP.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "widgets/PreviewPane.h"
#include "widgets/StatusBar.h"

using namespace olmo;
using olmo::testing::get;
using olmo::testing::put;
using olmo::testing::waitUntil;

namespace {

// Runs act on the modal dialog once it is up (the command blocks in its exec()); fails the
// test when none comes.
void whenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(10);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, tries] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++*tries < 500) return;
        timer->stop();
        timer->deleteLater();
        if (!modal) {
            ADD_FAILURE() << "no modal dialog came";
            return;
        }
        act(modal);
    });
    timer->start();
}

void writeJpeg(const QString& path) {
    const Bitmap bitmap(40, 30);
    const std::vector<std::uint8_t> bytes = JpegImage::encode(bitmap, 50);
    put(path, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                         static_cast<qsizetype>(bytes.size())));
}

QString setting(const char* section, const char* key) {
    return SettingsFile().ReadString(section, key, "<absent>");
}

class OptionHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerPictureFormats();
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(m_dir.isValid());
        m_window = std::make_unique<TMain>();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void TearDown() override {
        m_window.reset();
        QFile::remove(SettingsFile::defaultPath());
    }

    QAction* action(const char* name) { return m_window->findChild<QAction*>(name); }
    // The View menu as it opens: the registered program's item is brought up to date.
    QAction* openViewMenu() {
        auto* view = m_window->findChild<QMenu*>("Show1");
        EXPECT_NE(view, nullptr);
        emit view->aboutToShow();
        return action("OtherSoftName");
    }
    // Registers program through the dialog, typed into its field.
    void registerProgram(const QString& program) {
        whenModal([program](QWidget* dialog) {
            EXPECT_NE(qobject_cast<TOtherSoft*>(dialog), nullptr);
            dialog->findChild<QLineEdit*>("editSoftPath")->setText(program);
            dialog->findChild<QPushButton*>("btnOK")->click();
        });
        action("SetSoft1")->trigger();
    }
    // Opens picture in the main window as the open command does.
    void openPicture(const QString& picture) {
        m_ui.answerPath(picture);
        action("Open1")->trigger();
        EXPECT_TRUE(waitUntil([&] { return !m_window->Preview->isLoading(); }));
    }

    QTemporaryDir m_dir;
    ScriptedUiServices m_ui;
    std::unique_ptr<TMain> m_window;
};

}  // namespace

TEST_F(OptionHandOffTest, RegisteredProgramIsOfferedAndGetsTheCurrentPictureAsOneArgument) {
    // Nothing registered, and then an empty path confirmed: greyed "未登録" both times.
    QAction* item = openViewMenu();
    EXPECT_EQ(item->text(), "未登録");
    EXPECT_FALSE(item->isEnabled());
    registerProgram(QString());
    EXPECT_TRUE(SettingsFile().KeyExists("OtherSoft", "Path"));
    EXPECT_EQ(setting("OtherSoft", "Path"), "");
    item = openViewMenu();
    EXPECT_EQ(item->text(), "未登録");
    EXPECT_FALSE(item->isEnabled());

    // A program and a picture whose paths have spaces.
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("my tools"));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("my photos"));
    const QString program = m_dir.path() + "/my tools/photo edit";
    const QString out = m_dir.path() + "/argv.txt";
    put(program, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1.tmp'\n"
                                "mv '%1.tmp' '%1'\n")
                     .arg(out)
                     .toUtf8());
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString picture = m_dir.path() + "/my photos/summer day.jpg";
    writeJpeg(picture);
    openPicture(picture);

    registerProgram(program);
    EXPECT_EQ(setting("OtherSoft", "Path"), program);
    item = openViewMenu();
    EXPECT_EQ(item->text(), "photo edit");
    EXPECT_TRUE(item->isEnabled());
    item->trigger();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    EXPECT_EQ(QString::fromUtf8(get(out)), "1\n" + picture + "\n");
    EXPECT_TRUE(m_ui.messageTexts().isEmpty());

    // The program removed after the menu opened: the user is told, nothing starts.
    ASSERT_TRUE(QFile::remove(program));
    item->trigger();
    EXPECT_EQ(m_ui.messageTexts(),
              QStringList{"指定されたソフトは存在しません。確認して下さい。　"});
}

TEST_F(OptionHandOffTest, OptionsOpenOnTheCataloguePageAndOkAppliesToTheWindowAtOnce) {
    EXPECT_FALSE(m_window->adjustSize());
    ASSERT_TRUE(m_window->preQuality());
    // The tool button runs the menu item's command.
    auto* sbRefresh = m_window->findChild<QToolButton*>("sbRefresh");
    ASSERT_NE(sbRefresh, nullptr);
    EXPECT_EQ(sbRefresh->defaultAction(), action("SetOption"));
    EXPECT_EQ(sbRefresh->toolTip(), "オプション");

    QStringList visibleTabs;
    QString current;
    whenModal([&](QWidget* dialog) {
        auto* pages = dialog->findChild<QTabWidget*>("PageControl1");
        ASSERT_NE(pages, nullptr);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) visibleTabs << pages->tabText(i);
        current = pages->currentWidget()->objectName();
        m_ui.answerColor(QColor(0, 255, 0));
        QTest::mouseClick(dialog->findChild<TColorSwatch*>("plFrameColor"), Qt::LeftButton);
        dialog->findChild<QCheckBox*>("cbPreQuality")->click();
        dialog->findChild<QCheckBox*>("cbAdjustSize")->click();
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    sbRefresh->click();
    EXPECT_EQ(visibleTabs, QStringList({" カタログ ", " スライド ", " メイン画面 ", " 表示 "}));
    EXPECT_EQ(current, "tsCatalog");
    EXPECT_EQ(m_window->findChild<QWidget*>("Panel1")->palette().color(QPalette::Window),
              QColor(0, 255, 0));
    EXPECT_EQ(m_window->findChild<QWidget*>("PanelDummy")->palette().color(QPalette::Window),
              QColor(0, 255, 0));
    EXPECT_FALSE(m_window->preQuality());
    EXPECT_TRUE(m_window->adjustSize());
    EXPECT_EQ(setting("Window", "FrameColor"), QString::number(0x00FF00));
}

TEST_F(OptionHandOffTest, SlideshowOptionsShowTheirPageAloneAndCancelWritesNothing) {
    QStringList visibleTabs;
    whenModal([&](QWidget* dialog) {
        auto* pages = dialog->findChild<QTabWidget*>("PageControl1");
        ASSERT_NE(pages, nullptr);
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) visibleTabs << pages->tabText(i);
        dialog->findChild<QCheckBox*>("cbSlideLoop")->click();
        dialog->findChild<QPushButton*>("btnCancel")->click();
    });
    action("SlideOption1")->trigger();
    EXPECT_EQ(visibleTabs, QStringList{" スライド "});
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()) &&
                 SettingsFile().KeyExists("Slide", "Loop"));
    EXPECT_FALSE(m_window->options().values().slideLoop);

    whenModal([&](QWidget* dialog) {
        dialog->findChild<QCheckBox*>("cbSlideLoop")->click();
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    action("SlideOption1")->trigger();
    EXPECT_EQ(setting("Slide", "Loop"), "1");
    EXPECT_TRUE(m_window->options().values().slideLoop);
    EXPECT_TRUE(m_ui.messageTexts().isEmpty());
}

// Turning the orientation option off shows the picture on screen as stored at once, and on
// again upright: no other file needs to be chosen.
TEST_F(OptionHandOffTest, ExifOptionTurnsThePictureOnShowAtOnce) {
    const QString photo = m_dir.path() + "/Portrait_6.jpg";
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg"), photo));
    openPicture(photo);
    auto* status = m_window->StatusBar1;
    EXPECT_EQ(status->panelText(1), " 1200×1800 Pixels");
    for (const char* expected : {" 1800×1200 Pixels", " 1200×1800 Pixels"}) {
        whenModal([](QWidget* dialog) {
            dialog->findChild<QCheckBox*>("cbExifOrientation")->click();
            dialog->findChild<QPushButton*>("btnOK")->click();
        });
        action("SetOption")->trigger();
        EXPECT_TRUE(waitUntil([&] { return !m_window->Preview->isLoading(); }));
        EXPECT_EQ(status->panelText(1), expected);
        EXPECT_EQ(m_window->Preview->exifOrientation(), m_window->options().exifOrientation());
    }
    EXPECT_EQ(setting("Window", "ExifOrientation"), "1");
}
