// The options dialog, driven through its widgets on the program's settings file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <memory>

#include "dialogs/OptionP.h"
#include "model/Options.h"
#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "widgets/SpinEdit.h"

using namespace olmo;

namespace {

// What stored() returns for a key that is not in the file; no value the dialog writes looks like
// it.
const QString kAbsent = QStringLiteral("<absent>");
// The stored form of the design colour: the tests show that a swatch with this value paints the
// palette's Button colour and that OK writes it back unchanged.
constexpr int kButtonFace = -2147483633;  // 0x8000000F

// Every test starts and ends with no settings file at the default path, so an unset key reads as
// its default and each test sees only what it set.
class OptionTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(SettingsFile::defaultPath()); }
    void TearDown() override {
        m_dialog.reset();
        QFile::remove(SettingsFile::defaultPath());
    }

    // Writes straight to the settings file through a new SettingsFile; values set before open()
    // are what the dialog reads.
    static void set(const char* section, const char* key, const QString& value) {
        SettingsFile().WriteString(section, key, value);
    }
    // Reads the file anew, so it shows what OK actually wrote, not what the dialog holds.
    static QString stored(const char* section, const char* key) {
        return SettingsFile().ReadString(section, key, kAbsent);
    }
    // The settings file's lines, blank ones left out.
    static QStringList fileLines() {
        QFile f(SettingsFile::defaultPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        QStringList lines;
        for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty()) lines << trimmed;
        }
        return lines;
    }

    // Each call builds new Options and a new dialog on them, so a reopened dialog shows the
    // settings file as the previous OK left it.
    void open() {
        m_options = std::make_unique<Options>();
        m_dialog = std::make_unique<TOption>(*m_options);
        m_dialog->show();
    }
    template <class T>
    T* child(const char* name) {
        auto* w = m_dialog->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    bool checked(const char* name) { return child<QCheckBox>(name)->isChecked(); }
    // The catalogue size is four radio buttons, rgCatSize0 to rgCatSize3; the index of the checked
    // one is returned, or -1 when none is.
    int catalogItem() {
        for (int i = 0; i < 4; ++i)
            if (child<QRadioButton>(QStringLiteral("rgCatSize%1").arg(i).toLatin1())->isChecked())
                return i;
        return -1;
    }
    TColorSwatch* swatch(const char* name) { return child<TColorSwatch>(name); }
    void press(const char* name) { child<QPushButton>(name)->click(); }
    QTabWidget* pages() { return child<QTabWidget>("PageControl1"); }

    // Answers the colour and font dialogs with what the test queued through answerColor and
    // answerFont, and records every request, with the colour or font it opened on, for calls().
    ScriptedUiServices m_ui;
    std::unique_ptr<Options> m_options;
    std::unique_ptr<TOption> m_dialog;
};

}  // namespace

// With no file, opening leaves none behind; OK then writes every key, defaults included, in a
// fixed order of sections and keys.
TEST_F(OptionTest, WithoutASettingsFileShowsTheDefaultsAndOkWritesEveryKeyInOrder) {
    open();
    EXPECT_EQ(m_dialog->windowTitle(), "オプション");
    ASSERT_EQ(pages()->count(), 4);
    QStringList tabs;
    for (int i = 0; i < 4; ++i) tabs << pages()->tabText(i);
    EXPECT_EQ(tabs, QStringList({" カタログ ", " スライド ", " メイン画面 ", " 表示 "}));
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsCatalog");
    EXPECT_EQ(m_dialog->focusWidget(), child<QPushButton>("btnOK"));

    EXPECT_EQ(catalogItem(), 2);
    // The default catalogue colour is held as kButtonFace but painted as the palette's Button
    // colour.
    EXPECT_EQ(swatch("plCatColor")->value(), kButtonFace);
    EXPECT_EQ(swatch("plCatColor")->color(), QApplication::palette().color(QPalette::Button));
    EXPECT_TRUE(checked("cbCatQuality"));
    EXPECT_EQ(child<TSpinEdit>("seSlideTime")->Text(), "2000");
    EXPECT_TRUE(checked("cbSlideShowName"));
    EXPECT_FALSE(checked("cbSlideLoop"));
    // This grey is what OK writes below as FrameColor=8421504, which is 0x808080.
    EXPECT_EQ(swatch("plFrameColor")->color(), QColor(0x80, 0x80, 0x80));
    EXPECT_TRUE(checked("cbPreQuality"));
    EXPECT_FALSE(checked("cbAdjustSize"));
    EXPECT_TRUE(checked("cbFullShowName"));
    EXPECT_TRUE(checked("cbExifOrientation"));
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()));  // reading writes nothing

    press("btnOK");
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(fileLines(), QStringList({
                               "[Catalog]",
                               "Size=72",
                               "Color=-2147483633",
                               "FColor=0",
                               "FName=ＭＳ Ｐゴシック",
                               "FSize=9",
                               "Quality=1",
                               "[Slide]",
                               "Interval=2000",
                               "ShowName=1",
                               "Loop=0",
                               "[Window]",
                               "FrameColor=8421504",
                               "PreQuality=1",
                               "AdjustSize=0",
                               "ShowName=1",
                               "ExifOrientation=1",
                           }));
}

