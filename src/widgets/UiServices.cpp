#include "widgets/UiServices.h"

#include "platform/ErrorHandler.h"
#include "widgets/QtUiServices.h"

namespace olmo {

namespace {

UiServices* g_installed = nullptr;

// The general error handler shows unexpected errors through the UI services: a box with the
// application title, an error icon and OK. The model's prompts default to the same services.
[[maybe_unused]] const bool g_reporterInstalled = [] {
    setErrorReporter([](const QString& message) {
        ui().messageBox(message, QStringLiteral("Olmo"), UiServices::Icon::Error, UiServices::Ok,
                        UiServices::Ok);
    });
    setDefaultPrompts([]() -> UiPrompts& { return ui(); });
    return true;
}();

QtUiServices& qtServices() {
    static QtUiServices services;
    return services;
}

}  // namespace

UiServices& ui() {
    if (g_installed) return *g_installed;
    return qtServices();
}

void setOpenImageRunner(OpenImageRunner runner) {
    qtServices().setOpenImageRunner(std::move(runner));
}

void setUiServices(UiServices* services) {
    g_installed = services;
    setPrompts(services);
}

UiServices* installedUiServices() {
    return g_installed;
}

}  // namespace olmo
