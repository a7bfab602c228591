// The main window driven as a user would: settings restored and saved, the start-up file,
// the open sequence, list clicks, the preview sizes and the status bar.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <condition_variable>
#include <mutex>

#include "app/MainP.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/WindowRouter.h"
#include "codecs/JpegImage.h"
#include "model/Options.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "viewers/PrevForm.h"
#include "widgets/PreviewPane.h"
#include "widgets/ShListbx.h"
#include "widgets/StatusBar.h"
#include "widgets/TImage.h"

using namespace olmo;

// Readable failure messages for Qt value types.
void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
// Google Test uses these PrintTo overloads to show these Qt values in failure messages.
void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using olmo::testing::writeJpeg;

// Writes raw bytes, for files that the decoders are meant to reject.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Reads a stored value, with "<absent>" as the default so a missing key can be told apart from an
// empty value.
QString setting(const QString& section, const QString& key) {
    return SettingsFile().ReadString(section, key, "<absent>");
}

class MainWindowTest : public ::testing::Test {
protected:
    // The picture formats are registered before any window exists. The settings file is removed so
    // every test starts from the defaults. The locale is fixed so number texts such as "1,023
    // Bytes" do not depend on the machine.
    void SetUp() override {
        registerPictureFormats();
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override {
        // The default locale is process-wide, so it goes back to C for the other suites.
        QLocale::setDefault(QLocale::c());
        QFile::remove(SettingsFile::defaultPath());
    }

    // A window shown and laid out, as the program starts it.
    std::unique_ptr<TMain> showWindow(const QStringList& args = {}) {
        // The command-line arguments go straight to the constructor, which handles the start-up
        // file. Tests that must install worker hooks build TMain themselves before show().
        auto w = std::make_unique<TMain>(args);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        waitForPreview(*w);
        return w;
    }
    // The preview decodes on a worker: waits until the picture asked for is on screen.
    static void waitForPreview(TMain& w) {
        // waitUntil returns false when its time runs out, and that turns into the failure message
        // below.
        EXPECT_TRUE(olmo::testing::waitUntil([&] { return !w.Preview->isLoading(); }))
            << "the preview did not come";
    }
    // Panel 0 holds the total or the position in the list, panel 1 the pixel size and panel 2 the
    // file size.
    static QString panel(const TMain& w, int i) { return w.StatusBar1->panelText(i); }
    static QWidget* child(TMain& w, const char* name) { return w.findChild<QWidget*>(name); }
    static QAction* action(TMain& w, const char* name) { return w.findChild<QAction*>(name); }
    // A right click as the window system delivers it: press, context-menu request, release.
    static void rightClick(QWidget* widget, QPoint pos) {
        QTest::mousePress(widget, Qt::RightButton, {}, pos);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, pos, widget->mapToGlobal(pos));
        // The context-menu request is delivered directly between the press and the release, in the
        // order the window system delivers it.
        QCoreApplication::sendEvent(widget, &menu);
        QTest::mouseRelease(widget, Qt::RightButton, {}, pos);
    }
    static QSize pictureSize(const TImage* image) {
        // The size of the decoded picture, not of the widget that holds it.
        return {image->picture().width(), image->picture().height()};
    }

    QTemporaryDir dir;
    QString root;
};

}  // namespace

TEST_F(MainWindowTest, DefaultsWithoutSettingsFile) {
    auto w = showWindow();
    EXPECT_EQ(w->windowTitle(), "Olmo");
    EXPECT_EQ(w->width(), 602);
    // The stored and design heights leave out the menu bar, so its height is taken off the window
    // height before comparing.
    EXPECT_EQ(w->height() - w->menuBar()->height(), 396);
    // The preview area of the design: 602 wide minus the list (152) and the splitter (3),
    // minus the 2-pixel bevel on each side; 396 high minus tool bar (28) and status bar (19).
    EXPECT_EQ(child(*w, "Panel1")->size(), QSize(443, 345));
    EXPECT_EQ(child(*w, "Panel1")->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
    EXPECT_TRUE(w->preQuality());
    EXPECT_FALSE(w->adjustSize());
    // "-" is the save folder when nothing has been stored.
    EXPECT_EQ(w->session().saveFolder(), "-");
    EXPECT_EQ(w->session().currentFile(), "");
    EXPECT_EQ(w->ShellListBox1->count(), 0);  // not filled at start
    const QRect screen = w->screen()->geometry();
    // Integer division centres the window on the screen, rounding down.
    EXPECT_EQ(w->pos(),
              QPoint((screen.width() - w->width()) / 2, (screen.height() - w->height()) / 2));
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()));  // reading creates nothing
    // The design's font name resolves to an installed Japanese font at 12 pixels.
    const QFontInfo font(w->ShellListBox1->font());
    EXPECT_TRUE(font.family().startsWith("IPA")) << font.family().toStdString();
    EXPECT_EQ(font.pixelSize(), 12);
}

// Every window the main window's commands open is there: no command falls through.
TEST_F(MainWindowTest, EveryWindowOfTheRouterIsRegistered) {
    auto w = showWindow();
    const auto* router = w->findChild<WindowRouter*>();
    ASSERT_NE(router, nullptr);
    using W = WindowRouter::Window;
    for (const W window : {W::Editor, W::Slideshow, W::RealSize, W::FullScreen, W::SlideOptions,
                           W::Options, W::OtherSoft, W::WallPaper})
        EXPECT_TRUE(router->isRegistered(window)) << static_cast<int>(window);
}

