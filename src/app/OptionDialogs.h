#pragma once
// The option dialogs the main window opens through its router: the options (all pages, the
// catalogue page first), the slideshow's options (its page alone) and the external program.

namespace olmo {

class WindowRouter;

void registerOptionDialogs(WindowRouter& router);

}  // namespace olmo
