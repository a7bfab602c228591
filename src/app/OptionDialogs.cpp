/*
 * Registers three modal dialogs with the window router: the options dialog opened at its catalogue
 * page, the slideshow's options opened at the slide page, and the external-program dialog. Each
 * factory runs its dialog to the end and returns nullptr, so the router has nothing to show or
 * keep.
 */
#include "app/OptionDialogs.h"

#include "app/WindowRouter.h"
#include "dialogs/OptionP.h"
#include "dialogs/OtherSoftP.h"

namespace olmo {

void registerOptionDialogs(WindowRouter& router) {
    // Modal dialogs run inside their factory and leave nothing for the router to show.
    router.registerWindow(WindowRouter::Window::Options,
                          [](QWidget* owner, BrowseSession&, Options& options) -> QWidget* {
                              RunOptionDialog(owner, options, OptionPage::Catalog);
                              // With nullptr, WindowRouter::open returns at once, before it sets
                              // WA_DeleteOnClose or records a single window.
                              return nullptr;
                          });
    router.registerWindow(WindowRouter::Window::SlideOptions,
                          [](QWidget* owner, BrowseSession&, Options& options) -> QWidget* {
                              RunOptionDialog(owner, options, OptionPage::Slide, true);
                              return nullptr;
                          });
    router.registerWindow(WindowRouter::Window::OtherSoft,
                          [](QWidget* owner, BrowseSession&, Options&) -> QWidget* {
                              RunOtherSoftDialog(owner);
                              return nullptr;
                          });
}

}  // namespace olmo
