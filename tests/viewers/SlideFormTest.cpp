// The full-screen view and the slideshow: the steps and their labels, the end and the loop,
// pausing and going back, the copy command, closing, sizes on a 1024x768 screen, files that
// vanish or are not pictures, and the one window of the application. The timer's ticks are
// run directly; pictures are decoded by the window's worker, so each step is waited for.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <set>
#include <string>

#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "model/PictureService.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "viewers/SlideForm.h"
#include "widgets/ShListbx.h"
#include "widgets/TImage.h"

using namespace olmo;

// gtest uses these overloads to print Qt values in failure messages instead of their raw bytes.
void PrintTo(const QSize& s, std::ostream* os) {
    *os << s.width() << "x" << s.height();
}
void PrintTo(const QPoint& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The screen every start is given. It has no task bar, so fitting and centring below use the whole
// 1024x768.
const QRect kScreen(0, 0, 1024, 768);
// The end-of-show message, with its leading and trailing spaces, compared exactly.
const QString kOver = QStringLiteral(" - Slide Show is over! ");

using olmo::testing::writeJpeg;

class SlideFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registers the picture formats so that the JPEG files written by the tests decode.
        registerCoreFormats(PictureRegistry::instance());
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
    }
    void TearDown() override {
        // The slideshow window is a single instance shared across tests. Closing it here means the
        // next test starts with no window. Posted deferred deletions are run at once because no
        // event loop runs between tests.
        if (TSlideForm* form = TSlideForm::instance()) form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // count files p01.jpg ... in root; entry i (from 1) is 40 + i pixels wide, so the width
    // of the picture on screen tells which entry it is.
    void makeFolder(int count) {
        // Entries 1 to 20 are 41 to 60 pixels wide, all 30 high.
        for (int i = 1; i <= count; ++i) writeJpeg(path(i), 40 + i, 30);
    }
    QString path(int entry) const {
        // The number is padded to two digits, so file-name order equals entry order: path(5) is
        // p05.jpg and sorts before p10.jpg.
        return root + QStringLiteral("/p%1.jpg").arg(entry, 2, 10, QChar('0'));
    }

    SlideshowStart slideshow(int startIndex, bool loop = false) const {
        SlideshowStart start;
        start.folder = root;
        // startIndex counts from 0 and the file from 1: slideshow(4) starts at p05.jpg.
        start.startFile = path(startIndex + 1);
        start.startIndex = startIndex;
        // Two seconds is long against the waits here, so in most tests the steps are the ones run
        // by tick().
        start.intervalMs = 2000;
        start.loop = loop;
        start.mode = kSlideFromMain;
        start.screen = kScreen;
        return start;
    }

    static TSlideForm* waitForForm() {
        EXPECT_TRUE(olmo::testing::waitUntil([] {
            const TSlideForm* form = TSlideForm::instance();
            // The window counts as ready only when it exists, its picture is decoded and it is
            // visible.
            return form && !form->isWaiting() && form->isVisible();
        })) << "the window did not come";
        // The call continues after a failed wait and may then return null.
        return TSlideForm::instance();
    }
    TSlideForm* start(const SlideshowStart& s) {
        StartSlideshow(nullptr, s);
        return waitForForm();
    }
    // One tick of the timer, and its picture.
    static void tick(TSlideForm* form) {
        // Calls the timer's handler directly and then waits for the decode of its picture. A
        // failed ASSERT leaves only tick, not the test.
        form->SlideTimerTimer();
        ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    }
    // The entry on screen (1-based); 0 when something else is shown.
    static int shownEntry(const TSlideForm* form) {
        const int width = form->SImage->picture().width();
        // Widths 41 to 60 at height 30 identify an entry. The 70x70 placeholder and any fitted
        // picture give 0.
        return width > 40 && form->SImage->picture().height() == 30 ? width - 40 : 0;
    }
    static QSize shownSize(const TSlideForm* form) {
        return {form->SImage->picture().width(), form->SImage->picture().height()};
    }
    static QAction* entry(const TSlideForm* form, const char* name) {
        return form->findChild<QAction*>(name);
    }
    // The go-back entries and the restart entry that are disabled.
    static std::set<std::string> disabled(const TSlideForm* form) {
        // Collects the names among the go-back entries and the restart entry that are disabled.
        std::set<std::string> names;
        for (const char* name : {"One", "Two", "Three", "Five", "Seven", "SlideRestart"})
            if (!entry(form, name)->isEnabled()) names.insert(name);
        return names;
    }

    // Removed with its files at the end of each test.
    QTemporaryDir dir;
    QString root;
};