// How each stored value is read, and what OK writes back for it unchanged.
TEST_F(OptionTest, StoredValuesAreReadByTheirRulesAndOkWritesThemNormalised) {
    // Worked readings: Size 100 is none of 48, 60, 72 or 84, so item 2 is chosen and 72 written;
    // Interval 100 is below the lowest allowed and comes back as 500; Quality counts any non-zero
    // as on and Loop only 1, so 2 gives 1 and 0 respectively; a colour of -1 falls back to the
    // default, the button face for Color and grey for FrameColor.
    const struct {
        const char* section;
        const char* key;
        const char* stored;
        const char* written;
    } cases[] = {
        {"Catalog", "Size", "100", "72"},
        {"Catalog", "Color", "-1", "-2147483633"},  // the design colour, button face
        {"Catalog", "FColor", "255", "255"},
        {"Catalog", "FName", "IPAPGothic", "IPAPGothic"},
        {"Catalog", "FSize", "12", "12"},
        {"Catalog", "Quality", "2", "1"},  // on when non-zero
        {"Slide", "Interval", "100", "500"},
        {"Slide", "ShowName", "0", "0"},
        {"Slide", "Loop", "2", "0"},  // on only when 1
        {"Window", "FrameColor", "-1", "8421504"},
        {"Window", "PreQuality", "0", "0"},
        {"Window", "AdjustSize", "2", "0"},
        {"Window", "ShowName", "7", "1"},
        {"Window", "ExifOrientation", "0", "0"},
    };
    // All values are in the file before the dialog opens and reads them.
    for (const auto& c : cases) set(c.section, c.key, c.stored);
    open();
    // These checks confirm the readings before OK writes them back.
    EXPECT_EQ(catalogItem(), 2);
    EXPECT_TRUE(checked("cbCatQuality"));
    EXPECT_FALSE(checked("cbSlideLoop"));
    EXPECT_FALSE(checked("cbAdjustSize"));
    EXPECT_FALSE(checked("cbExifOrientation"));
    EXPECT_EQ(swatch("plFrameColor")->color(), QColor(0x80, 0x80, 0x80));
    press("btnOK");
    for (const auto& c : cases)
        EXPECT_EQ(stored(c.section, c.key), c.written) << c.section << "/" << c.key;
}

TEST_F(OptionTest, CatalogueSizeItemsMapBothWays) {
    const int sizes[] = {48, 60, 72, 84};
    for (int item = 0; item < 4; ++item) {
        set("Catalog", "Size", QString::number(sizes[item]));
        open();
        EXPECT_EQ(catalogItem(), item) << sizes[item];
        // Another item chosen: its size is written.
        const int other = (item + 1) % 4;
        child<QRadioButton>(QStringLiteral("rgCatSize%1").arg(other).toLatin1())->click();
        press("btnOK");
        EXPECT_EQ(stored("Catalog", "Size"), QString::number(sizes[other]));
    }
}

// Text typed into the interval field and confirmed with Enter is stored between 500 and 60000:
// anything that is not a number becomes 500, and 99999 is clamped to 60000.
TEST_F(OptionTest, SlideIntervalTextIsStoredWithinItsLimits) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"abc", "500"},  // not a number
        {"", "500"},        {"1234", "1234"},
        {"99999", "60000"},  // confirmed with Enter before the field corrected it
        {"60000", "60000"},
    };
    for (const auto& c : cases) {
        open();
        auto* field = child<TSpinEdit>("seSlideTime");
        field->SetText(QString::fromUtf8(c.typed));
        // The window must be active and the editor focused for Enter to reach it; Enter there
        // accepts the dialog as OK would.
        m_dialog->activateWindow();
        field->setFocus();
        QTest::keyClick(field->editor(), Qt::Key_Return);
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted) << c.typed;
        EXPECT_EQ(stored("Slide", "Interval"), c.written) << c.typed;
    }
}