// FrameColor is stored as 0x00BBGGRR. On close the window writes State 0 and the client size.
// BrowseFolder/Main is written empty because this run opened no folder, which replaces
// "/was/here".
TEST_F(MainWindowTest, RestoresStoredSettingsAndWritesThemOnClose) {
    {
        SettingsFile s;
        s.WriteInteger("Window", "Width", 700);
        s.WriteInteger("Window", "Height", 500);
        s.WriteInteger("Window", "Left", 10);
        s.WriteInteger("Window", "Top", 20);
        s.WriteInteger("Window", "FrameColor", 0x0000FF);  // red as 0x00BBGGRR
        s.WriteString("SaveFolder", "Path", "/data/keep");
        s.WriteInteger("Window", "PreQuality", 0);
        s.WriteInteger("Window", "AdjustSize", 1);
        s.WriteString("BrowseFolder", "Main", "/was/here");
    }
    auto w = showWindow();
    EXPECT_EQ(w->width(), 700);
    EXPECT_EQ(w->height() - w->menuBar()->height(), 500);
    EXPECT_EQ(w->pos(), QPoint(10, 20));
    EXPECT_EQ(child(*w, "Panel1")->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(w->session().saveFolder(), "/data/keep");
    EXPECT_FALSE(w->preQuality());
    EXPECT_TRUE(w->adjustSize());

    // The menu bar's height is added so that the client area is exactly 640 x 480.
    w->resize(640, 480 + w->menuBar()->height());
    w->move(30, 40);
    w->close();
    EXPECT_EQ(setting("Window", "State"), "0");
    EXPECT_EQ(setting("Window", "Width"), "640");
    EXPECT_EQ(setting("Window", "Height"), "480");
    EXPECT_EQ(setting("Window", "Left"), "30");
    EXPECT_EQ(setting("Window", "Top"), "40");
    EXPECT_EQ(setting("BrowseFolder", "Main"), "");
}

// A FrameColor of -1 keeps the design's grey instead of being read as a colour.
TEST_F(MainWindowTest, FrameColourMinusOneKeepsGrey) {
    SettingsFile().WriteInteger("Window", "FrameColor", -1);
    auto w = showWindow();
    EXPECT_EQ(child(*w, "Panel1")->palette().color(QPalette::Window), QColor(0x80, 0x80, 0x80));
}

// A change written through the options reaches the open window at once.
TEST_F(MainWindowTest, OptionsChangeAppliesToTheOpenWindow) {
    auto w = showWindow();
    Options::Values values = w->options().values();
    values.frameColor = 0x00FF00;  // green as 0x00BBGGRR
    values.previewQuality = false;
    // update() recolours both panels and sets preview quality on the open window, and it also
    // writes the setting straight away.
    w->options().update(values);
    EXPECT_EQ(child(*w, "Panel1")->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_EQ(child(*w, "PanelDummy")->palette().color(QPalette::Window), QColor(0, 255, 0));
    EXPECT_FALSE(w->preQuality());
    EXPECT_EQ(setting("Window", "FrameColor"), QString::number(0x00FF00));
}

TEST_F(MainWindowTest, PortraitPhotoStandsUprightUnlessTheOptionIsOff) {
    // A portrait photo stored as 1800 x 1200 pixels with Exif Orientation 6.
    const QString photo = root + "/Portrait_6.jpg";
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg"), photo));
    auto w = showWindow();
    ScriptedUiServices ui;
    ui.answerPath(photo);
    action(*w, "Open1")->trigger();
    waitForPreview(*w);
    ASSERT_EQ(w->session().currentFile(), photo);
    EXPECT_EQ(panel(*w, 1), " 1200×1800 Pixels");
    // Fitted on the upright size: half scale 600 x 900, then 443 x 664, then 230 x 345.
    EXPECT_EQ(pictureSize(w->Image1), QSize(230, 345));
    // A decode fitted to the screen reports the full width after the upright turn: 1200, not the
    // stored 1800.
    EXPECT_EQ(w->pictures().decodeNow(w->fittedToScreen(photo)).fullWidth, 1200);

    Options::Values values = w->options().values();
    values.exifOrientation = false;
    w->options().update(values);
    EXPECT_EQ(setting("Window", "ExifOrientation"), "0");
    QListWidget* list = w->ShellListBox1;
    // The earlier open filled the list with the folder's one picture, so item(0) is the same
    // photo, now decoded without the turn.
    ASSERT_EQ(list->count(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    waitForPreview(*w);
    EXPECT_EQ(panel(*w, 1), " 1800×1200 Pixels");
    EXPECT_EQ(pictureSize(w->Image1), QSize(443, 295));  // quarter scale 450 x 300, fitted
    EXPECT_EQ(w->pictures().decodeNow(w->fittedToScreen(photo)).fullWidth, 1800);
}

// When the stored state is maximised, the stored bounds are not used for the normal size. Closing
// while maximised writes only the state.
TEST_F(MainWindowTest, MaximisedStartIgnoresStoredBoundsAndCloseWritesOnlyTheState) {
    {
        SettingsFile s;
        s.WriteInteger("Window", "State", 1);
        s.WriteInteger("Window", "Width", 300);
        s.WriteInteger("Window", "Height", 250);
        s.WriteInteger("Window", "Left", 5);
        s.WriteInteger("Window", "Top", 7);
    }
    auto w = showWindow();
    EXPECT_TRUE(w->isMaximized());
    w->showNormal();
    // The short waits give the window system time to apply each state change before the size and
    // position are read.
    QTest::qWait(10);
    // The design size and centred position, not the stored bounds.
    EXPECT_EQ(w->width(), 602);
    EXPECT_EQ(w->height() - w->menuBar()->height(), 396);
    const QRect screen = w->screen()->geometry();
    EXPECT_EQ(w->pos(),
              QPoint((screen.width() - w->width()) / 2, (screen.height() - w->height()) / 2));
    w->showMaximized();
    QTest::qWait(10);
    w->close();
    EXPECT_EQ(setting("Window", "State"), "1");
    // The stored normal bounds stay for the next un-maximised start.
    EXPECT_EQ(setting("Window", "Width"), "300");
    EXPECT_EQ(setting("Window", "Height"), "250");
    EXPECT_EQ(setting("Window", "Left"), "5");
    EXPECT_EQ(setting("Window", "Top"), "7");
}

TEST_F(MainWindowTest, SecondInstanceIsRefusedWithoutTouchingSettings) {
    SingleInstance first(root);
    ASSERT_TRUE(first.tryAcquire());
    // The scripted services record each message and dialog call and answer path requests from
    // answers queued in advance.
    ScriptedUiServices ui;
    SingleInstance second(root);
    // A refused start returns nullptr after one message box, and it writes no settings file.
    EXPECT_EQ(startMainWindow(second, {root + "/a.jpg"}), nullptr);
    EXPECT_EQ(ui.messageTexts(), QStringList{"アプリケーションは既に起動しています"});
    ASSERT_EQ(ui.calls().size(), 1u);
    EXPECT_EQ(ui.calls()[0].caption, "Olmo");
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()));
}

TEST_F(MainWindowTest, LockOfAnotherProcessBlocksUntilThatProcessIsKilled) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child process takes the lock and reports the result through the pipe. The parent waits
    // for that byte, so it only tries the lock once the child holds it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SingleInstance holder(root);
        const char ok = holder.tryAcquire() ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        // The child waits here until the SIGKILL below.
        for (;;) pause();
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    SingleInstance mine(root);
    EXPECT_FALSE(mine.tryAcquire());
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    // The killed holder's lock file is still there; it is taken over at once.
    EXPECT_TRUE(QFile::exists(mine.lockPath()));
    EXPECT_TRUE(mine.tryAcquire());
    close(ready[0]);
    close(ready[1]);
}

TEST_F(MainWindowTest, StartUpArgumentRelativePathIsMadeAbsolute) {
    writeJpeg(root + "/b.jpg", 100, 80);
    writeJpeg(root + "/a.jpg", 100, 80);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(root);
    // The relative argument is resolved against the current folder while the window is built, so
    // the folder can be restored right afterwards. "sub" does not exist, yet "./sub/../b.jpg"
    // becomes root/b.jpg.
    auto w = showWindow({"./sub/../b.jpg"});
    QDir::setCurrent(previous);
    EXPECT_EQ(w->session().currentFile(), root + "/b.jpg");
    EXPECT_EQ(w->windowTitle(), "Olmo   " + root);
    EXPECT_EQ(w->ShellListBox1->entries(), (QStringList{root + "/a.jpg", root + "/b.jpg"}));
    // The start-up file is shown without selecting a row, so panel 0 shows the total and panel 1
    // stays empty. The 100 x 80 picture fits the area and is not scaled.
    EXPECT_EQ(w->ShellListBox1->selectedItems().size(), 0);
    EXPECT_EQ(panel(*w, 0), " Total： 2 files");
    EXPECT_EQ(panel(*w, 1), "");
    EXPECT_EQ(pictureSize(w->Image1), QSize(100, 80));
    EXPECT_EQ(setting("BrowseFolder", "OpenDir"), root);
    EXPECT_EQ(setting("BrowseFolder", "Main"), root);
    EXPECT_EQ(w->lblFilePath->text(), root + "/b.jpg");  // the label shows the session
    // A second showing does not load again.
    w->session().setCurrentFile(root + "/a.jpg");
    w->hide();
    w->show();
    EXPECT_EQ(w->session().currentFile(), root + "/a.jpg");
    EXPECT_EQ(w->lblFilePath->text(), root + "/a.jpg");
}

TEST_F(MainWindowTest, StartUpArgumentFolderOrMissingFileShowsPlaceholderAndListsParent) {
    writeJpeg(root + "/a.jpg", 50, 40);
    ASSERT_TRUE(QDir(root).mkdir("sub"));
    for (const QString& arg : {root + "/sub", root + "/missing.jpg"}) {
        // The settings file is removed on each pass, so the first argument's stored folder cannot
        // affect the second.
        QFile::remove(SettingsFile::defaultPath());
        auto w = showWindow({arg});
        EXPECT_EQ(w->session().currentFile(), arg);
        // A folder or a missing file gets the 70 x 70 placeholder and an image width of 0. The
        // parent folder is still listed, without its sub-folder.
        EXPECT_EQ(pictureSize(w->Image1), QSize(70, 70)) << arg.toStdString();
        EXPECT_EQ(w->imageWidth(), 0);
        EXPECT_EQ(w->ShellListBox1->entries(), QStringList{root + "/a.jpg"});
        EXPECT_EQ(w->windowTitle(), "Olmo   " + root);
        EXPECT_EQ(setting("BrowseFolder", "Main"), root);
    }
}

TEST_F(MainWindowTest, OpenSequenceEndToEnd) {
    writeJpeg(root + "/B.jpg", 1600, 1200);
    writeJpeg(root + "/a.JPEG", 20, 10);
    writeJpeg(root + "/c.jpg", 30, 10);
    writeBytes(root + "/d.png", "x");
    SettingsFile().WriteString("BrowseFolder", "OpenDir", "/start/here");
    auto w = showWindow();
    ScriptedUiServices ui;
    // The filter drops d.png, and the list sorts without regard to case: a.JPEG, B.jpg, c.jpg.
    ui.answerPath(root + "/B.jpg");
    action(*w, "Open1")->trigger();
    waitForPreview(*w);

    const auto opens = ui.calls(UiCall::Kind::OpenImage);
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].caption, "開く");
    // The open dialog starts in the stored OpenDir. After a file is chosen, both OpenDir and Main
    // become that file's folder.
    EXPECT_EQ(opens[0].initial, "/start/here");
    EXPECT_EQ(opens[0].filter, "JPEGファイル(*.jpg;*.jpeg)");
    EXPECT_TRUE(w->isVisible());

    EXPECT_EQ(w->ShellListBox1->entries(),
              (QStringList{root + "/a.JPEG", root + "/B.jpg", root + "/c.jpg"}));
    EXPECT_EQ(w->session().currentFile(), root + "/B.jpg");
    EXPECT_EQ(w->windowTitle(), "Olmo   " + root);
    EXPECT_EQ(w->currentFolder(), root);
    EXPECT_EQ(panel(*w, 0), " Total： 3 files");
    EXPECT_EQ(panel(*w, 1), " 1600×1200 Pixels");
    EXPECT_EQ(panel(*w, 2), " " + TMain::FileSizeText(root + "/B.jpg"));
    EXPECT_TRUE(panel(*w, 2).endsWith(" KB"));
    // The 1600 x 1200 picture is limited by the width: 1200 × 443 / 1600 = 332.25, which is cut to
    // 332. It is centred at y = (345 − 332) / 2 = 6.
    EXPECT_EQ(pictureSize(w->Image1), QSize(443, 332));
    // Centred in the preview area.
    EXPECT_EQ(w->Image1->pos(), QPoint(0, (345 - 332) / 2));
    EXPECT_EQ(setting("BrowseFolder", "OpenDir"), root);
    EXPECT_EQ(setting("BrowseFolder", "Main"), root);

    // A click shows the entry and counts it.
    QListWidget* list = w->ShellListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(2)).center());
    waitForPreview(*w);
    EXPECT_EQ(w->session().currentFile(), root + "/c.jpg");
    // A click switches panel 0 to the 1-based position: the third row gives 3/3. Up then gives
    // 2/3.
    EXPECT_EQ(panel(*w, 0), " Count： 3/3");
    EXPECT_EQ(panel(*w, 1), " 30×10 Pixels");
    // The arrow keys move the selection and show the picture.
    QTest::keyClick(list, Qt::Key_Up);
    waitForPreview(*w);
    EXPECT_EQ(w->session().currentFile(), root + "/B.jpg");
    EXPECT_EQ(panel(*w, 0), " Count： 2/3");
    EXPECT_EQ(panel(*w, 1), " 1600×1200 Pixels");

    // Cancelled: nothing changes.
    ui.answerPath("");
    action(*w, "Open1")->trigger();
    waitForPreview(*w);
    EXPECT_EQ(w->session().currentFile(), root + "/B.jpg");
    EXPECT_TRUE(w->isVisible());
}

