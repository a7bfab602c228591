// The wallpaper dialog driven through its buttons, with a desktop that records what it is
// asked; the bitmap it writes is read back from a temporary XDG_DATA_HOME.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "dialogs/WallPaperP.h"
#include "model/Wallpaper.h"
#include "support/ScriptedUiServices.h"
#include "widgets/TImage.h"

using namespace olmo;

// Readable failure messages.
static void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// What the fake desktop was asked, in order: "style:N", "picture:PATH", "clear".
struct FakeDesktop {
    // Every request the fake backend receives is appended here, so tests compare the exact order
    // of style, picture and clear requests.
    QStringList calls;
    // Gets one entry for each backend the form's factory builds, so tests can tell which mode each
    // button press asked for.
    std::vector<TWallPaperForm::Mode> modes;
    // Only a step whose name equals this string throws, and the call is logged before the throw,
    // so the refused step still shows in calls.
    QString failOn;                    // "style", "picture" or "clear" throws
    // Set by every setPicture from the file on disk at that moment; this is how the tests prove
    // the BMP was written before the desktop was told to show it.
    bool bitmapWasThereFirst = false;  // the BMP existed when the picture was asked for
};

// Stands in for the desktop. Each override logs into the shared FakeDesktop and may throw
// WallpaperError, so the tests see what the dialog asks without a real desktop.
class FakeBackend : public WallpaperBackend {
public:
    // Holds a reference, so the FakeDesktop must outlive the backend; the fixture owns it as a
    // member, which covers every backend made during a test.
    explicit FakeBackend(FakeDesktop& desktop) : m_desktop(desktop) {}
    void setStyle(WallpaperStyle style) override {
        // The style is logged as its integer value, matching the text the style helper builds for
        // the expected lists.
        record("style", QStringLiteral("style:%1").arg(static_cast<int>(style)));
    }
    void setPicture(const QString& path) override {
        // Checked before record, so the flag is set even when the picture step is the one that
        // throws.
        m_desktop.bitmapWasThereFirst = QFile::exists(path);
        record("picture", "picture:" + path);
    }
    void clearPicture() override { record("clear", "clear"); }

private:
    // Logs first and then throws if this step is set to fail, so the dialog meets the exception
    // with the call already on record.
    void record(const QString& step, const QString& call) {
        m_desktop.calls << call;
        if (m_desktop.failOn == step) throw WallpaperError("desktop refused " + step);
    }
    FakeDesktop& m_desktop;
};

// Builds the same "style:N" text that setStyle logs, so the expected lists need not spell out the
// enum's numbers.
QString style(WallpaperStyle s) {
    return QStringLiteral("style:%1").arg(static_cast<int>(s));
}

class WallPaperTest : public ::testing::Test {
protected:
    // Points XDG_DATA_HOME at a fresh temporary directory so the dialog's bitmap lands inside
    // m_dir; m_bmp is where the tests expect it, olmo/Olmo.bmp under that directory.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Saves both the value and whether the variable was set at all, because an unset variable
        // must be removed again rather than restored as empty.
        m_savedDataHome = qgetenv("XDG_DATA_HOME");
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
        m_bmp = m_dir.path() + "/olmo/Olmo.bmp";
    }
    void TearDown() override {
        // Restores the environment so later tests see the XDG_DATA_HOME they started with.
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_savedDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }

    // Each backend the form requests records its mode and shares m_desktop, so one FakeDesktop
    // collects the calls of every backend made during a test.
    TWallPaperForm::BackendFactory factory() {
        return [this](TWallPaperForm::Mode mode) {
            m_desktop.modes.push_back(mode);
            return std::make_unique<FakeBackend>(m_desktop);
        };
    }
    // A dialog for a w x h picture on a 1024 x 768 screen, shown.
    std::unique_ptr<TWallPaperForm> open(int w, int h) {
        // The fixed 1024 x 768 screen is what the enlarge cases below compute their expected sizes
        // from.
        auto form = std::make_unique<TWallPaperForm>(nullptr, factory());
        form->setScreenSize({1024, 768});
        Bitmap picture(w, h);
        // Gives the first byte of each row its row number, so the rows of the picture differ from
        // one another.
        for (int y = 0; y < h; ++y) picture.scanLine(y)[0] = static_cast<std::uint8_t>(y);
        form->ImageWall->setPicture(std::move(picture));
        form->show();
        return form;
    }
    // Fails with the button's name if no button has that object name; an ASSERT in a void helper
    // returns from the helper only, not from the test.
    static void click(TWallPaperForm& form, const char* name) {
        QPushButton* b = form.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    static void choose(TWallPaperForm& form, const char* radio) {
        auto* b = form.findChild<QRadioButton*>(radio);
        ASSERT_NE(b, nullptr) << radio;
        // Clicks near the left edge at half height rather than at the widget's centre; the assert
        // after it confirms that the click took effect.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
        ASSERT_TRUE(b->isChecked()) << radio;
    }
    // Reads the bitmap back from disk, so sizes are checked on the written file, not on the
    // widget.
    QSize bmpSize() const {
        const Bitmap b = loadBmpFile(QFile::encodeName(m_bmp).toStdString());
        return {b.width(), b.height()};
    }

    // Created with the fixture and removed with it, taking the written bitmap along.
    QTemporaryDir m_dir;
    QByteArray m_savedDataHome;
    bool m_hadDataHome = false;
    QString m_bmp;
    // Reset with = {} between cases, so each case starts with no calls, no modes and no failing
    // step.
    FakeDesktop m_desktop;
};

}  // namespace

