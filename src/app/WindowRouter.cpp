#include "app/WindowRouter.h"

namespace olmo {

WindowRouter::WindowRouter(QWidget* owner, BrowseSession& session, Options& options)
    : QObject(owner), m_owner(owner), m_session(session), m_options(options) {}

// The single windows close with the main window.
WindowRouter::~WindowRouter() {
    for (auto& [kind, window] : m_singles) delete window.data();
}

void WindowRouter::registerWindow(Window window, Factory factory) {
    m_factories[window] = std::move(factory);
}

QWidget* WindowRouter::openSingle(Window window) const {
    const auto it = m_singles.find(window);
    return it == m_singles.end() ? nullptr : it->second.data();
}

QWidget* WindowRouter::open(Window window, const Prepare& prepare) {
    if (QWidget* open = openSingle(window)) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    const auto factory = m_factories.find(window);
    // Every window of the program registers itself when the main window is made.
    Q_ASSERT(factory != m_factories.end());
    if (factory == m_factories.end()) return nullptr;
    QWidget* made = factory->second(m_owner, m_session, m_options);
    if (!made) return nullptr;
    // A closed window goes, and a single one is then forgotten (the pointer clears itself).
    made->setAttribute(Qt::WA_DeleteOnClose);
    if (isSingle(window)) m_singles[window] = made;
    if (prepare) prepare(made);
    made->show();
    return made;
}

}  // namespace olmo