TEST_F(OptionTest, ColourSwatchesTakeTheChosenColourAndDefaultColourIsTheButtonFace) {
    set("Window", "FrameColor", QString::number(0x00FF00));
    open();
    // A cancelled colour dialog keeps the swatch.
    m_ui.answerColor(std::nullopt);
    QTest::mouseClick(swatch("plFrameColor"), Qt::LeftButton);
    EXPECT_EQ(swatch("plFrameColor")->value(), 0x00FF00);
    // Stored colours put red in the low byte: QColor(1, 2, 3) is written as 0x030201, and
    // QColor(0x10, 0x20, 0x30) below as 0x302010.
    m_ui.answerColor(QColor(1, 2, 3));
    QTest::mouseClick(swatch("plFrameColor"), Qt::LeftButton);
    m_ui.answerColor(QColor(0x10, 0x20, 0x30));
    QTest::mouseClick(swatch("plCatColor"), Qt::LeftButton);
    // Three requests: the cancelled one and the chosen one on the frame swatch, then one on the
    // catalogue swatch.
    const auto choosers = m_ui.calls(UiCall::Kind::ChooseColor);
    ASSERT_EQ(choosers.size(), 3u);
    // Each dialog opens on the swatch's colour.
    EXPECT_EQ(choosers[0].colour, QColor(0, 255, 0));
    // The second dialog still opens on green because the first was cancelled; 0x00FF00 reads as
    // green in either byte order.
    EXPECT_EQ(choosers[1].colour, QColor(0, 255, 0));
    EXPECT_EQ(choosers[2].colour, QApplication::palette().color(QPalette::Button));
    EXPECT_EQ(swatch("plCatColor")->color(), QColor(0x10, 0x20, 0x30));
    press("btnOK");
    EXPECT_EQ(stored("Window", "FrameColor"), QString::number(0x030201));
    EXPECT_EQ(stored("Catalog", "Color"), QString::number(0x302010));

    // 初期色 brings the system colour back, kept as such.
    open();
    // btnDefColor puts the button-face value itself back, not the colour it paints as, so OK
    // writes kButtonFace.
    press("btnDefColor");
    EXPECT_EQ(swatch("plCatColor")->value(), kButtonFace);
    press("btnOK");
    EXPECT_EQ(stored("Catalog", "Color"), QString::number(kButtonFace));
}

TEST_F(OptionTest, DefaultColourThenCancelLeavesTheStoredColour) {
    set("Catalog", "Color", QString::number(0x302010));
    open();
    // The default button changes only the swatch; Cancel then discards it and the file keeps the
    // stored colour.
    press("btnDefColor");
    press("btnCancel");
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    EXPECT_EQ(stored("Catalog", "Color"), QString::number(0x302010));
}

TEST_F(OptionTest, FontDialogCarriesFaceSizeAndColour) {
    set("Catalog", "FName", "IPAGothic");
    set("Catalog", "FSize", "11");
    set("Catalog", "FColor", QString::number(0x0000FF));  // red
    open();
    // The first font dialog is cancelled; the second answers with a face, a size and a colour.
    m_ui.answerFont(std::nullopt);
    press("btnCatFont");
    m_ui.answerFont(QFont("IPAPGothic", 14), QColor(0, 0, 255));
    press("btnCatFont");
    const auto fonts = m_ui.calls(UiCall::Kind::ChooseFont);
    ASSERT_EQ(fonts.size(), 2u);
    // The dialog opens on the stored face, size and colour; 0x0000FF in the file is red on screen,
    // the same byte order as the swatches.
    EXPECT_EQ(fonts[0].font.family(), "IPAGothic");
    EXPECT_EQ(fonts[0].font.pointSize(), 11);
    EXPECT_EQ(fonts[0].colour, QColor(255, 0, 0));
    // The cancelled dialog changed nothing: the second opened as the first.
    EXPECT_EQ(fonts[1].font.family(), "IPAGothic");
    EXPECT_EQ(fonts[1].colour, QColor(255, 0, 0));
    press("btnOK");
    EXPECT_EQ(stored("Catalog", "FName"), "IPAPGothic");
    EXPECT_EQ(stored("Catalog", "FSize"), "14");
    // The chosen blue, QColor(0, 0, 255), goes back as 0xFF0000.
    EXPECT_EQ(stored("Catalog", "FColor"), QString::number(0xFF0000));
}

// Cancel writes nothing and emits no change, however many widgets were altered; the close box
// behaves the same.
TEST_F(OptionTest, CancelWritesNothingWhateverWasChanged) {
    open();
    child<QCheckBox>("cbSlideLoop")->click();
    child<TSpinEdit>("seSlideTime")->SetText("5000");
    m_ui.answerColor(QColor(1, 2, 3));
    QTest::mouseClick(swatch("plFrameColor"), Qt::LeftButton);
    // The spy is attached just before Cancel, so only what Cancel triggers is counted.
    QSignalSpy changed(m_options.get(), &Options::changed);
    press("btnCancel");
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()));
    EXPECT_EQ(changed.count(), 0);

    // The close box is a cancel too.
    open();
    child<QCheckBox>("cbSlideLoop")->click();
    m_dialog->close();
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()));
}