TEST_F(WallPaperTest, CaptionsAndDefaults) {
    ScriptedUiServices ui;
    auto form = open(10, 10);
    const struct {
        const char* name;
        const char* text;
    } buttons[] = {
        {"btnWallChange", "適用(&A)"}, {"btnWallFree", "解除(&C)"}, {"btnClose", "閉じる"}};
    // Looks each button up by object name and compares its caption, mnemonic included.
    for (const auto& b : buttons)
        EXPECT_EQ(form->findChild<QPushButton*>(b.name)->text(), QString::fromUtf8(b.text));
    const struct {
        const char* name;
        const char* text;
        bool checked;
    } radios[] = {{"rgAD_0", "通常表示", true},
                  {"rgAD_1", "Webページ表示", false},
                  {"rgPosition_0", "中央に表示", true},
                  {"rgPosition_1", "並べて表示", false},
                  {"rgPosition_2", "伸縮表示", false}};
    // In each radio group only item 0 starts checked.
    for (const auto& r : radios) {
        const auto* b = form->findChild<QRadioButton*>(r.name);
        ASSERT_NE(b, nullptr) << r.name;
        EXPECT_EQ(b->text(), QString::fromUtf8(r.text));
        EXPECT_EQ(b->isChecked(), r.checked) << r.name;
    }
    EXPECT_EQ(form->findChild<QWidget*>("GroupBox1")->property("title"), "選択：");
    EXPECT_EQ(form->findChild<QWidget*>("rgAD")->property("title"), "Active Desktop");
    EXPECT_EQ(form->findChild<QWidget*>("rgPosition")->property("title"), "表示位置");
    // ImageWall holds the picture but is not shown.
    EXPECT_FALSE(form->ImageWall->isVisible());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);

    // Escape closes, and nothing was asked of the desktop or written.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    // Closing without pressing a button asks nothing of the desktop, writes no file and shows no
    // message.
    EXPECT_TRUE(m_desktop.calls.isEmpty());
    EXPECT_FALSE(QFile::exists(m_bmp));
    EXPECT_TRUE(ui.calls().empty());
}

// Runs once per position: the desktop and the dialog start fresh, so each case's call list holds
// only that case's calls.
TEST_F(WallPaperTest, ApplyRecordsThePlacementThenWritesTheBitmapThenShowsIt) {
    ScriptedUiServices ui;
    const struct {
        const char* radio;
        WallpaperStyle style;
    } cases[] = {{"rgPosition_1", WallpaperStyle::Tiled},
                 {"rgPosition_0", WallpaperStyle::Centred},
                 {"rgPosition_2", WallpaperStyle::Scaled}};
    for (const auto& c : cases) {
        // Cleared per case so the expected list below holds only this case's calls.
        m_desktop = {};
        auto form = open(40, 30);
        choose(*form, c.radio);
        click(*form, "btnWallChange");
        // The style request comes first, then the picture request with the bitmap's path.
        EXPECT_EQ(m_desktop.calls, QStringList({style(c.style), "picture:" + m_bmp})) << c.radio;
        // True only if the BMP already existed when setPicture ran, so the file is written before
        // the desktop is asked.
        EXPECT_TRUE(m_desktop.bitmapWasThereFirst);
        // One backend per apply, made in DesktopSetting mode because rgAD_0 is left checked.
        EXPECT_EQ(m_desktop.modes, std::vector{TWallPaperForm::DesktopSetting});
        // The dialog stays open for another try.
        EXPECT_TRUE(form->isVisible());
    }
    EXPECT_TRUE(ui.calls().empty());
}

