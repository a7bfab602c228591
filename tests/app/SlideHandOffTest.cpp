// The main window's full-screen and slideshow commands, driven through its actions: what
// they check, the messages, what they hand over, and the one window they share.

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include "app/MainP.h"
#include "app/Startup.h"
#include "app/WindowRouter.h"
#include "codecs/JpegImage.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "viewers/SlideForm.h"
#include "widgets/PreviewPane.h"
#include "widgets/ShListbx.h"
#include "widgets/TImage.h"

using namespace olmo;

namespace {

using olmo::testing::writeJpeg;

class SlideHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Picture formats are registered before any window decodes. The settings file is deleted
        // so that each test starts from default settings and nothing carries over from an earlier
        // test.
        registerPictureFormats();
        QFile::remove(SettingsFile::defaultPath());
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
    }
    void TearDown() override {
        // The full-screen and slideshow views share one TSlideForm, reached through
        // TSlideForm::instance(). Closing it and then flushing deferred deletes leaves instance()
        // null for the next test.
        if (TSlideForm* form = TSlideForm::instance()) form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QFile::remove(SettingsFile::defaultPath());
    }

    // The helper waits for the window to be exposed and for its first preview load to finish.
    // Without that wait, a command triggered next would run while the preview loader is still
    // busy.
    std::unique_ptr<TMain> showWindow(const QStringList& args = {}) {
        auto w = std::make_unique<TMain>(args);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        waitForPreview(*w);
        return w;
    }
    static void waitForPreview(TMain& w) {
        EXPECT_TRUE(olmo::testing::waitUntil([&] { return !w.Preview->isLoading(); }));
    }
    // Actions are found by object name. A missing name gives nullptr, and the callers dereference
    // the result straight away.
    static QAction* action(TMain& w, const char* name) { return w.findChild<QAction*>(name); }
    // The click lands at the centre of the row's visual rectangle, so the selection goes through
    // the list's real mouse handling. The helper then waits for the preview of the newly chosen
    // entry.
    static void clickEntry(TMain& w, int row) {
        QListWidget* list = w.ShellListBox1;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
        waitForPreview(w);
    }
    // The form counts as ready only when it exists, has stopped waiting and is visible. On a
    // timeout the helper still returns instance(), which may be null, so callers check it with
    // ASSERT_NE.
    static TSlideForm* waitForForm() {
        EXPECT_TRUE(olmo::testing::waitUntil([] {
            const TSlideForm* form = TSlideForm::instance();
            return form && !form->isWaiting() && form->isVisible();
        })) << "the window did not come";
        return TSlideForm::instance();
    }

    // Each fixture gets its own temporary folder, and it is removed together with the fixture.
    QTemporaryDir dir;
    QString root;
};

TEST_F(SlideHandOffTest, FullScreenShowsTheCurrentFileWithThePreviewsSize) {
    writeJpeg(root + "/a.jpg", 1600, 1200);
    auto w = showWindow({root + "/a.jpg"});
    ScriptedUiServices ui;
    action(*w, "FullImage")->trigger();
    TSlideForm* form = waitForForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->mode(), kSingleFromMain);
    // The full-screen form covers exactly the geometry of the screen the main window is on.
    EXPECT_EQ(form->geometry(), w->screen()->geometry());
    // Fitted to the window's screen, as the main window's own fitted loader does it.
    const PictureResult expected = w->pictures().decodeNow(w->fittedToScreen(root + "/a.jpg"));
    ASSERT_TRUE(expected.ok());
    // Only the decoded sizes are compared, not the pixels. For a 1600×1200 source, both sides use
    // the size that fittedToScreen gives for that screen.
    EXPECT_EQ(QSize(form->SImage->picture().width(), form->SImage->picture().height()),
              QSize(expected.bitmap->width(), expected.bitmap->height()));
    // With default settings the label shows the name and the source size, as "a.jpg (1600×1200)".
    EXPECT_EQ(form->lblFileName->text(), "a.jpg (1600×1200)");
    // While the form is open, the router hands back this same object as the FullScreen single
    // window.
    EXPECT_EQ(w->router().openSingle(WindowRouter::Window::FullScreen), form);
    EXPECT_TRUE(ui.calls().empty());
    QPointer<TSlideForm> gone = form;
    // Releasing Escape closes the form. Once deferred deletes are flushed, the object is gone and
    // the router no longer holds it.
    QTest::keyRelease(form, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(w->router().openSingle(WindowRouter::Window::FullScreen), nullptr);

    // Window/ShowName off: no label.
    SettingsFile().WriteInteger("Window", "ShowName", 0);
    // The ShowName setting was written while the main window stayed open. The new form reads it
    // when it is shown and leaves the label empty.
    action(*w, "FullImage")->trigger();
    form = waitForForm();
    EXPECT_TRUE(form->lblFileName->text().isEmpty());
}