TEST_F(MainWindowTest, OpenInChosenFolderAndCancelledChooserKeepsSettings) {
    writeJpeg(root + "/a.jpg", 20, 10);
    SettingsFile().WriteString("BrowseFolder", "OpenDir", "/old");
    auto w = showWindow();
    ScriptedUiServices ui;
    ui.answerPath("");  // the folder chooser is cancelled
    action(*w, "SetOpenFolder")->trigger();
    waitForPreview(*w);
    EXPECT_EQ(setting("BrowseFolder", "OpenDir"), "/old");
    EXPECT_TRUE(ui.calls(UiCall::Kind::OpenImage).empty());

    // The answers are used in call order: the first goes to the folder chooser, the second to the
    // open dialog. The calls recorded earlier are kept, so the second chooser call is at index 1.
    ui.answerPath(root + "/");
    ui.answerPath("");  // the open dialog is cancelled: the chosen folder is not stored
    action(*w, "SetOpenFolder")->trigger();
    waitForPreview(*w);
    ASSERT_EQ(ui.calls(UiCall::Kind::ChooseFolder).size(), 2u);
    EXPECT_EQ(ui.calls(UiCall::Kind::ChooseFolder)[1].caption, "フォルダを選択してください。");
    EXPECT_EQ(ui.calls(UiCall::Kind::ChooseFolder)[1].initial, "/old");
    ASSERT_EQ(ui.calls(UiCall::Kind::OpenImage).size(), 1u);
    // The chosen folder's trailing "/" is gone in the open dialog's start folder.
    EXPECT_EQ(ui.calls(UiCall::Kind::OpenImage)[0].initial, root);
    EXPECT_EQ(ui.calls(UiCall::Kind::OpenImage)[0].filter, "JPEGイメージ(*.jpg;*.jpeg)");
    EXPECT_EQ(setting("BrowseFolder", "OpenDir"), "/old");

    ui.answerPath(root);
    ui.answerPath(root + "/a.jpg");
    action(*w, "SetOpenFolder")->trigger();
    waitForPreview(*w);
    EXPECT_EQ(w->session().currentFile(), root + "/a.jpg");
    // Only a completed open stores the chosen folder in OpenDir.
    EXPECT_EQ(setting("BrowseFolder", "OpenDir"), root);
}

