/*
 * Routes user questions through one UiPrompts object: the one set with setPrompts, else the one
 * returned by the function set with setDefaultPrompts, else a built-in object that declines every
 * question. The base class adds shortcuts that wrap messageBox with fixed titles and icons.
 */
#include "model/UiPrompts.h"

#include <cstdio>

namespace olmo {

namespace {

UiPrompts* g_installed = nullptr;
UiPrompts& (*g_fallback)() = nullptr;

// Reports nothing and never asks to stop, so a long operation runs to its end.
class SilentProgress : public ProgressReporter {
public:
    void setProgress(int, const QString&) override {}
    bool wasCancelled() const override { return false; }
};

// Without a user to ask, every question is answered "no" and the message goes to stderr.
class DecliningPrompts : public UiPrompts {
public:
    Button messageBox(const QString& text, const QString&, Icon, Buttons buttons, Button) override {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        // Cancel is preferred over No, and Ok is returned when neither is offered, whatever the
        // default button.
        if (buttons & Cancel) return Cancel;
        if (buttons & No) return No;
        return Ok;
    }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    QString chooseFolder(const QString&, const QString&) override { return QString(); }
    QString openFile(const QString&, const QString&, const QString&, QString*) override {
        return QString();
    }
    QString saveFile(const QString&, const QString&, const QString&, QString*) override {
        return QString();
    }
    void beep() override {}
};

}  // namespace

// The base reporter shows nothing, so prompts that have no progress dialog still get a usable
// object.
std::unique_ptr<ProgressReporter> UiPrompts::startProgress(const QString&, int) {
    return std::make_unique<SilentProgress>();
}

void UiPrompts::information(const QString& text) {
    messageBox(text, QStringLiteral("情報"), Icon::Information, Ok, Ok);
}

void UiPrompts::warning(const QString& text) {
    messageBox(text, QStringLiteral("警告"), Icon::Warning, Ok, Ok);
}

void UiPrompts::plain(const QString& text) {
    messageBox(text, QStringLiteral("Olmo"), Icon::None, Ok, Ok);
}

UiPrompts::Button UiPrompts::confirm(const QString& text, Buttons buttons, Icon icon) {
    return messageBox(text, QStringLiteral("確認"), icon, buttons);
}

// The declining object is created on first use and lives for the rest of the program.
UiPrompts& prompts() {
    if (g_installed) return *g_installed;
    if (g_fallback) return g_fallback();
    static DecliningPrompts declining;
    return declining;
}

// The pointer is only stored, not owned; passing null returns to the fallback.
void setPrompts(UiPrompts* installed) {
    g_installed = installed;
}

void setDefaultPrompts(UiPrompts& (*fallback)()) {
    g_fallback = fallback;
}

}  // namespace olmo