TEST_F(SlideFormTest, TwentyFilesFromEntryFiveEndWithTheMessage) {
    makeFolder(20);
    TSlideForm* form = start(slideshow(4));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->mode(), kSlideFromMain);
    EXPECT_EQ(form->geometry(), kScreen);
    // slideshow(4) starts on entry 5. position() and the list's current row count from 0, so both
    // are 4.
    EXPECT_EQ(shownEntry(form), 5);
    EXPECT_EQ(form->lblFileName->text(), "p05.jpg (5/20)");
    EXPECT_EQ(form->lblFileName->pos(), QPoint(8, 8));
    EXPECT_EQ(form->position(), 4);
    EXPECT_EQ(form->ShellListBox3->currentRow(), 4);
    EXPECT_TRUE(form->timerRunning());
    EXPECT_TRUE(form->SlideTimer->isActive());
    EXPECT_EQ(form->intervalMs(), 2000);
    EXPECT_EQ(form->contextMenu(), form->SlidePopup);
    for (int expected = 6; expected <= 20; ++expected) {
        // Fifteen ticks take the show from entry 5 to entry 20, and each updates the label and
        // keeps the timer running.
        tick(form);
        ASSERT_EQ(shownEntry(form), expected);
        EXPECT_EQ(form->lblFileName->text(),
                  QStringLiteral("p%1.jpg (%2/20)").arg(expected, 2, 10, QChar('0')).arg(expected));
        EXPECT_TRUE(form->timerRunning());
        EXPECT_TRUE(form->lblMessage->text().isEmpty());
    }
    // The tick after the last entry ends the show. The timer stops, the message appears below the
    // name label, and picture and label stay on entry 20.
    tick(form);
    EXPECT_FALSE(form->timerRunning());
    EXPECT_FALSE(form->SlideTimer->isActive());
    EXPECT_EQ(form->lblMessage->text(), kOver);
    EXPECT_EQ(form->lblMessage->pos(), QPoint(8, 25));
    EXPECT_EQ(form->lblFileName->text(), "p20.jpg (20/20)");
    EXPECT_EQ(shownEntry(form), 20);  // the last picture stays
}

// The window's own timer runs the steps, one interval apart at the least.
TEST_F(SlideFormTest, TheTimerStepsTheShowToItsEnd) {
    // The 40 ms interval is short, so here the window's own timer does the stepping.
    makeFolder(3);
    SlideshowStart s = slideshow(0);
    s.intervalMs = 40;
    QElapsedTimer clock;
    clock.start();
    TSlideForm* form = start(s);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return form->lblMessage->text() == kOver; }));
    // From entry 1, two steps reach entry 3 and a third interval ends the show, so at least 120 ms
    // pass.
    EXPECT_GE(clock.elapsed(), 3 * 40);  // two steps and the end
    EXPECT_EQ(shownEntry(form), 3);
    EXPECT_FALSE(form->SlideTimer->isActive());
}

TEST_F(SlideFormTest, NamesOffLeavesTheLabelEmptyAndTheEndStillSaysSo) {
    makeFolder(2);
    SlideshowStart s = slideshow(0);
    // showName off keeps the file label empty throughout.
    s.showName = false;
    TSlideForm* form = start(s);
    EXPECT_TRUE(form->lblFileName->text().isEmpty());
    tick(form);
    tick(form);
    EXPECT_TRUE(form->lblFileName->text().isEmpty());
    EXPECT_EQ(form->lblMessage->text(), kOver);
}