TEST_F(MainWindowTest, ClickOnVanishedFileRefreshesTheList) {
    writeJpeg(root + "/a.jpg", 20, 10);
    writeJpeg(root + "/b.jpg", 20, 10);
    auto w = showWindow({root + "/a.jpg"});
    ASSERT_EQ(w->ShellListBox1->count(), 2);
    // The file is removed after the list was read, so the click finds an entry whose file no
    // longer exists.
    ASSERT_TRUE(QFile::remove(root + "/b.jpg"));
    ScriptedUiServices ui;
    QListWidget* list = w->ShellListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    waitForPreview(*w);
    EXPECT_EQ(ui.messageTexts(), QStringList{"ファイルは存在しません。リストの情報を更新します。"});
    EXPECT_EQ(ui.calls()[0].caption, "情報");
    // After the message the list is read again. The current file, the picture and all three panels
    // are then cleared.
    EXPECT_EQ(w->ShellListBox1->entries(), QStringList{root + "/a.jpg"});
    EXPECT_EQ(w->session().currentFile(), "");
    EXPECT_FALSE(w->Image1->hasPicture());
    EXPECT_EQ(panel(*w, 0), " Total： 1 files");
    EXPECT_EQ(panel(*w, 1), "");
    EXPECT_EQ(panel(*w, 2), "");
}

TEST_F(MainWindowTest, RefreshRereadsOnlyANonEmptyList) {
    auto w = showWindow();
    action(*w, "Refresh1")->trigger();
    // Refresh on an empty list reads nothing, so the program's own folder is not listed.
    EXPECT_EQ(w->ShellListBox1->count(), 0);  // the program's folder is not listed
    EXPECT_EQ(panel(*w, 0), "");

    writeJpeg(root + "/a.jpg", 20, 10);
    auto v = showWindow({root + "/a.jpg"});
    writeJpeg(root + "/b.jpg", 20, 10);
    QListWidget* list = v->ShellListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(0)).center());
    waitForPreview(*v);
    // Refresh rereads a list that already has entries, which picks up b.jpg. Panels 1 and 2 are
    // cleared, but the preview and the current file stay.
    action(*v, "Refresh1")->trigger();
    EXPECT_EQ(v->ShellListBox1->count(), 2);
    EXPECT_EQ(panel(*v, 0), " Total： 2 files");
    EXPECT_EQ(panel(*v, 1), "");
    EXPECT_EQ(panel(*v, 2), "");
    EXPECT_EQ(v->session().currentFile(), root + "/a.jpg");  // the preview and current file stay
    EXPECT_TRUE(v->Image1->hasPicture());
}