TEST_F(SlideHandOffTest, FullScreenOfABadFileWarnsAndOfAVanishedOneDoesNothing) {
    writeJpeg(root + "/a.jpg", 20, 10);
    auto w = showWindow({root + "/a.jpg"});
    ScriptedUiServices ui;
    // The file is damaged only after the preview has loaded. That way the command's own decode is
    // what fails.
    olmo::testing::put(root + "/a.jpg", "damaged since");
    action(*w, "FullImage")->trigger();
    // A bad file still opens the form, with no picture. A single message is recorded, with the
    // warning caption.
    TSlideForm* form = waitForForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ui.messageTexts(), QStringList{"不正なファイルです。"});
    EXPECT_EQ(ui.calls()[0].caption, "警告");
    EXPECT_FALSE(form->SImage->hasPicture());
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ui.clearCalls();
    ASSERT_TRUE(QFile::remove(root + "/a.jpg"));
    action(*w, "FullImage")->trigger();
    // Waiting 50 ms gives a form that would open asynchronously time to appear before its absence
    // is checked.
    QTest::qWait(50);
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_EQ(TSlideForm::instance(), nullptr);
}

TEST_F(SlideHandOffTest, SlideshowStartChecksTheListAndHandsOverItsSettings) {
    auto w = showWindow();
    ScriptedUiServices ui;
    // An empty list: nothing at all.
    action(*w, "SlideStart1")->trigger();
    QTest::qWait(20);
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_EQ(TSlideForm::instance(), nullptr);

    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) writeJpeg(root + "/" + name, 30, 20);
    // Assigning the new window destroys the earlier empty one. Its replacement lists the three
    // files of the folder.
    w = showWindow({root + "/a.jpg"});
    // Listed, but no entry is the list's current one.
    w->ShellListBox1->setCurrentRow(-1);
    ASSERT_EQ(w->session().currentIndex(), -1);
    action(*w, "SlideStart1")->trigger();
    EXPECT_EQ(ui.messageTexts(),
              QStringList{"ファイル リストからスライドの先頭画像を選択して下さい。"});
    EXPECT_EQ(ui.calls()[0].caption, "情報");
    EXPECT_EQ(TSlideForm::instance(), nullptr);

    ui.clearCalls();
    {
        // The settings object sits in its own block so it goes out of scope before the slideshow
        // reads Interval and Loop.
        SettingsFile s;
        s.WriteInteger("Slide", "Interval", 1500);
        s.WriteInteger("Slide", "Loop", 1);
    }
    clickEntry(*w, 1);
    action(*w, "SlideStart1")->trigger();
    TSlideForm* form = waitForForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(ui.calls().empty());
    EXPECT_EQ(form->mode(), kSlideFromMain);
    // position() is zero-based: the clicked row 1 is b.jpg. The label counts from one, so it shows
    // "b.jpg (2/3)".
    EXPECT_EQ(form->position(), 1);
    EXPECT_EQ(form->entryCount(), 3);
    EXPECT_EQ(form->lblFileName->text(), "b.jpg (2/3)");
    EXPECT_EQ(form->intervalMs(), 1500);
    EXPECT_TRUE(form->loop());
    EXPECT_TRUE(form->timerRunning());
    // No save folder was chosen, so the hand-over gives "-" as the copy destination.
    EXPECT_EQ(form->copyDestination(), "-");
    EXPECT_EQ(w->router().openSingle(WindowRouter::Window::Slideshow), form);

    // The copy command knows "-" as no destination chosen.
    form->SlideCopyClick();
    EXPECT_EQ(ui.messageTexts(), QStringList{"コピー・移動用のフォルダが設定されていません。"});

    // The full-screen view takes over the same window.
    QPointer<TSlideForm> first = form;
    action(*w, "FullImage")->trigger();
    form = waitForForm();
    EXPECT_EQ(form, first.data());
    EXPECT_EQ(form->mode(), kSingleFromMain);
    EXPECT_FALSE(form->timerRunning());
}

TEST_F(SlideHandOffTest, TheSlideshowCopiesIntoTheChosenSaveFolder) {
    for (const char* name : {"a.jpg", "b.jpg"}) writeJpeg(root + "/" + name, 30, 20);
    ASSERT_TRUE(QDir(root).mkdir("keep"));
    auto w = showWindow({root + "/a.jpg"});
    // The save folder is set on the session. The slideshow gets it as its copy destination.
    w->session().setSaveFolder(root + "/keep");
    clickEntry(*w, 0);
    ScriptedUiServices ui;
    action(*w, "SlideStart1")->trigger();
    TSlideForm* form = waitForForm();
    ASSERT_NE(form, nullptr);
    form->SlideCopyClick();
    EXPECT_TRUE(ui.calls().empty());
    // The copy is written into the save folder under the name prefixed with an underscore, and its
    // bytes match the source exactly.
    EXPECT_EQ(olmo::testing::get(root + "/keep/_a.jpg"), olmo::testing::get(root + "/a.jpg"));
    // Closing a window of the main window leaves the main window as it was.
    form->findChild<QAction*>("SlideStop")->trigger();
    EXPECT_EQ(TSlideForm::instance(), nullptr);
    EXPECT_TRUE(w->isVisible());
}

}  // namespace