TEST_F(WallPaperTest, WebPageModeAsksTheRootWindow) {
    ScriptedUiServices ui;
    auto form = open(8, 8);
    choose(*form, "rgAD_1");
    click(*form, "btnWallChange");
    click(*form, "btnWallFree");
    // With rgAD_1 chosen, both apply and remove build a backend, and both are in RootWindow mode.
    EXPECT_EQ(m_desktop.modes, std::vector(2, TWallPaperForm::RootWindow));
}

TEST_F(WallPaperTest, EnlargeFitsTheScreenAndALaterCentreKeepsTheEnlargedPicture) {
    ScriptedUiServices ui;
    const struct {
        int w, h;
        QSize saved;
    } cases[] = {
        {1600, 1200, {1024, 768}}, {1200, 1600, {576, 768}},
        {800, 800, {768, 768}},    // not wider than tall: fitted to the height
        {1000, 333, {1024, 340}},  // 340.992 truncated
        {100, 30, {1024, 307}},    // 307.2 truncated
    };
    // Worked case: 1600 x 1200 is wider than tall, so the width goes to 1024 and the height to
    // 1200 * 1024 / 1600 = 768; 1200 x 1600 is fitted to 768 high, giving 1200 * 768 / 1600 = 576
    // wide.
    for (const auto& c : cases) {
        auto form = open(c.w, c.h);
        choose(*form, "rgPosition_2");
        click(*form, "btnWallChange");
        // Checked on the file written by this apply.
        EXPECT_EQ(bmpSize(), c.saved) << c.w << "x" << c.h;
        // The picture itself was resized: centring now saves it as it is.
        choose(*form, "rgPosition_0");
        click(*form, "btnWallChange");
        EXPECT_EQ(bmpSize(), c.saved) << c.w << "x" << c.h;
        // The widget's own picture now has the enlarged size, which is why the centred apply saves
        // the same size.
        EXPECT_EQ(QSize(form->ImageWall->picture().width(), form->ImageWall->picture().height()),
                  c.saved);
    }
    EXPECT_TRUE(ui.calls().empty());
}

TEST_F(WallPaperTest, CentreSavesThePictureAsTwentyFourBits) {
    ScriptedUiServices ui;
    auto form = open(4, 4);
    // An 8-bit picture with a grey palette: entry i holds i in all three colour channels.
    Bitmap grey(5, 3, PixelFormat::pf8bit);
    std::vector<PaletteEntry> palette(256);
    for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                static_cast<std::uint8_t>(i),
                                                static_cast<std::uint8_t>(i), 0};
    grey.setPalette(palette);
    // Puts palette index 200 at row 1, column 2.
    grey.scanLine(1)[2] = 200;
    form->ImageWall->setPicture(grey);
    click(*form, "btnWallChange");
    const Bitmap saved = loadBmpFile(QFile::encodeName(m_bmp).toStdString());
    EXPECT_EQ(saved.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(QSize(saved.width(), saved.height()), QSize(5, 3));
    // A 24-bit row uses 3 bytes per pixel, so column 2 starts at byte 6; it holds 200 because all
    // three channels of palette entry 200 are 200.
    EXPECT_EQ(saved.scanLine(1)[6], 200);
}

TEST_F(WallPaperTest, RemoveDeletesTheBitmapAndAMissingOneIsNoError) {
    ScriptedUiServices ui;
    auto form = open(8, 8);
    click(*form, "btnWallFree");  // nothing was ever set
    EXPECT_EQ(m_desktop.calls, QStringList{"clear"});
    // Removing when nothing was set does not create the olmo folder.
    EXPECT_FALSE(QDir(m_dir.path() + "/olmo").exists());

    click(*form, "btnWallChange");
    ASSERT_TRUE(QFile::exists(m_bmp));
    // Cleared so that only the second remove's calls are compared.
    m_desktop.calls.clear();
    click(*form, "btnWallFree");
    EXPECT_FALSE(QFile::exists(m_bmp));
    EXPECT_EQ(m_desktop.calls, QStringList{"clear"});
    EXPECT_TRUE(ui.calls().empty());
}