TEST_F(MainWindowTest, UnreadablePreviewShowsPlaceholderAndZeroSize) {
    // Content that the preview cannot decode, under a .jpg name.
    QFile png(root + "/fake.jpg");
    ASSERT_TRUE(png.open(QIODevice::WriteOnly));
    png.write(QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    png.close();
    auto w = showWindow({root + "/fake.jpg"});
    for (bool quality : {true, false}) {
        Options::Values values = w->options().values();
        values.previewQuality = quality;
        w->options().update(values);
        EXPECT_EQ(w->preQuality(), quality);
        QListWidget* list = w->ShellListBox1;
        // Clearing the current row makes the click on item 0 a new selection on each pass, so the
        // preview is asked for again under each quality setting.
        list->setCurrentRow(-1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(0)).center());
        waitForPreview(*w);
        EXPECT_EQ(pictureSize(w->Image1), QSize(70, 70));
        EXPECT_EQ(panel(*w, 1), " 0×0 Pixels");
        // Centred: (447 - 70 - 4) div 2, (349 - 70 - 4) div 2.
        EXPECT_EQ(w->Image1->pos(), QPoint(186, 137));
    }
}

// Once the current picture is shown, its neighbours in the list are decoded ahead at the
// preview's fit, so that stepping to them shows them at once.
TEST_F(MainWindowTest, NeighboursAreDecodedAheadOfTheCurrentPicture) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        writeJpeg(root + "/" + name, 640, 480);
    // Declared before the window: its workers may still report while it goes.
    std::mutex mutex;
    QStringList decoded;
    TMain w({root + "/b.jpg"});
    // The hook is installed before show(), so no decode goes unseen. It runs on worker threads, so
    // the list it fills is guarded by the mutex.
    w.pictures().setWorkerHooks({}, [&](const PictureRequest& request) {
        std::lock_guard lock(mutex);
        decoded << QFileInfo(request.path).fileName();
    });
    const auto decodedSorted = [&] {
        std::lock_guard lock(mutex);
        QStringList names = decoded;
        names.sort();
        return names;
    };
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    waitForPreview(w);
    EXPECT_TRUE(olmo::testing::waitUntil([&] { return decodedSorted().size() == 3; }));
    // The current b.jpg and its neighbours a.jpg and c.jpg are decoded, which makes three.
    EXPECT_EQ(decodedSorted(), (QStringList{"a.jpg", "b.jpg", "c.jpg"}));

    // The next entry was decoded ahead: the arrow key shows it without waiting.
    QListWidget* list = w.ShellListBox1;
    // Row 1 is b.jpg. Down moves to c.jpg, which is already decoded, so the preview is not loading
    // and the pixel size shows at once. c.jpg's new neighbour d.jpg is then decoded ahead.
    list->setCurrentRow(1);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(w.Preview->isLoading());
    EXPECT_EQ(w.session().currentFile(), root + "/c.jpg");
    EXPECT_EQ(panel(w, 1), " 640×480 Pixels");
    EXPECT_TRUE(olmo::testing::waitUntil([&] { return decodedSorted().contains("d.jpg"); }));
}

TEST_F(MainWindowTest, EnlargingRecentresWithoutRescaling) {
    writeJpeg(root + "/a.jpg", 1600, 1200);
    auto w = showWindow({root + "/a.jpg"});
    ASSERT_EQ(pictureSize(w->Image1), QSize(443, 332));
    w->resize(w->width() + 100, w->height() + 60);
    QTest::qWait(20);
    QWidget* panel1 = child(*w, "Panel1");
    // Growing the window keeps the fitted 443 x 332 picture and only centres it again in the
    // larger Panel1.
    EXPECT_EQ(pictureSize(w->Image1), QSize(443, 332));
    EXPECT_EQ(w->Image1->pos(), QPoint((panel1->width() - 443) / 2, (panel1->height() - 332) / 2));
}

// Below 1024 the size is shown in bytes with digit grouping. From 1024 on it is shown in KB with
// two decimals. 1048575 / 1024 = 1023.999…, which rounds to "1,024.00 KB". From 1048576 on it is
// shown in MB. A missing path or a folder gives "".
TEST_F(MainWindowTest, FileSizeTexts) {
    const struct {
        qint64 size;
        const char* text;
    } cases[] = {
        {0, "0 Bytes"},           {1023, "1,023 Bytes"}, {1024, "1.00 KB"},
        {1048575, "1,024.00 KB"}, {1048576, "1.00 MB"},
    };
    for (const auto& c : cases) {
        QFile f(root + "/f.bin");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The file's length is set directly, so any size can be tried without writing content.
        ASSERT_TRUE(f.resize(c.size));
        f.close();
        EXPECT_EQ(TMain::FileSizeText(root + "/f.bin"), QString::fromUtf8(c.text)) << c.size;
    }
    EXPECT_EQ(TMain::FileSizeText(root + "/missing"), "");
    EXPECT_EQ(TMain::FileSizeText(root), "");
}

TEST_F(MainWindowTest, PopupOpensOnlyWhileAPictureIsShown) {
    auto w = showWindow();
    QWidget* panel1 = child(*w, "Panel1");
    rightClick(panel1, QPoint(50, 50));
    QTest::qWait(10);
    // With no picture shown, a right click on the preview area neither opens the menu nor turns on
    // its automatic pop-up.
    EXPECT_FALSE(w->popupMenu()->isVisible());
    EXPECT_FALSE(w->popupAutoEnabled());

    writeJpeg(root + "/a.jpg", 100, 100);
    auto v = showWindow({root + "/a.jpg"});
    rightClick(child(*v, "Panel1"), QPoint(5, 5));
    QTest::qWait(10);
    EXPECT_FALSE(v->popupMenu()->isVisible());  // the preview area alone does not switch it on
    // Only a right click on the picture itself turns the automatic pop-up on and opens the menu.
    rightClick(v->Image1, QPoint(5, 5));
    QTest::qWait(10);
    EXPECT_TRUE(v->popupAutoEnabled());
    EXPECT_TRUE(v->popupMenu()->isVisible());
    // The menu is hidden again so that it does not outlive the window.
    v->popupMenu()->hide();
}