TEST_F(SlideFormTest, LoopKeepsTheLastPictureForOneMoreTick) {
    makeFolder(3);
    // Starts on entry 2 with looping on.
    TSlideForm* form = start(slideshow(1, true));
    tick(form);
    EXPECT_EQ(shownEntry(form), 3);
    // Pausing at the last picture disables nothing; a press before the first would.
    tick(form);
    // After the last entry, the loop first goes to position -1 and clears the list selection.
    // Entry 3 and its label stay on screen with the timer still running.
    EXPECT_EQ(form->position(), -1);
    EXPECT_EQ(form->ShellListBox3->currentRow(), -1);
    EXPECT_EQ(shownEntry(form), 3);
    EXPECT_EQ(form->lblFileName->text(), "p03.jpg (3/3)");
    EXPECT_TRUE(form->timerRunning());
    EXPECT_TRUE(form->lblMessage->text().isEmpty());
    // The next step from -1 reaches position 0, entry 1.
    tick(form);
    EXPECT_EQ(shownEntry(form), 1);
    EXPECT_EQ(form->lblFileName->text(), "p01.jpg (1/3)");
}

TEST_F(SlideFormTest, RightClickPausesAndDisablesWhatWouldGoBackPastTheFirst) {
    makeFolder(10);
    const struct {
        int position;
        std::set<std::string> disabled;
    } cases[] = {
        {0, {"One", "Two", "Three", "Five", "Seven", "SlideRestart"}},
        {1, {"Two", "Three", "Five", "Seven"}},
        {2, {"Three", "Five", "Seven"}},
        {3, {"Five", "Seven"}},
        {4, {"Five", "Seven"}},
        {5, {"Seven"}},
        {6, {"Seven"}},
        {7, {}},
    };
    for (const auto& c : cases) {
        TSlideForm* form = start(slideshow(c.position));
        ASSERT_EQ(form->position(), c.position);
        // A right button on the picture, as the window system delivers it.
        QTest::mousePress(form->SImage, Qt::RightButton, {}, QPoint(3, 3));
        EXPECT_FALSE(form->timerRunning()) << c.position;
        EXPECT_EQ(disabled(form), c.disabled) << c.position;
        QTest::mouseRelease(form->SImage, Qt::RightButton, {}, QPoint(3, 3));
        // Resuming enables every entry, whatever the position.
        form->SlideStartClick();  // resume enables them all again
        EXPECT_TRUE(disabled(form).empty());
        EXPECT_TRUE(form->timerRunning());
    }
    // A left press on the background disables the same, but does not pause.
    TSlideForm* form = start(slideshow(1));
    // A left press on the panel behind the picture disables the same entries without pausing.
    QTest::mousePress(form->SPanel1, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_TRUE(form->timerRunning());
    EXPECT_EQ(disabled(form), (std::set<std::string>{"Two", "Three", "Five", "Seven"}));
}

TEST_F(SlideFormTest, GoingBackShowsThePictureThatManyPlacesBeforeAndResumes) {
    makeFolder(10);
    TSlideForm* form = start(slideshow(0));
    tick(form);  // entry 2, position 1
    // The right-button handler is called directly; it pauses the show and disables what goes back
    // past entry 1.
    form->SPanel1MouseDown(Qt::RightButton);
    ASSERT_FALSE(entry(form, "Two")->isEnabled());
    entry(form, "One")->trigger();
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    EXPECT_EQ(shownEntry(form), 1);
    // Going back one from position 1 reaches position 0, and the show resumes.
    EXPECT_EQ(form->position(), 0);
    EXPECT_EQ(form->lblFileName->text(), "p01.jpg (1/10)");
    EXPECT_TRUE(form->timerRunning());
    // Going back one enables the entries for going back further.
    EXPECT_TRUE(disabled(form).empty());

    // From entry 9 (position 8): going back 7 shows entry 2; 5 then counts from there.
    for (int i = 0; i < 8; ++i) tick(form);
    ASSERT_EQ(shownEntry(form), 9);
    // Eight ticks from entry 1 reach entry 9, at position 8. Going back 7 gives position 1, entry
    // 2.
    form->GoBack(7);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    EXPECT_EQ(shownEntry(form), 2);
    tick(form);
    tick(form);
    tick(form);
    tick(form);
    tick(form);
    ASSERT_EQ(shownEntry(form), 7);
    // Five ticks from entry 2 reach entry 7, at position 6. Going back 5 counts from there and
    // gives position 1, entry 2 again.
    form->GoBack(5);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    EXPECT_EQ(shownEntry(form), 2);
}

TEST_F(SlideFormTest, OneBackBeforeTheFirstTickCountsFromTheStartPicture) {
    makeFolder(10);
    TSlideForm* form = start(slideshow(4));
    // With no tick yet, going back one from the start entry 5 shows entry 4.
    form->GoBack(1);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    EXPECT_EQ(shownEntry(form), 4);
    EXPECT_EQ(form->lblFileName->text(), "p04.jpg (4/10)");
}

TEST_F(SlideFormTest, RestartAndResumeAfterTheEnd) {
    makeFolder(3);
    TSlideForm* form = start(slideshow(1));
    tick(form);
    tick(form);
    // From entry 2, one tick shows entry 3 and the next ends the show.
    ASSERT_EQ(form->lblMessage->text(), kOver);
    // Resume clears the message; one interval later the end is reached again.
    form->SlideStartClick();
    EXPECT_TRUE(form->lblMessage->text().isEmpty());
    EXPECT_TRUE(form->timerRunning());
    // Resuming after the end stays on the last entry, so one tick ends the show again.
    tick(form);
    EXPECT_EQ(form->lblMessage->text(), kOver);
    EXPECT_FALSE(form->timerRunning());
    // Restart shows the first picture at once and runs the show again.
    form->SPanel1MouseDown(Qt::RightButton);
    entry(form, "SlideRestart")->trigger();
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    EXPECT_EQ(shownEntry(form), 1);
    EXPECT_EQ(form->position(), 0);
    EXPECT_EQ(form->lblFileName->text(), "p01.jpg (1/3)");
    EXPECT_TRUE(form->lblMessage->text().isEmpty());
    EXPECT_TRUE(form->timerRunning());
    // After a restart the show continues from entry 1.
    tick(form);
    EXPECT_EQ(shownEntry(form), 2);
}

TEST_F(SlideFormTest, TheNextPictureIsDecodedAheadSoAStepShowsAtOnce) {
    makeFolder(3);
    TSlideForm* form = start(slideshow(0));
    // The next picture is in the window's cache once the decode ahead is done.
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return form->pictures().cacheBytes() > 0; }));
    form->SlideTimerTimer();
    // With the picture already decoded, the step completes within the call and starts the timer
    // again.
    EXPECT_FALSE(form->isWaiting());
    EXPECT_EQ(shownEntry(form), 2);
    EXPECT_TRUE(form->SlideTimer->isActive());
}

