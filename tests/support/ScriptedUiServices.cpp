/*
 * A test double for UiServices. Its constructor installs it in place of the current services, and
 * its destructor puts those back and fails the test if any scripted answers were never used. Tests
 * queue answers in call order with the answer* and cancel* methods. Each UI call records a UiCall
 * and then takes the front answer, which must be of the type that call expects. Tests can read the
 * recorded calls afterwards through calls() and messageTexts(). UnexpectedUiServices fails every
 * dialog call and returns the most cancelling result it can.
 */
#include "support/ScriptedUiServices.h"

#include <gtest/gtest.h>

namespace olmo {

namespace {

// Leaves out empty parts, so a call comes out like: messageBox [Caption] "Text" (initial).
QString describe(const UiCall& call) {
    QString s = QString::fromLatin1(toString(call.kind));
    if (!call.caption.isEmpty()) s += QStringLiteral(" [%1]").arg(call.caption);
    if (!call.text.isEmpty()) s += QStringLiteral(" \"%1\"").arg(call.text);
    if (!call.initial.isEmpty()) s += QStringLiteral(" (%1)").arg(call.initial);
    return s;
}

}  // namespace

const char* toString(UiCall::Kind kind) {
    switch (kind) {
        case UiCall::Kind::MessageBox:
            return "messageBox";
        case UiCall::Kind::InputText:
            return "inputText";
        case UiCall::Kind::ChooseFolder:
            return "chooseFolder";
        case UiCall::Kind::OpenFile:
            return "openFile";
        case UiCall::Kind::OpenImage:
            return "openImage";
        case UiCall::Kind::SaveFile:
            return "saveFile";
        case UiCall::Kind::ChooseColor:
            return "chooseColor";
        case UiCall::Kind::ChooseFont:
            return "chooseFont";
        case UiCall::Kind::Beep:
            return "beep";
    }
    // Reached only for a value outside the listed kinds.
    return "?";
}

// The previous services are read before this object installs itself, so nested instances restore
// correctly when they are destroyed in reverse order.
ScriptedUiServices::ScriptedUiServices() : m_previous(installedUiServices()) {
    setUiServices(this);
}

ScriptedUiServices::~ScriptedUiServices() {
    setUiServices(m_previous);
    if (!m_answers.empty()) {
        ADD_FAILURE() << m_answers.size() << " scripted UI answer(s) were never used";
    }
}

void ScriptedUiServices::answerButton(Button button) {
    m_answers.push_back(ButtonAnswer{button});
}
void ScriptedUiServices::answerText(const QString& text) {
    m_answers.push_back(TextAnswer{text});
}
void ScriptedUiServices::cancelText() {
    m_answers.push_back(TextAnswer{std::nullopt});
}
void ScriptedUiServices::answerPath(const QString& path, const QString& selectedFilter) {
    m_answers.push_back(PathAnswer{path, selectedFilter});
}
void ScriptedUiServices::answerColor(std::optional<QColor> colour) {
    m_answers.push_back(ColorAnswer{colour});
}
void ScriptedUiServices::answerFont(std::optional<QFont> font, std::optional<QColor> colour) {
    m_answers.push_back(FontAnswer{std::move(font), colour});
}

// Copies the matching calls in the order they were made.
std::vector<UiCall> ScriptedUiServices::calls(UiCall::Kind kind) const {
    std::vector<UiCall> out;
    for (const UiCall& c : m_calls) {
        if (c.kind == kind) out.push_back(c);
    }
    return out;
}

QStringList ScriptedUiServices::messageTexts() const {
    QStringList out;
    for (const UiCall& c : m_calls) {
        if (c.kind == UiCall::Kind::MessageBox) out << c.text;
    }
    return out;
}

// Answers are taken first in, first out. When there is no answer or the front one is of another
// type, the test fails and nullopt comes back. A mismatched answer is not consumed, so it stays at
// the front and the destructor reports it too.
template <class T>
std::optional<T> ScriptedUiServices::take(const UiCall& call) {
    if (m_answers.empty()) {
        ADD_FAILURE() << "unexpected UI call with no scripted answer: "
                      << describe(call).toStdString();
        return std::nullopt;
    }
    if (!std::holds_alternative<T>(m_answers.front())) {
        ADD_FAILURE() << "the next scripted answer does not fit the UI call "
                      << describe(call).toStdString();
        return std::nullopt;
    }
    T answer = std::get<T>(m_answers.front());
    m_answers.pop_front();
    return answer;
}

UiServices::Button ScriptedUiServices::messageBox(const QString& text, const QString& caption,
                                                  Icon icon, Buttons buttons,
                                                  Button defaultButton) {
    UiCall call{UiCall::Kind::MessageBox, caption, text, icon, buttons, defaultButton, {}, {}};
    m_calls.push_back(call);
    // An OK-only box needs no script. An explicitly scripted Ok is consumed so that scripts may
    // list it, but any other answer at the front is left for the next call.
    const bool okOnly = buttons == Ok || buttons == NoButton;
    if (okOnly) {
        // An explicitly scripted OK is consumed; otherwise OK needs no script.
        if (!m_answers.empty() && std::holds_alternative<ButtonAnswer>(m_answers.front()) &&
            std::get<ButtonAnswer>(m_answers.front()).button == Ok) {
            m_answers.pop_front();
        }
        return Ok;
    }
    const auto answer = take<ButtonAnswer>(call);
    // With no usable answer, the result is Cancel if the box offers it, and No otherwise.
    if (!answer) return (buttons & Cancel) ? Cancel : No;
    // A button the box does not offer fails the test, but it is still returned, so the code under
    // test sees what was scripted.
    if (!(buttons & answer->button)) {
        ADD_FAILURE() << "scripted button " << answer->button << " is not offered by "
                      << describe(call).toStdString();
    }
    return answer->button;
}

std::optional<QString> ScriptedUiServices::inputText(const QString& caption, const QString& prompt,
                                                     const QString& initial) {
    // The prompt is recorded as the call's text, with OK and Cancel as its buttons.
    UiCall call{UiCall::Kind::InputText, caption, prompt, Icon::None, Ok | Cancel, Ok, initial, {}};
    m_calls.push_back(call);
    const auto answer = take<TextAnswer>(call);
    // cancelText() queues an empty text, which comes back as nullopt, just like a failed take.
    return answer ? answer->text : std::nullopt;
}

// Shared by the four file and folder dialogs. An empty path stands for a cancelled dialog, and
// selectedFilter is written only when the caller passed one and the answer names a filter.
QString ScriptedUiServices::choosePath(const UiCall& call, QString* selectedFilter) {
    m_calls.push_back(call);
    const auto answer = take<PathAnswer>(call);
    if (!answer) return QString();
    if (selectedFilter && !answer->filter.isEmpty()) *selectedFilter = answer->filter;
    return answer->path;
}

QString ScriptedUiServices::chooseFolder(const QString& title, const QString& start) {
    return choosePath(
        {UiCall::Kind::ChooseFolder, title, {}, Icon::None, NoButton, NoButton, start, {}},
        nullptr);
}

QString ScriptedUiServices::openFile(const QString& title, const QString& dir,
                                     const QString& filter, QString* selectedFilter) {
    return choosePath(
        {UiCall::Kind::OpenFile, title, {}, Icon::None, NoButton, NoButton, dir, filter},
        selectedFilter);
}

QString ScriptedUiServices::openImage(const QString& title, const QString& dir,
                                      const QString& filter) {
    return choosePath(
        {UiCall::Kind::OpenImage, title, {}, Icon::None, NoButton, NoButton, dir, filter}, nullptr);
}

QString ScriptedUiServices::saveFile(const QString& title, const QString& path,
                                     const QString& filter, QString* selectedFilter) {
    return choosePath(
        {UiCall::Kind::SaveFile, title, {}, Icon::None, NoButton, NoButton, path, filter},
        selectedFilter);
}

std::optional<QColor> ScriptedUiServices::chooseColor(const QColor& initial) {
    UiCall call{
        UiCall::Kind::ChooseColor, {}, {}, Icon::None, NoButton, NoButton, initial.name(), {}};
    m_calls.push_back(call);
    const auto answer = take<ColorAnswer>(call);
    return answer ? answer->colour : std::nullopt;
}

std::optional<QFont> ScriptedUiServices::chooseFont(const QFont& initial, QColor* colour) {
    UiCall call{UiCall::Kind::ChooseFont, {}, {}, Icon::None, NoButton, NoButton,
                initial.family(),         {}};
    m_calls.push_back(call);
    const auto answer = take<FontAnswer>(call);
    if (!answer) return std::nullopt;
    // The colour output is written only when a font was chosen, the caller asked for a colour, and
    // the answer has one.
    if (answer->font && colour && answer->colour) *colour = *answer->colour;
    return answer->font;
}

void ScriptedUiServices::beep() {
    // A beep records only its kind and consumes no answer.
    m_calls.push_back({UiCall::Kind::Beep, {}, {}, {}, {}, {}, {}, {}});
}

// UnexpectedUiServices: every call fails the running test.

namespace {

void unexpected(const char* what, const QString& detail) {
    ADD_FAILURE() << "UI call " << what << " (" << detail.toStdString()
                  << ") with no ScriptedUiServices installed";
}

}  // namespace

UiServices::Button UnexpectedUiServices::messageBox(const QString& text, const QString& caption,
                                                    Icon, Buttons buttons, Button) {
    unexpected("messageBox", caption + QStringLiteral(": ") + text);
    // Picks the most cancelling button offered: Cancel, then No, and Ok only when neither is
    // offered.
    return (buttons & Cancel) ? Cancel : (buttons & No) ? No : Ok;
}
std::optional<QString> UnexpectedUiServices::inputText(const QString& caption, const QString&,
                                                       const QString&) {
    unexpected("inputText", caption);
    return std::nullopt;
}
QString UnexpectedUiServices::chooseFolder(const QString& title, const QString&) {
    unexpected("chooseFolder", title);
    return QString();
}
QString UnexpectedUiServices::openFile(const QString& title, const QString&, const QString&,
                                       QString*) {
    unexpected("openFile", title);
    return QString();
}
QString UnexpectedUiServices::openImage(const QString& title, const QString&, const QString&) {
    unexpected("openImage", title);
    return QString();
}
QString UnexpectedUiServices::saveFile(const QString& title, const QString&, const QString&,
                                       QString*) {
    unexpected("saveFile", title);
    return QString();
}
std::optional<QColor> UnexpectedUiServices::chooseColor(const QColor&) {
    unexpected("chooseColor", QString());
    return std::nullopt;
}
std::optional<QFont> UnexpectedUiServices::chooseFont(const QFont&, QColor*) {
    unexpected("chooseFont", QString());
    return std::nullopt;
}
// A beep shows no dialog, so it is allowed even without a ScriptedUiServices and does not fail the
// test.
void UnexpectedUiServices::beep() {}

}  // namespace olmo