// One double-click on the picture or beside it runs the real-size command once.
TEST_F(MainWindowTest, DoubleClickOnThePreviewOpensExactlyOneRealSizeWindow) {
    writeJpeg(root + "/a.jpg", 100, 60);
    auto w = showWindow({root + "/a.jpg"});
    ScriptedUiServices ui;
    const auto forms = [&] { return w->findChildren<TPreviewForm*>().size(); };
    QTest::mouseDClick(w->Image1, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return forms() >= 1; }));
    // The short wait after the first form appears checks that the one double-click did not open a
    // second.
    QTest::qWait(50);
    EXPECT_EQ(forms(), 1);
    TPreviewForm* form = w->findChildren<TPreviewForm*>().front();
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->popupEnabled());
    EXPECT_EQ(form->fitMode(), w->adjustSize());
    // The title shows the name and the full size. The size-adjust suffix is added only when
    // adjustSize is on.
    EXPECT_EQ(form->windowTitle(),
              "a.jpg (100×60)" + QString(w->adjustSize() ? " - サイズ調整 " : ""));
    EXPECT_TRUE(ui.messageTexts().isEmpty());
    // The busy cursor is gone once the window is there.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A double-click on the panel around the picture is a second request: a second window.
    QTest::mouseDClick(child(*w, "Panel1"), Qt::LeftButton, {}, QPoint(2, 2));
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return forms() == 2; }));
}

TEST_F(MainWindowTest, EnterOpensTheClickedFileAtRealSizeAndEscapeClosesIt) {
    writeJpeg(root + "/a.jpg", 20, 10);
    writeJpeg(root + "/wide.jpg", 300, 200);
    auto w = showWindow({root + "/a.jpg"});
    Options::Values values = w->options().values();
    // With adjustSize off, the real-size form opens at full size in fit mode off, at (0, 0), with
    // no suffix in its title.
    values.adjustSize = false;
    w->options().update(values);
    ScriptedUiServices ui;
    QListWidget* list = w->ShellListBox1;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(1)).center());
    waitForPreview(*w);
    ASSERT_EQ(w->session().currentFile(), root + "/wide.jpg");
    // Return, like Enter, is a shortcut of ShowRealSize, so it opens the list's clicked file.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(
        olmo::testing::waitUntil([&] { return w->findChildren<TPreviewForm*>().size() == 1; }));
    TPreviewForm* form = w->findChildren<TPreviewForm*>().front();
    EXPECT_EQ(form->windowTitle(), "wide.jpg (300×200)");
    EXPECT_FALSE(form->fitMode());
    EXPECT_EQ(form->imageSize().width, 300);
    EXPECT_EQ(form->pos(), QPoint(0, 0));
    // The zoom steps work from the picture handed over.
    form->findChild<QAction*>("zoom50")->trigger();
    // zoom50 halves the width of the picture handed over, from 300 to 150, and adds "×0.5" to the
    // title.
    EXPECT_EQ(form->windowTitle(), "wide.jpg (300×200)×0.5");
    EXPECT_EQ(form->imageSize().width, 150);
    const QPointer<TPreviewForm> gone = form;
    // The form closes when Escape is released and is deleted, which the QPointer shows by becoming
    // null.
    QTest::keyRelease(form, Qt::Key_Escape);
    EXPECT_TRUE(olmo::testing::waitUntil([&] { return gone.isNull(); }));
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(MainWindowTest, RealSizeOfABadFileWarnsAndOfAVanishedOneDoesNothing) {
    writeJpeg(root + "/a.jpg", 20, 10);
    auto w = showWindow({root + "/a.jpg"});
    ScriptedUiServices ui;
    // Damaged after it was shown: the decode fails.
    writeBytes(root + "/a.jpg", QByteArray("\xff\xd8\xff\xe0 not a jpeg", 18));
    action(*w, "ShowRealSize")->trigger();
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !ui.calls().empty(); }));
    // A decode that fails gives exactly one warning box. No form opens and the busy cursor is
    // taken off.
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "不正なファイルです。");
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::Warning);
    EXPECT_TRUE(w->findChildren<TPreviewForm*>().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ui.clearCalls();
    ASSERT_TRUE(QFile::remove(root + "/a.jpg"));
    // When the file is gone, the command does nothing at all: no message and no form.
    action(*w, "ShowRealSize")->trigger();
    QTest::qWait(50);
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_TRUE(w->findChildren<TPreviewForm*>().isEmpty());
}

TEST_F(MainWindowTest, MenusCarryTheirCaptionsAndShortcuts) {
    auto w = showWindow();
    const struct {
        const char* name;
        const char* caption;
        QKeySequence key;
    } items[] = {
        {"Open1", "開く(&O)...", QKeySequence("Ctrl+O")},
        {"Delete1", "削除(&D)", QKeySequence(Qt::Key_Delete)},
        {"RenameFile1", "名前の変更(&N)...", QKeySequence(Qt::Key_F2)},
        {"Copy1", "コピー(&C)", QKeySequence("Ctrl+C")},
        {"GoTo1", "移動(&M)", QKeySequence("Ctrl+M")},
        {"EditImage", "画像の編集(&E)...", QKeySequence("Ctrl+E")},
        {"ShowRealSize", "実サイズ表示(&V)", QKeySequence(Qt::Key_Enter)},
        {"Refresh1", "最新の情報に更新(&R)", QKeySequence(Qt::Key_F5)},
        {"SetFolder1", "フォルダ設定(&F)...", QKeySequence("Ctrl+F")},
        {"SearchforHelpOn1", "ヘルプ(&H)...", QKeySequence(Qt::Key_F1)},
        {"Exit1", "Olmo の終了(&X)", QKeySequence()},
    };
    for (const auto& item : items) {
        QAction* a = action(*w, item.name);
        ASSERT_NE(a, nullptr) << item.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(item.caption));
        EXPECT_EQ(a->shortcut(), item.key) << item.name;
    }
    // Return is an extra shortcut beside Enter, so shortcut() shows only Enter.
    EXPECT_TRUE(action(*w, "ShowRealSize")->shortcuts().contains(QKeySequence(Qt::Key_Return)));
    EXPECT_FALSE(action(*w, "SetWallPaper1")->isVisible());
    // The pop-up menu and the tool bar show the menu bar's own actions; the pop-up menu
    // lists them without their short-cuts.
    for (QAction* a : w->popupMenu()->actions()) {
        if (a->isSeparator()) continue;
        EXPECT_FALSE(a->isShortcutVisibleInContextMenu()) << a->text().toStdString();
        EXPECT_EQ(a->parent(), w.get()) << a->text().toStdString();
    }
    EXPECT_EQ(w->popupMenu()->actions().size(), 12);
    EXPECT_EQ(w->popupMenu()->actions()[0], action(*w, "Open1"));
    auto* sbCopy = w->findChild<QToolButton*>("sbCopy");
    ASSERT_NE(sbCopy, nullptr);
    EXPECT_EQ(sbCopy->defaultAction(), action(*w, "Copy1"));
    // The tool button's tooltip is the caption without the accelerator and the dots.
    EXPECT_EQ(sbCopy->toolTip(), "コピー");
    EXPECT_FALSE(sbCopy->icon().isNull());
    // One action per command: a disabled command is disabled everywhere.
    EXPECT_EQ(w->findChildren<QAction*>("Delete1").size(), 1);
    action(*w, "Delete1")->setEnabled(false);
    EXPECT_FALSE(w->findChild<QToolButton*>("sbDelete")->isEnabled());
    action(*w, "Delete1")->setEnabled(true);

    ScriptedUiServices ui;
    action(*w, "Version")->trigger();
    ASSERT_EQ(ui.messageTexts().size(), 1);
    EXPECT_TRUE(ui.messageTexts()[0].startsWith("Olmo 1.10\n"));
    EXPECT_EQ(ui.calls()[0].caption, "情報");
    // The manual is looked for beside the executable (the test program has none).
    action(*w, "SearchforHelpOn1")->trigger();
    ASSERT_EQ(ui.messageTexts().size(), 2);
    // The help message names the manual's expected path, which is the executable's path with
    // ".html" added.
    EXPECT_TRUE(ui.messageTexts()[1].endsWith(QCoreApplication::applicationFilePath() + ".html"))
        << ui.messageTexts()[1].toStdString();
}