TEST_F(SlideFormTest, AStepWaitingForItsPictureHoldsTheNextTick) {
    makeFolder(3);
    TSlideForm* form = start(slideshow(0));
    // The next picture is not decoded yet (nothing was ahead): the step waits.
    form->pictures().cancelAll();
    QFile::remove(path(2));
    writeJpeg(path(2), 42, 30);  // a new file: not the one decoded ahead
    form->SlideTimerTimer();
    ASSERT_TRUE(form->isWaiting());
    // While the step waits, the timer is stopped, but the show still counts as running, not
    // paused.
    EXPECT_FALSE(form->SlideTimer->isActive());
    EXPECT_TRUE(form->timerRunning());
    form->SlideTimerTimer();  // a tick meanwhile does not skip the picture
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
    // The extra tick did not advance: the show is at position 1 on entry 2, and the timer is
    // active again.
    EXPECT_EQ(form->position(), 1);
    EXPECT_EQ(shownEntry(form), 2);
    EXPECT_TRUE(form->SlideTimer->isActive());
}

TEST_F(SlideFormTest, VanishedAndBrokenFilesShowThePlaceholderAndTheShowGoesOn) {
    makeFolder(4);
    TSlideForm* form = start(slideshow(0));
    // Entry 2 was decoded ahead already; it goes all the same.
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return form->pictures().cacheBytes() > 0; }));
    // p02.jpg is removed after its decode ahead has finished. The tick still shows the
    // placeholder, not the cached picture.
    ASSERT_TRUE(QFile::remove(path(2)));
    olmo::testing::put(path(3), "not a picture");
    tick(form);
    EXPECT_EQ(shownSize(form), QSize(70, 70));
    EXPECT_EQ(form->lblFileName->text(), "p02.jpg (2/4)");
    // The 70x70 placeholder is centred: ((1024 - 70) / 2, (768 - 70) / 2) = (477, 349). The label
    // still names the file.
    EXPECT_EQ(form->SImage->pos(), QPoint((1024 - 70) / 2, (768 - 70) / 2));
    tick(form);
    EXPECT_EQ(shownSize(form), QSize(70, 70));
    EXPECT_EQ(form->lblFileName->text(), "p03.jpg (3/4)");
    // After two placeholders the show still reaches entry 4 and keeps running.
    tick(form);
    EXPECT_EQ(shownEntry(form), 4);
    EXPECT_TRUE(form->timerRunning());
}

