// The save options dialog: what it shows from the settings file, what OK writes (all keys,
// in order, in one rewrite) and that Cancel writes nothing; the editor's opener.

#include "editor/ConvertP.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "settings/SettingsFile.h"
#include "support/ScriptedUiServices.h"
#include "support/TestFiles.h"
#include "widgets/SpinEdit.h"

namespace olmo {
namespace {

// Each test starts and ends without a settings file, so the defaults show and writes are compared
// against a known empty start.
class ConvertFTest : public ::testing::Test {
protected:
    void SetUp() override { QFile::remove(SettingsFile::defaultPath()); }
    void TearDown() override { QFile::remove(SettingsFile::defaultPath()); }

    void open() {
        dialog = std::make_unique<TConvertF>();
        dialog->show();
    }
    // A missing child is recorded as a failure with its name, and null is returned.
    template <class T>
    T* child(const char* name) {
        auto* w = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QString text(const char* label) { return child<QLabel>(label)->text(); }
    int bar(const char* name) { return child<QSlider>(name)->value(); }
    bool checked(const char* name) { return child<QCheckBox>(name)->isChecked(); }
    // The size radio buttons are named rgSize_0, rgSize_1 and so on by index.
    QRadioButton* sizeItem(int i) {
        return child<QRadioButton>(QStringLiteral("rgSize_%1").arg(i).toLatin1().constData());
    }
    // The raw bytes of the file, so key order and the whole rewrite can be compared.
    static QByteArray settingsText() { return testing::get(SettingsFile::defaultPath()); }
    // Each put writes through its own SettingsFile, so the values are on disk before the dialog
    // opens.
    static void put(const char* section, const char* key, int value) {
        SettingsFile().WriteInteger(section, key, value);
    }

    // Built with the fixture, so it records any message box the dialog shows.
    ScriptedUiServices ui;
    std::unique_ptr<TConvertF> dialog;
};

TEST_F(ConvertFTest, WithoutSettingsTheStoredDefaultsShow) {
    open();
    EXPECT_EQ(dialog->windowTitle(), "変換設定");
    EXPECT_EQ(bar("tbPNG"), 1);  // not the designed 5
    EXPECT_EQ(text("lblLevel"), "1");
    EXPECT_EQ(bar("tbJPEG"), 80);
    EXPECT_EQ(text("lblPosition"), "80");
    // Without settings every option box here starts unchecked.
    for (const char* box : {"cbInterlace", "cbPNG256", "cbProgressive", "cbGrayscale", "cb256"})
        EXPECT_FALSE(checked(box)) << box;
    for (const char* box : {"cbEMF", "cbSharp"}) {
        EXPECT_TRUE(checked(box)) << box;
        // cbEMF and cbSharp start checked and cannot be changed.
        EXPECT_FALSE(child<QCheckBox>(box)->isEnabled()) << box;
    }
    EXPECT_TRUE(sizeItem(0)->isChecked());
    // With size choice 0 all four size fields are disabled and hold 100.
    for (const char* spin : {"seSize", "seWidth", "seHeight", "seSetSize"}) {
        EXPECT_FALSE(child<TSpinEdit>(spin)->isEnabled()) << spin;
        EXPECT_EQ(child<TSpinEdit>(spin)->Value(), 100) << spin;
    }
    auto* pages = child<QTabWidget>("PageControl1");
    ASSERT_EQ(pages->count(), 6);
    EXPECT_EQ(pages->currentWidget()->objectName(), "tsPNG");
    EXPECT_EQ(pages->tabText(4), "  共通  ");
    EXPECT_FALSE(child<QWidget>("rgExt")->isVisible());
    EXPECT_FALSE(child<QWidget>("rgTurn")->isVisible());
    EXPECT_FALSE(QFile::exists(SettingsFile::defaultPath()));  // reading writes nothing
}

TEST_F(ConvertFTest, StoredValuesLoadAndTheBarsLabelTheirPosition) {
    put("PNG", "Level", 15);
    put("PNG", "Interlace", 1);
    put("JPEG", "Compress", 250);
    put("JPEG", "Grayscale", 1);
    put("Color", "Bit", 2);  // the dialog shows only 1 as checked
    put("Convert", "Item", 2);
    put("Convert", "Size2", 640);
    open();
    // A stored level of 15 puts the bar at 9 while the label shows 15; a stored compress of 250
    // shows as 100 on both bar and label.
    EXPECT_EQ(bar("tbPNG"), 9);
    EXPECT_EQ(text("lblLevel"), "15");
    EXPECT_TRUE(checked("cbInterlace"));
    EXPECT_EQ(bar("tbJPEG"), 100);
    EXPECT_EQ(text("lblPosition"), "100");
    EXPECT_TRUE(checked("cbGrayscale"));
    EXPECT_FALSE(checked("cb256"));
    EXPECT_TRUE(sizeItem(2)->isChecked());
    EXPECT_TRUE(child<TSpinEdit>("seWidth")->isEnabled());
    EXPECT_EQ(child<TSpinEdit>("seWidth")->Value(), 640);
    EXPECT_FALSE(child<TSpinEdit>("seSize")->isEnabled());

    // Moving a bar rewrites its label to the new position.
    child<QSlider>("tbPNG")->setValue(3);
    EXPECT_EQ(text("lblLevel"), "3");
    child<QSlider>("tbJPEG")->setValue(42);
    EXPECT_EQ(text("lblPosition"), "42");
}

TEST_F(ConvertFTest, SizeChoiceEnablesExactlyItsField) {
    open();
    const char* spins[] = {"seSize", "seWidth", "seHeight", "seSetSize"};
    // The order is mixed so each state follows a different earlier choice; item n enables field n
    // - 1, and item 0 enables none.
    for (int item : {3, 1, 4, 0, 2}) {
        sizeItem(item)->click();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(child<TSpinEdit>(spins[i])->isEnabled(), item == i + 1)
                << "item " << item << " " << spins[i];
    }
}

TEST_F(ConvertFTest, EnterInASizeFieldChecksItsLimit) {
    open();
    struct Case {
        int item;
        const char* spin;
        const char* typed;
        bool refused;
    };
    const Case cases[] = {
        {2, "seWidth", "2500", true}, {2, "seWidth", "2000", false}, {1, "seSize", "301", true},
        {1, "seSize", "300", false},  {3, "seHeight", "0", true},    {4, "seSetSize", "1", false},
    };
    dialog->activateWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui.clearCalls();
        sizeItem(c.item)->click();
        QLineEdit* edit = child<TSpinEdit>(c.spin)->editor();
        edit->setFocus();
        edit->setText(QString::fromLatin1(c.typed));
        QTest::keyClick(edit, Qt::Key_Return);
        // Enter in a size field must not close the dialog as a default button would.
        EXPECT_TRUE(dialog->isVisible()) << "Enter closed the dialog";
        if (c.refused) {
            ASSERT_EQ(ui.messageTexts(), QStringList{"値が制限値を超えています。"});
            EXPECT_EQ(ui.calls().front().caption, "警告");
            // A refused value is put back to 100.
            EXPECT_EQ(edit->text(), "100");
        } else {
            EXPECT_TRUE(ui.messageTexts().isEmpty());
            EXPECT_EQ(edit->text(), QString::fromLatin1(c.typed));
        }
    }
    // Other keys are no check.
    QLineEdit* edit = child<TSpinEdit>("seSetSize")->editor();
    edit->setText("9999");
    ui.clearCalls();
    QTest::keyClick(edit, Qt::Key_9);
    EXPECT_TRUE(ui.messageTexts().isEmpty());
}

TEST_F(ConvertFTest, OkWritesEveryKeyInOrderInOneRewrite) {
    put("Convert", "Size1", 55);  // left alone without a size choice
    open();
    child<QPushButton>("btnOK")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Keys appear section by section in the dialog's write order; Size1 stays because no size
    // choice is made, and PNG Level is written as the bar's 1.
    EXPECT_EQ(settingsText(),
              "[Convert]\nSize1=55\nItem=0\n"
              "[PNG]\nLevel=1\nInterlace=0\nColor=0\n"
              "[JPEG]\nCompress=80\nProgressive=0\nGrayscale=0\n"
              "[Color]\nBit=0\n");
}

TEST_F(ConvertFTest, OkWritesTheChosenSizeThenItsItemAndTheBarPositions) {
    put("PNG", "Level", 15);
    open();
    sizeItem(2)->click();
    child<TSpinEdit>("seWidth")->SetValue(640);
    child<QCheckBox>("cbPNG256")->setChecked(true);
    child<QCheckBox>("cbProgressive")->setChecked(true);
    child<QPushButton>("btnOK")->click();
    const SettingsFile ini;
    // The stored 15 is replaced by the bar position 9.
    EXPECT_EQ(ini.ReadInteger("PNG", "Level", -1), 9);
    EXPECT_EQ(ini.ReadInteger("PNG", "Color", -1), 1);
    EXPECT_EQ(ini.ReadInteger("JPEG", "Progressive", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Convert", "Size2", -1), 640);
    EXPECT_EQ(ini.ReadInteger("Convert", "Item", -1), 2);
    // Only the chosen size key is written, and Size1 was never stored here.
    EXPECT_FALSE(ini.KeyExists("Convert", "Size1"));
    // The size value is written before the item.
    EXPECT_TRUE(settingsText().indexOf("Size2=640") < settingsText().indexOf("Item=2"));
}

TEST_F(ConvertFTest, CancelEscAndCloseWriteNothing) {
    put("JPEG", "Compress", 70);
    const QByteArray before = settingsText();
    // Way 0 is Cancel, 1 is Escape and 2 is close; each changes two controls first and must leave
    // the file's bytes as they were.
    for (int way = 0; way < 3; ++way) {
        open();
        child<QSlider>("tbJPEG")->setValue(20);
        child<QCheckBox>("cb256")->setChecked(true);
        if (way == 0) child<QPushButton>("btnCancel")->click();
        if (way == 1) QTest::keyClick(dialog.get(), Qt::Key_Escape);
        if (way == 2) dialog->close();
        EXPECT_FALSE(dialog->isVisible()) << way;
        EXPECT_EQ(settingsText(), before) << way;
    }
}

TEST_F(ConvertFTest, TheEditorsOpenerShowsTheSavePagesOnly) {
    put("JPEG", "Compress", 60);
    bool seen = false;
    // runSaveOptionsDialog is modal, so the checks run from a zero timer inside its loop, and OK
    // ends it.
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<TConvertF*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        seen = true;
        EXPECT_EQ(d->windowTitle(), "保存オプション");
        auto* pages = d->findChild<QTabWidget*>("PageControl1");
        EXPECT_EQ(pages->currentWidget()->objectName(), "tsPNG");
        QStringList visible;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i)) visible << pages->widget(i)->objectName();
        // Only the three save pages are visible, with the PNG page current.
        EXPECT_EQ(visible, (QStringList{"tsPNG", "tsJPEG", "tsBMP"}));
        pages->setCurrentIndex(1);
        // On the JPEG page grayscale is hidden and progressive is shown.
        EXPECT_FALSE(d->findChild<QCheckBox*>("cbGrayscale")->isVisible());
        EXPECT_TRUE(d->findChild<QCheckBox*>("cbProgressive")->isVisible());
        d->findChild<QSlider*>("tbJPEG")->setValue(65);
        d->findChild<QPushButton*>("btnOK")->click();
    });
    runSaveOptionsDialog(nullptr);
    EXPECT_TRUE(seen);
    // OK from the opener stores the bar position 65 over the 60 stored before.
    EXPECT_EQ(SettingsFile().ReadInteger("JPEG", "Compress", -1), 65);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace olmo