TEST_F(WallPaperTest, AFailingDesktopIsReportedAndWhatWasDoneStays) {
    ScriptedUiServices ui;
    auto form = open(40, 30);
    // The picture step throws after the style was recorded and the bitmap written.
    m_desktop.failOn = "picture";
    click(*form, "btnWallChange");
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    // Exactly one box, whose text is the exception's message, shown with the error icon.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "desktop refused picture");
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::Error);
    EXPECT_EQ(bmpSize(), QSize(40, 30));  // the bitmap written before stays
    // The override cursor is gone again even though the apply ended in an error.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A placement the desktop cannot record is passed over; the picture is still asked for.
    ui.clearCalls();
    m_desktop = {};
    // A failing style step shows no message box, and the picture request still follows it.
    m_desktop.failOn = "style";
    click(*form, "btnWallChange");
    EXPECT_EQ(m_desktop.calls, QStringList({style(WallpaperStyle::Centred), "picture:" + m_bmp}));
    EXPECT_TRUE(ui.calls().empty());

    ui.clearCalls();
    m_desktop = {};
    m_desktop.failOn = "clear";
    click(*form, "btnWallFree");
    // The bitmap is deleted although the desktop refused to clear, and the refusal is shown as a
    // message.
    EXPECT_FALSE(QFile::exists(m_bmp));
    EXPECT_EQ(ui.messageTexts(), QStringList{"desktop refused clear"});
}

TEST_F(WallPaperTest, AnUnwritableBitmapStopsBeforeTheDesktopIsAsked) {
    ScriptedUiServices ui;
    // A folder where the bitmap should go: it cannot be replaced, nor deleted.
    ASSERT_TRUE(QDir().mkpath(m_bmp + "/inside"));
    auto form = open(40, 30);
    choose(*form, "rgPosition_1");
    click(*form, "btnWallChange");
    // The style request is made, but with the bitmap unwritable no picture request follows.
    EXPECT_EQ(m_desktop.calls, QStringList{style(WallpaperStyle::Tiled)});
    ASSERT_EQ(ui.calls(UiCall::Kind::MessageBox).size(), 1u);
    EXPECT_EQ(ui.calls(UiCall::Kind::MessageBox)[0].icon, UiServices::Icon::Error);
    EXPECT_EQ(QDir(m_dir.path() + "/olmo").entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{"Olmo.bmp"});  // no temporary file left behind

    ui.clearCalls();
    m_desktop.calls.clear();
    click(*form, "btnWallFree");
    // Removing fails on the folder: the desktop gets no clear request, one message box is shown
    // and the folder stays.
    EXPECT_TRUE(m_desktop.calls.isEmpty());
    EXPECT_EQ(ui.calls(UiCall::Kind::MessageBox).size(), 1u);
    EXPECT_TRUE(QDir(m_bmp).exists());
}

TEST_F(WallPaperTest, OpenerLoadsTheFileOrSaysItIsInvalid) {
    ScriptedUiServices ui;
    const QString bad = m_dir.path() + "/bad.jpg";
    {
        // A .jpg-named file whose content the loader must reject.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xff\xd8\xff\xe0 not a picture");
    }
    // No timer is set to close a dialog here, so the opener returns without entering one for this
    // file.
    runWallPaperForm(nullptr, bad, true, factory());
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "不正なファイルです。");
    EXPECT_EQ(boxes[0].caption, "Olmo");
    // The invalid-file box has no icon and the caption "Olmo".
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::None);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // An upright portrait photo: its upright size with the orientation option, else raw.
    const QString photo = QStringLiteral(OLMO_TEST_DATA "/jpeg/exif-orientation/Portrait_6.jpg");
    for (const bool upright : {true, false}) {
        QString title;
        QSize size;
        bool modal = false;
        // runWallPaperForm blocks in the dialog's modal loop, so the checks run from a zero timer
        // that fires inside that loop and then close the dialog with its button.
        QTimer::singleShot(0, [&] {
            auto* form = qobject_cast<TWallPaperForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            modal = form->isModal();
            title = form->windowTitle();
            size = {form->ImageWall->picture().width(), form->ImageWall->picture().height()};
            form->findChild<QPushButton*>("btnClose")->click();
        });
        runWallPaperForm(nullptr, photo, upright, factory());
        EXPECT_TRUE(modal);
        EXPECT_EQ(title, "壁紙設定 - Portrait_6.jpg");
        // With upright set the shown size is 1200 x 1800; without it the same file shows as 1800 x
        // 1200.
        EXPECT_EQ(size, upright ? QSize(1200, 1800) : QSize(1800, 1200));
    }
    // Across all three runs only the invalid-file box was shown, and closing asked nothing of the
    // desktop.
    EXPECT_EQ(ui.calls().size(), 1u);
    EXPECT_TRUE(m_desktop.calls.isEmpty());
}

