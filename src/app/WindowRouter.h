#pragma once
// WindowRouter: how the main window reaches the other windows. It owns the single editor
// and slideshow windows (made when none is open, raised when one is, forgotten when it
// closes) and makes the per-request windows and dialogs. A command of the main window that
// opens another window is one call here. A window family registers its factory with the
// router.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

namespace olmo {

class BrowseSession;
class Options;

class WindowRouter : public QObject {
    Q_OBJECT
public:
    // The windows the main window opens.
    enum class Window {
        Editor,        // single: the picture editor
        Slideshow,     // single
        RealSize,      // per request: the picture at its real size
        FullScreen,    // single: the slideshow's window, showing one picture
        SlideOptions,  // per request, modal
        Options,       // per request, modal
        OtherSoft,     // per request, modal: the external program
        WallPaper,     // per request, modal
    };
    // Makes a window for the session and the options. A single or per-request window is
    // shown by the router; a modal dialog runs inside the factory and returns nullptr.
    using Factory = std::function<QWidget*(QWidget* owner, BrowseSession&, Options&)>;

    WindowRouter(QWidget* owner, BrowseSession& session, Options& options);
    ~WindowRouter() override;

    void registerWindow(Window window, Factory factory);
    bool isRegistered(Window window) const { return m_factories.count(window) != 0; }

    // Called on a newly made window before it is shown: hands it what it shows.
    using Prepare = std::function<void(QWidget*)>;

    // Opens window: a single one is made only when none is open, otherwise raised. Returns
    // the window shown (nullptr for a modal dialog, or when it is not available).
    QWidget* open(Window window, const Prepare& prepare = {});
    // The single window of that kind while it is open.
    QWidget* openSingle(Window window) const;

    static bool isSingle(Window window) {
        return window == Window::Editor || window == Window::Slideshow ||
               window == Window::FullScreen;
    }

private:
    QWidget* m_owner;
    BrowseSession& m_session;
    Options& m_options;
    std::map<Window, Factory> m_factories;
    std::map<Window, QPointer<QWidget>> m_singles;
};

}  // namespace olmo