TEST_F(SlideFormTest, CopyWritesUnderscoreNameAndReplacesAnEarlierCopy) {
    makeFolder(3);
    ASSERT_TRUE(QDir(root).mkdir("keep"));
    const QString keep = root + "/keep";
    // An earlier copy under the same underscore name is there to be replaced.
    olmo::testing::put(keep + "/_p02.jpg", "an earlier copy");
    SlideshowStart s = slideshow(1);
    s.copyDestination = keep;  // without a trailing separator
    TSlideForm* form = start(s);
    // ui records the message boxes the window asks for while it exists.
    ScriptedUiServices ui;
    form->SPanel1MouseDown(Qt::RightButton);
    entry(form, "SlideCopy")->trigger();
    // The copy's content equals the shown file, p02.jpg, which replaced the earlier content. The
    // folder holds no other file.
    EXPECT_EQ(olmo::testing::get(keep + "/_p02.jpg"), olmo::testing::get(path(2)));
    EXPECT_EQ(olmo::testing::names(keep), QStringList{"_p02.jpg"});
    // The right-button handler paused the show, and copying leaves it paused.
    EXPECT_FALSE(form->timerRunning());  // paused it was, paused it stays
    EXPECT_EQ(form->position(), 1);
    EXPECT_TRUE(ui.calls().empty());
}

TEST_F(SlideFormTest, CopyDestinationsThatAreNoFolder) {
    makeFolder(2);
    ASSERT_TRUE(QDir(root).mkdir("keep"));
    // "_p01.jpg" is a folder there: the copy fails and leaves nothing behind.
    ASSERT_TRUE(QDir(root).mkpath("keep/_p01.jpg"));
    const struct {
        QString destination;
        QString message;
    } cases[] = {
        {"", ""},  // none: nothing at all
        {"-", "コピー・移動用のフォルダが設定されていません。"},
        {root + "/missing/", "指定されたフォルダは存在しません。確認して下さい。"},
        {path(1), "指定されたフォルダは存在しません。確認して下さい。"},
    };
    for (const auto& c : cases) {
        SlideshowStart s = slideshow(0);
        s.copyDestination = c.destination;
        TSlideForm* form = start(s);
        ScriptedUiServices ui;
        // The copy is called directly, with no right click, so the show keeps running after each
        // failure.
        form->SlideCopyClick();
        EXPECT_EQ(ui.messageTexts(), c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.destination.toStdString();
        EXPECT_TRUE(form->timerRunning());
    }
    SlideshowStart s = slideshow(0);
    // With a trailing separator, the destination is a real folder, but _p01.jpg there is a folder.
    s.copyDestination = root + "/keep/";
    TSlideForm* form = start(s);
    ScriptedUiServices ui;
    form->SlideCopyClick();
    ASSERT_EQ(ui.calls().size(), 1u);
    EXPECT_EQ(ui.calls()[0].icon, UiServices::Icon::Warning);
    EXPECT_TRUE(ui.calls()[0].text.startsWith("ファイルをコピーできませんでした。"));
    // Hidden entries are listed too, so no leftover file of the failed copy could pass unseen.
    EXPECT_EQ(
        QDir(root + "/keep").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"_p01.jpg"});
    EXPECT_TRUE(QFileInfo(root + "/keep/_p01.jpg").isDir());
}