TEST_F(WallPaperTest, APictureTooThinToEnlargeIsReportedAndChangesNothing) {
    ScriptedUiServices ui;
    auto form = open(3000, 1);  // 1/3000 of the screen width truncates to no row at all
    choose(*form, "rgPosition_2");
    click(*form, "btnWallChange");
    ASSERT_EQ(ui.calls(UiCall::Kind::MessageBox).size(), 1u);
    EXPECT_EQ(ui.calls(UiCall::Kind::MessageBox)[0].icon, UiServices::Icon::Error);
    EXPECT_FALSE(QFile::exists(m_bmp));
    // The failed enlargement leaves the widget's picture at its original width.
    EXPECT_EQ(form->ImageWall->picture().width(), 3000);
    // Only the picture request is ruled out; whether a style was recorded is not asserted.
    EXPECT_FALSE(m_desktop.calls.contains("picture:" + m_bmp));
}

// The real backends, with stand-ins for the desktop's commands first on PATH.
TEST_F(WallPaperTest, RealBackendsRunTheDesktopCommandsFoundOnThePath) {
    ScriptedUiServices ui;
    const QString bin = m_dir.path() + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString log = m_dir.path() + "/calls.log";
    const auto tool = [&](const QString& name, const QByteArray& tail) {
        QFile f(bin + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nprintf '%s' \"${0##*/}\" >> '" + QFile::encodeName(log) +
                "'\nfor a in \"$@\"; do printf ' [%s]' \"$a\" >> '" + QFile::encodeName(log) +
                "'; done\necho >> '" + QFile::encodeName(log) + "'\n" + tail);
        f.close();
        // Owner read and execute are needed for the script to run as a command.
        ASSERT_TRUE(QFile::setPermissions(f.fileName(), QFile::ReadOwner | QFile::ExeOwner));
    };
    // gsettings succeeds and answers list-keys with picture-uri, so the check for that key finds
    // it.
    tool("gsettings", "[ \"$1\" = list-keys ] && echo picture-uri\nexit 0\n");
    // xwallpaper fails with a message on stderr, to drive the error report.
    tool("xwallpaper", "echo 'cannot open display' >&2\nexit 1\n");
    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    // PATH holds only the bin folder, so no real desktop command can be reached.
    qputenv("PATH", QFile::encodeName(bin));
    // The desktop value names GNOME; the log below shows that gsettings commands were the ones
    // run.
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

    // Built with the default backend factory, unlike the other tests, so the real backends run.
    auto form = std::make_unique<TWallPaperForm>();
    form->ImageWall->setPicture(Bitmap(8, 8));
    form->show();
    choose(*form, "rgPosition_1");
    click(*form, "btnWallChange");
    // Taken before the root-window apply, so it holds only the messages from the GNOME apply.
    const QStringList gnomeCalls = ui.messageTexts();
    choose(*form, "rgAD_1");
    click(*form, "btnWallChange");

    // Restored before the assertions, because a failing ASSERT returns from the test.
    qputenv("PATH", savedPath);
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
    EXPECT_TRUE(gnomeCalls.isEmpty()) << gnomeCalls.join('\n').toStdString();
    // The expected picture-uri is the bitmap's file URL, fully percent-encoded.
    const QString uri = QUrl::fromLocalFile(m_bmp).toString(QUrl::FullyEncoded);
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    // Tiled becomes picture-options 'wallpaper', list-keys is asked between setting the options
    // and setting picture-uri, and the root-window apply runs xwallpaper --tile with the plain
    // path.
    EXPECT_EQ(
        QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts),
        QStringList({"gsettings [set] [org.gnome.desktop.background] [picture-options] "
                     "['wallpaper']",
                     "gsettings [list-keys] [org.gnome.desktop.background]",
                     "gsettings [set] [org.gnome.desktop.background] [picture-uri] ['" + uri + "']",
                     "xwallpaper [--tile] [" + m_bmp + "]"}));
    // The root window's command failed: reported with what it said.
    const auto boxes = ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::Error);
    // The report names the failed command and includes what it wrote to stderr.
    EXPECT_TRUE(boxes[0].text.contains("xwallpaper")) << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains("cannot open display")) << boxes[0].text.toStdString();
}
