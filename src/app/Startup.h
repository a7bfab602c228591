#pragma once
// Process start: the picture formats, the single-instance guard and the main window.

#include <QStringList>
#include <memory>

namespace olmo {

class SingleInstance;
class TMain;

// Registers every picture format the program reads (the core's, PNG and Qt's readers) and
// writes (BMP, JPEG, PNG) in the process-wide registries. Safe to call more than once.
void registerPictureFormats();

// Takes the single-instance lock and creates the main window for the command-line arguments
// (without the program name). When another instance holds the lock, shows
// "アプリケーションは既に起動しています" and returns nullptr without touching the settings.
std::unique_ptr<TMain> startMainWindow(SingleInstance& guard, const QStringList& arguments);

}  // namespace olmo