TEST_F(MainWindowTest, DroppedFileIsOpened) {
    writeJpeg(root + "/a.jpg", 40, 30);
    writeJpeg(root + "/b.jpg", 40, 30);
    auto w = showWindow();
    QMimeData mime;
    // The folder comes first and b.jpg before a.jpg. The folder is skipped and the first file in
    // the drop's own order, b.jpg, is opened.
    mime.setUrls({QUrl::fromLocalFile(root), QUrl::fromLocalFile(root + "/b.jpg"),
                  QUrl::fromLocalFile(root + "/a.jpg")});
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w.get(), &drop);
    waitForPreview(*w);
    EXPECT_EQ(w->session().currentFile(), root + "/b.jpg");
    EXPECT_EQ(w->ShellListBox1->count(), 2);
    EXPECT_EQ(w->windowTitle(), "Olmo   " + root);
}

// Opening a file of another folder drops the decodes still under way for the old one: a
// neighbour being decoded ahead there is neither shown nor kept.
TEST_F(MainWindowTest, AnotherFolderDropsTheDecodesOfTheOldOne) {
    ASSERT_TRUE(QDir(root).mkdir("one"));
    ASSERT_TRUE(QDir(root).mkdir("two"));
    writeJpeg(root + "/one/a.jpg", 640, 480);
    writeJpeg(root + "/one/b.jpg", 640, 480);
    writeJpeg(root + "/two/c.jpg", 640, 480);
    // Declared before the window: its workers may still report while it goes.
    std::mutex mutex;
    std::condition_variable released;
    bool started = false, release = false;
    TMain w({root + "/one/a.jpg"});
    w.pictures().setWorkerHooks(
        [&](const PictureRequest& request) {
            // Only the decode of b.jpg, the neighbour decoded ahead, is held. a.jpg's preview
            // passes through.
            if (!request.path.endsWith("/b.jpg")) return;
            std::unique_lock lock(mutex);
            started = true;
            released.notify_all();
            released.wait(lock, [&] { return release; });
        },
        {});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    waitForPreview(w);
    {
        // b.jpg, the next entry, is being decoded ahead.
        std::unique_lock lock(mutex);
        // The wait has a time limit, so a decode that never starts fails the test instead of
        // hanging it.
        ASSERT_TRUE(released.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
    }
    ScriptedUiServices ui;
    ui.answerPath(root + "/two/c.jpg");
    action(w, "Open1")->trigger();
    {
        std::lock_guard lock(mutex);
        // release is set under the lock, and the waiting worker is woken after the lock is given
        // back.
        release = true;
    }
    released.notify_all();
    waitForPreview(w);
    EXPECT_EQ(w.session().currentFile(), root + "/two/c.jpg");
    QTest::qWait(200);  // b.jpg's decode finishes meanwhile
    const QSize area = w.Preview->area()->size();
    // The probe asks for b.jpg at the preview's fit and area. A true result means the old folder's
    // picture was kept, and the message below reports that.
    EXPECT_FALSE(w.pictures().request(
        QStringLiteral("probe"),
        PictureRequest{
            root + "/one/b.jpg", PictureFit::PreviewQuality, {area.width(), area.height()}}))
        << "the old folder's picture was kept";
}

// The full-size picture the editor works on, through the window's picture service.
TEST_F(MainWindowTest, FullSizePicturesAreJpegOrAnyPictureAsTwentyFourBits) {
    auto w = showWindow();
    const auto fullSize = [&](const QString& path) {
        return w->pictures().decodeNow(PictureRequest{path, PictureFit::FullSize, {}});
    };
    Bitmap grey(30, 20, PixelFormat::pf8bit);
    grey.setPalette(greyPalette());
    // An 8-bit grey picture with a palette is encoded as JPEG and comes back from the full-size
    // decode as 24 bits.
    const std::vector<std::uint8_t> bytes = JpegImage::encode(grey);
    writeBytes(root + "/grey.jpg", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size())));
    PictureResult result = fullSize(root + "/grey.jpg");
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(QSize(result.bitmap->width(), result.bitmap->height()), QSize(30, 20));
    EXPECT_EQ(result.bitmap->pixelFormat(), PixelFormat::pf24bit);

    QImage png(12, 7, QImage::Format_RGB888);
    png.fill(QColor(10, 20, 30));
    ASSERT_TRUE(png.save(root + "/p.png"));
    result = fullSize(root + "/p.png");
    ASSERT_TRUE(result.ok());
    ASSERT_EQ(QSize(result.bitmap->width(), result.bitmap->height()), QSize(12, 7));
    EXPECT_EQ(result.bitmap->pixelFormat(), PixelFormat::pf24bit);
    // Each pixel takes three bytes, so column 5 of row 3 starts at byte 15.
    const std::uint8_t* px = result.bitmap->scanLine(3) + 3 * 5;
    // The bytes are in B, G, R order, so the fill colour (10, 20, 30) reads back as 30, 20, 10.
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{30, 20, 10}));  // B, G, R

    writeBytes(root + "/junk.jpg", "not a picture");
    EXPECT_FALSE(fullSize(root + "/junk.jpg").ok());
}