TEST_F(SlideFormTest, EscapeAndDoubleClickCloseOnlyTheSinglePicture) {
    makeFolder(2);
    TSlideForm* form = start(slideshow(0));
    // In a slideshow started from the main window, Escape and a double-click on the panel leave
    // the window open.
    QTest::keyRelease(form, Qt::Key_Escape);
    QTest::mouseDClick(form->SPanel1, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(TSlideForm::instance(), form);
    QPointer<TSlideForm> gone = form;
    entry(form, "SlideStop")->trigger();
    // Stopping clears the single instance at once, while the deletion waits for the posted
    // deferred-delete event.
    EXPECT_EQ(TSlideForm::instance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());

    const auto single = [&] {
        FullScreenStart f;
        f.path = path(1);
        f.mode = kSingleFromCatalogue;
        f.screen = kScreen;
        ShowFullScreen(nullptr, f);
        return waitForForm();
    };
    // A single picture from the catalogue uses the full-screen menu, and Escape, a double-click on
    // the image and the close entry each close it.
    gone = single();
    EXPECT_EQ(gone->contextMenu(), gone->FullPopup);
    QTest::keyRelease(gone.data(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    gone = single();
    QTest::mouseDClick(gone->SImage, Qt::LeftButton, {}, QPoint(2, 2));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    gone = single();
    entry(gone, "Close1")->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
}

TEST_F(SlideFormTest, LargePicturesAreFittedAndCentredOnTheScreen) {
    const struct {
        int width, height;
        QSize shown;
        QPoint at;
    } cases[] = {
        {1600, 1200, {1024, 767}, {0, 0}},
        {2000, 1900, {1024, 972}, {0, -102}},  // taller than the screen: cut at top and bottom
        {500, 900, {426, 768}, {299, 0}},
        {300, 200, {300, 200}, {362, 284}},
    };
    for (const auto& c : cases) {
        const QString file = root + QStringLiteral("/s%1x%2.jpg").arg(c.width).arg(c.height);
        writeJpeg(file, c.width, c.height);
        FullScreenStart f;
        f.path = file;
        f.mode = kSingleFromCatalogue;
        f.screen = kScreen;
        ShowFullScreen(nullptr, f);
        TSlideForm* form = waitForForm();
        EXPECT_EQ(shownSize(form), c.shown) << c.width << "x" << c.height;
        EXPECT_EQ(form->SImage->pos(), c.at) << c.width << "x" << c.height;
        // From the catalogue the label gives the size shown.
        EXPECT_EQ(form->lblFileName->text(), QStringLiteral("%1 (%2×%3)")
                                                 .arg(QFileInfo(file).fileName())
                                                 .arg(c.shown.width())
                                                 .arg(c.shown.height()));
    }
    // A step of a slideshow fits the same way.
    QDir(root).remove("s300x200.jpg");
    QDir(root).remove("s500x900.jpg");
    SlideshowStart s = slideshow(0);
    s.startFile = root + "/s1600x1200.jpg";
    TSlideForm* form = start(s);
    EXPECT_EQ(shownSize(form), QSize(1024, 767));
    tick(form);  // entry 2: s2000x1900.jpg
    EXPECT_EQ(shownSize(form), QSize(1024, 972));
    EXPECT_EQ(form->SImage->pos(), QPoint(0, -102));
}

TEST_F(SlideFormTest, ExifOrientationIsFollowedOnlyWhenAskedFor) {
    const QString photo = root + "/portrait.jpg";
    // The photo is copied into the temporary folder, so the slideshow below finds it there as the
    // only file.
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg"), photo));
    for (const bool follow : {true, false}) {
        FullScreenStart f;
        f.path = photo;
        f.mode = kSingleFromCatalogue;
        f.screen = kScreen;
        f.exifOrientation = follow;
        ShowFullScreen(nullptr, f);
        TSlideForm* form = waitForForm();
        // Stored 1800x1200, upright 1200x1800.
        EXPECT_EQ(shownSize(form), follow ? QSize(512, 768) : QSize(1024, 682));
        // The slideshow's steps follow the same flag.
        SlideshowStart s = slideshow(0);
        s.startFile = photo;
        s.exifOrientation = follow;
        form = start(s);
        // Going back makes the slideshow decode the picture in one of its own steps. The folder
        // holds only this photo, so whatever is shown is that file.
        form->GoBack(1);
        ASSERT_TRUE(olmo::testing::waitUntil([&] { return !form->isWaiting(); }));
        EXPECT_EQ(shownSize(form), follow ? QSize(512, 768) : QSize(1024, 682));
        // The window is closed and deleted, so the next pass opens a fresh one.
        form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(SlideFormTest, OneWindowReusedUntilClosedAndAFailedStart) {
    makeFolder(3);
    TSlideForm* form = start(slideshow(0));
    QPointer<TSlideForm> first = form;
    // A full-screen view now uses the same window, with its own menu and label.
    FullScreenStart f;
    f.path = path(3);
    f.mode = kSingleFromMain;
    f.labelSize = PixelSize{4000, 3000};
    f.screen = kScreen;
    // A full-screen view while the slideshow runs returns the window already open.
    EXPECT_EQ(ShowFullScreen(nullptr, f), first.data());
    form = waitForForm();
    EXPECT_EQ(form, first.data());
    EXPECT_EQ(form->mode(), kSingleFromMain);
    EXPECT_FALSE(form->timerRunning());
    // The label gives the labelSize passed in, not the 43x30 of the file.
    EXPECT_EQ(form->lblFileName->text(), "p03.jpg (4000×3000)");
    EXPECT_EQ(form->contextMenu(), form->FullPopup);

    // A start from the catalogue with a file that is not a picture warns and leaves the
    // window as it was.
    olmo::testing::put(root + "/bad.jpg", "not a picture");
    ScriptedUiServices ui;
    SlideshowStart bad = slideshow(0);
    bad.startFile = root + "/bad.jpg";
    bad.mode = kSlideFromCatalogue;
    // From the catalogue, a start on a file that is not a picture only warns. The window keeps its
    // mode and picture.
    StartSlideshow(nullptr, bad);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !ui.calls().empty(); }));
    EXPECT_EQ(ui.messageTexts(), QStringList{"不正なファイルです。"});
    EXPECT_EQ(ui.calls()[0].icon, UiServices::Icon::Warning);
    EXPECT_EQ(form->mode(), kSingleFromMain);
    EXPECT_EQ(shownEntry(form), 3);
    form->close();
    EXPECT_EQ(TSlideForm::instance(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    // With no window open, a failed start from the catalogue opens none.
    ui.clearCalls();
    FullScreenStart badSingle = f;
    badSingle.path = root + "/bad.jpg";
    badSingle.mode = kSingleFromCatalogue;
    // With no window open, a failed single-picture start from the catalogue opens no window.
    ShowFullScreen(nullptr, badSingle);
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return !ui.calls().empty(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(TSlideForm::instance(), nullptr);
    // From the main window the view opens, empty.
    ui.clearCalls();
    badSingle.mode = kSingleFromMain;
    // The same failed file from the main window opens the view with no picture, as well as
    // warning.
    ShowFullScreen(nullptr, badSingle);
    form = waitForForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(ui.messageTexts(), QStringList{"不正なファイルです。"});
    EXPECT_FALSE(form->SImage->hasPicture());
}

TEST_F(SlideFormTest, MenusInOrder) {
    makeFolder(1);
    TSlideForm* form = start(slideshow(0));
    // Separators are written as "-", and hidden entries get " (hidden)", so visibility is part of
    // the comparison.
    const auto texts = [](const QMenu* menu) {
        QStringList out;
        for (const QAction* a : menu->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : a->text()) +
                       (a->isVisible() ? "" : " (hidden)");
        return out;
    };
    EXPECT_EQ(texts(form->SlidePopup),
              (QStringList{"スライド再開(&R)", "指定して再開(&S)", "先頭から再開(&F)", "-",
                           "次の画像(&N) (hidden)", "前の画像(&P) (hidden)", "- (hidden)",
                           "表示ファイルをコピー(&C)", "-", "スライド終了(&Q)"}));
    // The submenu of Reset holds the go-back entries followed by a separator.
    EXPECT_EQ(texts(entry(form, "Reset")->menu()),
              (QStringList{"1つ前から", "2つ前から", "3つ前から", "5つ前から", "7つ前から", "-"}));
    EXPECT_EQ(texts(form->FullPopup), QStringList{"閉じる(&C)"});
    // The window is frameless, stays on top and has a black background. The file label is green
    // and the message is red.
    EXPECT_TRUE(form->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(form->lblFileName->palette().color(QPalette::WindowText), QColor(0, 255, 0));
    EXPECT_EQ(form->lblMessage->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

}  // namespace
