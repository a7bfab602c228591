/*
 * Checks the TSpinEdit number field. Keys that are not digits are refused with one beep, which
 * ScriptedUiServices records. Value reads the typed text without clamping, and clamping happens
 * only when focus leaves the field. The up button steps within the limits and repeats while held.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "support/ScriptedUiServices.h"
#include "widgets/SpinEdit.h"

using namespace olmo;

TEST(SpinEdit, TypingTakesDigitsOnlyAndBeepsOnOthers) {
    ScriptedUiServices ui;
    TSpinEdit spin;
    spin.SetMinValue(1);
    spin.SetMaxValue(10);
    spin.SetText(QString());
    // "1a2": the digits 1 and 2 are kept and the letter a gives the one beep.
    QTest::keyClicks(spin.editor(), "1a2");
    EXPECT_EQ(spin.Text(), "12");
    EXPECT_EQ(ui.calls(UiCall::Kind::Beep).size(), 1u);
}

TEST(SpinEdit, ValueReadsTextAndClampsOnlyOnFocusLoss) {
    ScriptedUiServices ui;
    QWidget window;
    auto* spin = new TSpinEdit(&window);
    auto* other = new QLineEdit(&window);
    spin->SetMinValue(1);
    spin->SetMaxValue(10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    spin->SetText("");
    EXPECT_EQ(spin->Value(), 1);  // not a number: the minimum
    spin->SetText("25");
    EXPECT_EQ(spin->Value(), 25);  // out of range while typing
    // Focus is first put in the editor, so that moving it to other is a real focus loss, which
    // clamps 25 to the maximum 10.
    spin->editor()->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(spin->Text(), "10");
}

TEST(SpinEdit, ArrowsStepWithinLimitsAndEqualLimitsMeanNone) {
    ScriptedUiServices ui;
    TSpinEdit spin;
    spin.SetMinValue(0);
    spin.SetMaxValue(2);
    spin.SetValue(1);
    auto* up = spin.findChild<QToolButton*>("btnUp");
    ASSERT_NE(up, nullptr);
    up->click();
    up->click();
    EXPECT_EQ(spin.Value(), 2);
    EXPECT_TRUE(up->autoRepeat());
    // free keeps its default limits, which the test name takes as equal and so as no range: 500
    // steps up to 501.
    TSpinEdit free;
    free.SetValue(500);
    free.findChild<QToolButton*>("btnUp")->click();
    EXPECT_EQ(free.Value(), 501);
}
