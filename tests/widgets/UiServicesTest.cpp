/*
 * Tests the ui() service seam through the scripted double. While a ScriptedUiServices lives, it is
 * what ui() reaches. It records each call with its caption, icon, buttons, message text and
 * initial value, and it hands out queued answers front first. The tests check the captions, icons
 * and buttons of the standard boxes, and the order in which text, path, colour and font answers
 * are consumed. They also check the non-fatal failures the double raises when it is misused, and
 * that nested doubles give back the services installed before them.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "support/ScriptedUiServices.h"
#include "widgets/QtUiServices.h"
#include "widgets/UiServices.h"

namespace olmo {
namespace {

TEST(UiServices, StandardBoxesUseTheirCaptionsIconsAndButtons) {
    ScriptedUiServices scripted;
    ui().information(QStringLiteral("i"));
    ui().warning(QStringLiteral("w"));
    ui().plain(QStringLiteral("p"));
    // confirm offers Yes and No, so it needs a queued button. The three OK-only boxes before it
    // take none, so this answer is still at the front when confirm comes.
    scripted.answerButton(UiServices::No);
    EXPECT_EQ(ui().confirm(QStringLiteral("c")), UiServices::No);

    struct Expected {
        const char* caption;
        UiServices::Icon icon;
        UiServices::Buttons buttons;
    };
    // One row per call above, in call order: the plain box has no icon, and confirm gets the
    // question icon with Yes and No.
    const Expected expected[] = {
        {"情報", UiServices::Icon::Information, UiServices::Ok},
        {"警告", UiServices::Icon::Warning, UiServices::Ok},
        {"Olmo", UiServices::Icon::None, UiServices::Ok},
        {"確認", UiServices::Icon::Question, UiServices::Yes | UiServices::No},
    };
    // ASSERT rather than EXPECT, because the loop below indexes calls() by the table and would run
    // past a shorter list.
    ASSERT_EQ(scripted.calls().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(scripted.calls()[i].caption, QString::fromUtf8(expected[i].caption));
        EXPECT_EQ(scripted.calls()[i].icon, expected[i].icon);
        EXPECT_EQ(scripted.calls()[i].buttons, expected[i].buttons);
    }
    EXPECT_EQ(scripted.messageTexts(), (QStringList{"i", "w", "p", "c"}));
}

// Answers are queued before any dialog is asked and taken front first, so their order must match
// the calls below: two text inputs, a save dialog, a folder dialog, a colour and a font.
TEST(UiServices, ScriptedAnswersAreConsumedInOrder) {
    ScriptedUiServices scripted;
    scripted.answerText(QStringLiteral("neu.jpg"));
    scripted.cancelText();
    scripted.answerPath(QStringLiteral("/tmp/x.png"), QStringLiteral("PNG (*.png)"));
    scripted.answerPath(QString());
    scripted.answerColor(QColor(Qt::red));
    scripted.answerFont(QFont(QStringLiteral("IPAPGothic")), QColor(Qt::blue));

    EXPECT_EQ(ui().inputText(QStringLiteral("名前"), QStringLiteral("p"), QStringLiteral("a")),
              std::optional<QString>(QStringLiteral("neu.jpg")));
    EXPECT_EQ(ui().inputText(QStringLiteral("名前"), QStringLiteral("p")), std::nullopt);
    // saveFile writes the chosen filter back through this pointer, so the scripted answer turns
    // the BMP filter given here into PNG.
    QString filter = QStringLiteral("BMP (*.bmp)");
    EXPECT_EQ(ui().saveFile(QStringLiteral("save"), QStringLiteral("/tmp/x.bmp"),
                            QStringLiteral("BMP (*.bmp);;PNG (*.png)"), &filter),
              QStringLiteral("/tmp/x.png"));
    EXPECT_EQ(filter, QStringLiteral("PNG (*.png)"));
    // Takes the empty path queued fourth and returns it as an empty string.
    EXPECT_EQ(ui().chooseFolder(QStringLiteral("folder"), QStringLiteral("/tmp")), QString());
    EXPECT_EQ(ui().chooseColor(Qt::white), std::optional<QColor>(QColor(Qt::red)));
    QColor colour = Qt::black;
    const auto font = ui().chooseFont(QFont());
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), QStringLiteral("IPAPGothic"));
    EXPECT_EQ(colour, QColor(Qt::black));  // no colour pointer given: untouched
    // Every queued answer has been used by now; a leftover one would fail the test when scripted
    // is destroyed, as the next test shows.
    EXPECT_EQ(scripted.pendingAnswers(), 0u);

    // calls(kind) keeps only the recorded calls of one kind; initial is the value the dialog was
    // opened with, and only the first inputText passed one.
    const auto inputs = scripted.calls(UiCall::Kind::InputText);
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0].initial, QStringLiteral("a"));
    EXPECT_EQ(scripted.calls(UiCall::Kind::SaveFile)[0].initial, QStringLiteral("/tmp/x.bmp"));
    EXPECT_EQ(scripted.calls(UiCall::Kind::ChooseFolder)[0].initial, QStringLiteral("/tmp"));
}

// EXPECT_NONFATAL_FAILURE passes only when its block raises exactly one non-fatal failure
// containing the given text. The misused double still returns a value, such as Cancel for the
// unanswered confirm. In the wrong-kind block, clearAnswers drops the unconsumed Yes so that the
// destructor adds no second failure.
TEST(UiServices, ScriptedDoubleFailsTheTestOnMisuse) {
    // A question with nothing queued.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUiServices scripted;
            EXPECT_EQ(ui().confirm(QStringLiteral("q"),
                                   UiServices::Yes | UiServices::No | UiServices::Cancel),
                      UiServices::Cancel);
        },
        "no scripted answer");
    // An answer of the wrong kind at the front of the queue.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUiServices scripted;
            scripted.answerButton(UiServices::Yes);
            EXPECT_EQ(ui().inputText(QStringLiteral("c"), QStringLiteral("p")), std::nullopt);
            scripted.clearAnswers();
        },
        "does not fit");
    // A button the box does not offer.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUiServices scripted;
            scripted.answerButton(UiServices::Cancel);
            ui().confirm(QStringLiteral("q"));
        },
        "not offered");
    // Answers never used: the dialog the test expected did not come.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUiServices scripted;
            scripted.answerPath(QStringLiteral("/x"));
        },
        "never used");
    // OK-only boxes need no answer, and an explicit OK is consumed.
    ScriptedUiServices scripted;
    // The queued Ok is taken by the first OK-only box; the second finds the queue empty and,
    // offering only OK, needs nothing.
    scripted.answerButton(UiServices::Ok);
    ui().information(QStringLiteral("a"));
    ui().warning(QStringLiteral("b"));
    EXPECT_EQ(scripted.pendingAnswers(), 0u);
}

// Each double installs itself on construction and puts back the previous services on destruction,
// so a message reaches only the innermost living double.
TEST(UiServices, GuardsNestAndRestoreThePreviousServices) {
    UiServices* before = installedUiServices();
    {
        ScriptedUiServices outer;
        {
            ScriptedUiServices inner;
            ui().information(QStringLiteral("inner"));
            EXPECT_EQ(inner.messageTexts(), QStringList{QStringLiteral("inner")});
        }
        ui().information(QStringLiteral("outer"));
        EXPECT_EQ(outer.messageTexts(), QStringList{QStringLiteral("outer")});
    }
    // The check is by pointer identity, so it holds whatever was installed before the test.
    EXPECT_EQ(installedUiServices(), before);
}

}  // namespace
}  // namespace olmo
