#pragma once
// A UiServices double for tests: records every call and answers from a queue.
//
//   ScriptedUiServices ui;              // installed until the end of the scope
//   ui.answerButton(UiServices::Yes);   // the next question box answers Yes
//   ui.answerText("new.jpg");           // the next text-input box answers "new.jpg"
//   ... drive the window ...
//   EXPECT_EQ(ui.messageTexts(), QStringList{"..."});
//
// A dialog called with no answer queued (or with an answer of another kind at the front)
// fails the test and answers as if cancelled. A message box whose only button is OK answers
// OK without a queued answer. Answers left unused when the object is destroyed fail the test.

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <variant>
#include <vector>

#include "widgets/UiServices.h"

namespace olmo {

struct UiCall {
    enum class Kind {
        MessageBox,
        InputText,
        ChooseFolder,
        OpenFile,
        OpenImage,
        SaveFile,
        ChooseColor,
        ChooseFont,
        Beep
    };
    Kind kind = Kind::MessageBox;
    QString caption;  // box caption or chooser title
    QString text;     // message text or input prompt
    UiServices::Icon icon = UiServices::Icon::None;
    UiServices::Buttons buttons = UiServices::NoButton;
    UiServices::Button defaultButton = UiServices::NoButton;
    QString initial;  // input text, start folder or proposed path
    QString filter;   // file chooser filter
};

const char* toString(UiCall::Kind kind);

class ScriptedUiServices : public UiServices {
public:
    // Installs itself; the destructor restores what was installed before.
    ScriptedUiServices();
    ~ScriptedUiServices() override;
    ScriptedUiServices(const ScriptedUiServices&) = delete;
    ScriptedUiServices& operator=(const ScriptedUiServices&) = delete;

    // Queueing answers, consumed in order.
    void answerButton(Button button);
    void answerText(const QString& text);  // for inputText
    void cancelText();                     // inputText returns nullopt
    // For chooseFolder, openFile, openImage and saveFile; an empty path means cancelled. A
    // non-empty selectedFilter becomes the chooser's selected filter.
    void answerPath(const QString& path, const QString& selectedFilter = QString());
    void answerColor(std::optional<QColor> colour);
    void answerFont(std::optional<QFont> font, std::optional<QColor> colour = std::nullopt);

    const std::vector<UiCall>& calls() const { return m_calls; }
    // Calls of one kind only.
    std::vector<UiCall> calls(UiCall::Kind kind) const;
    // The texts of all message boxes, in order.
    QStringList messageTexts() const;
    std::size_t pendingAnswers() const { return m_answers.size(); }
    void clearCalls() { m_calls.clear(); }
    // Drops unused answers (so the destructor does not complain).
    void clearAnswers() { m_answers.clear(); }

    Button messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                      Button defaultButton = NoButton) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial = QString()) override;
    QString chooseFolder(const QString& title, const QString& start) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString saveFile(const QString& title, const QString& path, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    std::optional<QColor> chooseColor(const QColor& initial) override;
    std::optional<QFont> chooseFont(const QFont& initial, QColor* colour = nullptr) override;
    QString openImage(const QString& title, const QString& dir, const QString& filter) override;
    void beep() override;

private:
    struct ButtonAnswer {
        Button button;
    };
    struct TextAnswer {
        std::optional<QString> text;
    };
    struct PathAnswer {
        QString path;
        QString filter;
    };
    struct ColorAnswer {
        std::optional<QColor> colour;
    };
    struct FontAnswer {
        std::optional<QFont> font;
        std::optional<QColor> colour;
    };
    using Answer = std::variant<ButtonAnswer, TextAnswer, PathAnswer, ColorAnswer, FontAnswer>;

    template <class T>
    std::optional<T> take(const UiCall& call);
    QString choosePath(const UiCall& call, QString* selectedFilter);

    std::vector<UiCall> m_calls;
    std::deque<Answer> m_answers;
    UiServices* m_previous = nullptr;
};

// Installed by the test main() for the whole run: any dialog reached while a test has not
// installed its own ScriptedUiServices fails that test instead of blocking on a real box.
class UnexpectedUiServices : public UiServices {
public:
    Button messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons,
                      Button defaultButton = NoButton) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& initial = QString()) override;
    QString chooseFolder(const QString& title, const QString& start) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString saveFile(const QString& title, const QString& path, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    std::optional<QColor> chooseColor(const QColor& initial) override;
    std::optional<QFont> chooseFont(const QFont& initial, QColor* colour = nullptr) override;
    QString openImage(const QString& title, const QString& dir, const QString& filter) override;
    void beep() override;
};

}  // namespace olmo
