#pragma once
// The desktop wallpaper: the file the wallpaper dialog writes, and the desktop backends that
// show it.
//
// A backend asks one desktop to show (or stop showing) a picture file through that
// desktop's own command-line tools: gsettings for GNOME, Budgie, Cinnamon and MATE (each
// with its own schema), the Plasma shell's scripting interface over D-Bus, xfconf-query for
// every monitor of Xfce, and xwallpaper or feh for a plain X root window. Commands run
// through a CommandRunner, never through a shell: every argument is one argv entry. A
// command that is missing, fails or exits non-zero throws WallpaperError.

#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

namespace olmo {

class WallpaperError : public std::runtime_error {
public:
    explicit WallpaperError(const QString& message);
};

// How the desktop places the picture.
enum class WallpaperStyle {
    Centred,  // at its own size in the middle
    Tiled,    // repeated from the top-left corner
    Scaled,   // as large as the screen allows, keeping its proportions
};

// Runs the desktop's commands.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Whether program can be started (found on PATH, or an executable path).
    virtual bool available(const QString& program) const = 0;
    // Runs program with arguments, each one argv entry, waits for it and returns what it
    // wrote to standard output. Throws WallpaperError when it is missing, cannot start,
    // crashes, does not finish in time or exits with a non-zero status.
    virtual QString run(const QString& program, const QStringList& arguments) = 0;
};

// The real runner, over QProcess.
class ProcessRunner : public CommandRunner {
public:
    explicit ProcessRunner(int timeoutMs = 15000) : m_timeoutMs(timeoutMs) {}
    bool available(const QString& program) const override;
    QString run(const QString& program, const QStringList& arguments) override;

private:
    int m_timeoutMs;
};

class WallpaperBackend {
public:
    virtual ~WallpaperBackend() = default;
    // Records how the desktop places the picture; the next setPicture uses it too.
    virtual void setStyle(WallpaperStyle style) = 0;
    // Shows the picture file as the wallpaper.
    virtual void setPicture(const QString& path) = 0;
    // Takes the picture off the desktop.
    virtual void clearPicture() = 0;
};

enum class Desktop { Gnome, Budgie, Cinnamon, Mate, Plasma, Xfce, PlainX };

// The running desktop from the value of XDG_CURRENT_DESKTOP (a ":"-separated list, the
// first name that we know wins); PlainX for an empty or unknown one.
Desktop desktopFromName(const QString& xdgCurrentDesktop);
// The running desktop of this process's environment.
Desktop currentDesktop();

// The backend that asks desktop, running its commands through runner.
std::unique_ptr<WallpaperBackend> makeWallpaperBackend(Desktop desktop,
                                                       std::shared_ptr<CommandRunner> runner);

// The wallpaper bitmap: $XDG_DATA_HOME/olmo/Olmo.bmp, with ~/.local/share when
// XDG_DATA_HOME is unset, empty or not an absolute path.
QString wallpaperFilePath();

}  // namespace olmo
