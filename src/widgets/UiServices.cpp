#include "widgets/UiServices.h"

#include "platform/ErrorHandler.h"
#include "widgets/QtUiServices.h"

namespace olmo {

namespace {

UiServices* g_installed = nullptr;

// The general error handler shows unexpected errors through the UI services: a box with the
// application title, an error icon and OK.
[[maybe_unused]] const bool g_reporterInstalled = [] {
    setErrorReporter([](const QString& message) {
        ui().messageBox(message, QStringLiteral("Olmo"), UiServices::Icon::Error, UiServices::Ok,
                        UiServices::Ok);
    });
    return true;
}();

}  // namespace

void UiServices::information(const QString& text) {
    messageBox(text, QStringLiteral("情報"), Icon::Information, Ok, Ok);
}

void UiServices::warning(const QString& text) {
    messageBox(text, QStringLiteral("警告"), Icon::Warning, Ok, Ok);
}

void UiServices::plain(const QString& text) {
    messageBox(text, QStringLiteral("Olmo"), Icon::None, Ok, Ok);
}

UiServices::Button UiServices::confirm(const QString& text, Buttons buttons, Icon icon) {
    return messageBox(text, QStringLiteral("確認"), icon, buttons);
}

namespace {
class SilentProgress : public ProgressReporter {
public:
    void setProgress(int, const QString&) override {}
    bool wasCancelled() const override { return false; }
};
}  // namespace

std::unique_ptr<ProgressReporter> UiServices::startProgress(const QString&, int) {
    return std::make_unique<SilentProgress>();
}

UiServices& ui() {
    if (g_installed) return *g_installed;
    static QtUiServices qtServices;
    return qtServices;
}

void setUiServices(UiServices* services) {
    g_installed = services;
}

UiServices* installedUiServices() {
    return g_installed;
}

}  // namespace olmo