// The slideshow's own options: the other pages are out of sight but still written, with the
// values read.
TEST_F(OptionTest, SlideshowOnlyShowsOnePageAndStillRewritesTheOthers) {
    set("Catalog", "Size", "100");
    set("Window", "FrameColor", "-1");
    set("Window", "AdjustSize", "1");
    open();
    // Only the slide tab stays visible, and it is the current one.
    m_dialog->showSlidePageOnly();
    EXPECT_EQ(pages()->currentWidget()->objectName(), "tsSlide");
    for (int i = 0; i < pages()->count(); ++i)
        EXPECT_EQ(pages()->isTabVisible(i), pages()->widget(i)->objectName() == "tsSlide") << i;
    child<QCheckBox>("cbSlideLoop")->click();
    QSignalSpy changed(m_options.get(), &Options::changed);
    // OK still writes every page with the values read, normalised as usual: Size 100 becomes 72,
    // FrameColor -1 becomes 8421504, AdjustSize 1 stays 1, and the unset font name gets its
    // default; changed is emitted once and Options takes the new loop setting.
    press("btnOK");
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(stored("Slide", "Loop"), "1");
    EXPECT_EQ(stored("Catalog", "Size"), "72");
    EXPECT_EQ(stored("Window", "FrameColor"), "8421504");
    EXPECT_EQ(stored("Window", "AdjustSize"), "1");
    EXPECT_EQ(stored("Catalog", "FName"), "ＭＳ Ｐゴシック");
    EXPECT_TRUE(m_options->values().slideLoop);
}

TEST_F(OptionTest, ExifCheckBoxRoundTrip) {
    open();
    EXPECT_TRUE(checked("cbExifOrientation"));
    child<QCheckBox>("cbExifOrientation")->click();
    press("btnOK");
    EXPECT_EQ(stored("Window", "ExifOrientation"), "0");
    // After OK the Options object itself reports the new setting, not only the file.
    EXPECT_FALSE(m_options->exifOrientation());
    open();
    EXPECT_FALSE(checked("cbExifOrientation"));
    child<QCheckBox>("cbExifOrientation")->click();
    press("btnOK");
    EXPECT_EQ(stored("Window", "ExifOrientation"), "1");
}

// A desktop colour for the text stays one when only the face or size is changed.
TEST_F(OptionTest, FontDialogKeepsADesktopTextColourUnlessAnotherIsChosen) {
    // A desktop text colour stored as its system value, as kButtonFace is for the background.
    constexpr int kWindowText = -2147483640;  // 0x80000008
    set("Catalog", "FColor", QString::number(kWindowText));
    open();
    // The font answer carries no colour, so the stored desktop value is kept rather than replaced
    // by the palette colour it paints as.
    m_ui.answerFont(QFont("IPAPGothic", 10));
    press("btnCatFont");
    // The font dialog opens on the palette's Text colour for that stored value.
    EXPECT_EQ(m_ui.calls(UiCall::Kind::ChooseFont).at(0).colour,
              QApplication::palette().color(QPalette::Text));
    press("btnOK");
    EXPECT_EQ(stored("Catalog", "FColor"), QString::number(kWindowText));
    EXPECT_EQ(stored("Catalog", "FSize"), "10");
}

// A settings file that cannot be written: the error is shown, the dialog stays open with
// the user's choices, and the windows keep the options they had.
TEST_F(OptionTest, FailedWriteKeepsTheDialogOpenAndTheWindowsUnchanged) {
    open();
    // The loop box is changed before the write fails, so it can be checked afterwards as kept.
    child<QCheckBox>("cbSlideLoop")->click();
    // A folder where the file should be: reading finds nothing, replacing it fails.
    ASSERT_TRUE(QDir().mkpath(SettingsFile::defaultPath()));
    QSignalSpy changed(m_options.get(), &Options::changed);
    press("btnOK");
    // The folder is removed before any assertion, so an ASSERT that returns early cannot leave it
    // behind for TearDown and later tests.
    ASSERT_TRUE(QDir(SettingsFile::defaultPath()).removeRecursively());
    // The failure is shown once, as an error message box.
    const auto boxes = m_ui.calls(UiCall::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, UiServices::Icon::Error);
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_TRUE(checked("cbSlideLoop"));
    // No changed signal and an unchanged loop value in Options: the failed write reached neither.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(m_options->values().slideLoop);
}