// The picture the full-screen view and the slideshow show: fitted to the window's screen,
// or nothing and a warning.
TEST_F(MainWindowTest, PicturesFittedToTheScreen) {
    auto w = showWindow();
    if (w->screen()->size() != QSize(800, 800))
        GTEST_SKIP() << "expects the offscreen platform's 800x800 screen, not "
                     << w->screen()->size().width() << "x" << w->screen()->size().height();
    const struct {
        int width, height;
        QSize shown;
    } cases[] = {
        {1600, 1200, {800, 599}},  // 800 / 1.3333334 = 599.99997, truncated
        {1000, 950, {800, 759}},   // 800 / 1.0526316 = 759.99996
        {500, 900, {444, 800}},    // taller: 800 * 0.5555556 = 444.44
        {700, 850, {658, 800}},    // only taller than the screen
        {640, 480, {640, 480}},    // fits: unscaled
    };
    // A TImage outside the window receives the fitted picture, so the window's own preview stays
    // as it is.
    TImage image;
    for (const auto& c : cases) {
        const QString path = root + QStringLiteral("/s%1x%2.jpg").arg(c.width).arg(c.height);
        writeJpeg(path, c.width, c.height);
        EXPECT_TRUE(showFittedToScreen(image, w->pictures().decodeNow(w->fittedToScreen(path))));
        EXPECT_EQ(pictureSize(&image), c.shown) << c.width << "x" << c.height;
    }
    ScriptedUiServices ui;
    writeBytes(root + "/junk.jpg", "not a picture");
    EXPECT_FALSE(
        showFittedToScreen(image, w->pictures().decodeNow(w->fittedToScreen(root + "/junk.jpg"))));
    // A decode that fails leaves the image empty, makes showFittedToScreen return false, and puts
    // up one warning.
    EXPECT_FALSE(image.hasPicture());
    EXPECT_EQ(ui.messageTexts(), QStringList{"不正なファイルです。"});
    EXPECT_EQ(ui.calls()[0].caption, "警告");
}

TEST_F(MainWindowTest, RecentFoldersReopenTheirFolder) {
    writeJpeg(root + "/a.jpg", 20, 10);
    {
        SettingsFile s;
        s.WriteInteger("History", "Count", 1);
        s.WriteString("History", "H0", "/no/such/folder");
    }
    auto w = showWindow({root + "/a.jpg"});
    QMenu* recent = action(*w, "HistoryList")->menu();
    ASSERT_NE(recent, nullptr);
    QStringList captions;
    for (QAction* a : recent->actions()) captions << a->text();
    // Opening a.jpg put root at the top, ahead of the stored missing folder.
    EXPECT_EQ(captions, (QStringList{"&0 " + root, "&1 /no/such/folder"}));

    ScriptedUiServices ui;
    // Choosing the missing folder gives a message and no open dialog, but it still moves that
    // folder to the top. This is why root is second in the next step.
    recent->actions()[1]->trigger();  // the missing folder
    EXPECT_EQ(ui.messageTexts(), QStringList{"指定されたフォルダは存在しません。確認して下さい。"});
    EXPECT_TRUE(ui.calls(UiCall::Kind::OpenImage).empty());

    SettingsFile().WriteString("BrowseFolder", "OpenDir", "/old");
    SettingsFile().WriteString("BrowseFolder", "Main", "/old");
    ui.answerPath(root + "/a.jpg");
    action(*w, "HistoryList")->menu()->actions()[1]->trigger();  // root, second now
    waitForPreview(*w);
    ASSERT_EQ(ui.calls(UiCall::Kind::OpenImage).size(), 1u);
    EXPECT_EQ(ui.calls(UiCall::Kind::OpenImage)[0].initial, root);
    EXPECT_EQ(ui.calls(UiCall::Kind::OpenImage)[0].filter, "JPEGイメージ(*.jpg;*.jpeg)");
    EXPECT_EQ(setting("BrowseFolder", "Main"), root);
    // Reopening through a recent folder updates Main but leaves OpenDir as it was.
    EXPECT_EQ(setting("BrowseFolder", "OpenDir"), "/old");  // left alone by a recent folder

    w.reset();  // the list is saved when the window goes
    // Destroying the window saves the history: root first, then the missing folder.
    EXPECT_EQ(setting("History", "Count"), "2");
    EXPECT_EQ(setting("History", "H0"), root);
}

// A real-size request still decoding when another folder is opened never comes back: the
// busy cursor goes and no window opens for the old folder's picture.
TEST_F(MainWindowTest, AnotherFolderDropsAWaitingRealSizeRequest) {
    ASSERT_TRUE(QDir(root).mkdir("one"));
    ASSERT_TRUE(QDir(root).mkdir("two"));
    writeJpeg(root + "/one/a.jpg", 64, 48);
    writeJpeg(root + "/two/c.jpg", 64, 48);
    std::mutex mutex;
    std::condition_variable released;
    bool started = false, release = false;
    TMain w({root + "/one/a.jpg"});
    w.pictures().setWorkerHooks(
        [&](const PictureRequest& request) {
            // Only full-size decodes are held, so the preview decodes go on while the real-size
            // request waits.
            if (request.fit != PictureFit::FullSize) return;
            std::unique_lock lock(mutex);
            started = true;
            released.notify_all();
            released.wait(lock, [&] { return release; });
        },
        {});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    waitForPreview(w);
    action(w, "ShowRealSize")->trigger();
    // The busy cursor is set while the real-size request is waiting.
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(released.wait_for(lock, std::chrono::seconds(10), [&] { return started; }));
    }
    ScriptedUiServices ui;
    ui.answerPath(root + "/two/c.jpg");
    action(w, "Open1")->trigger();
    {
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    waitForPreview(w);
    QTest::qWait(200);  // the old decode finishes meanwhile
    // The dropped real-size request takes the busy cursor off and opens no form.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(w.findChildren<TPreviewForm*>().isEmpty());
}
