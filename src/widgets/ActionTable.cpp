/*
 * Builds each command of a window as one QAction parented to the window and added to it, and keeps
 * every action in a list in the order added. Menus and tool buttons find an action there by its
 * object name, so add must run for a name before fill, toolButton or action asks for it; an
 * unknown name throws std::out_of_range. The table is itself a child of the window.
 */
#include "widgets/ActionTable.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QToolButton>
#include <stdexcept>

#include "platform/ErrorHandler.h"

namespace olmo {

// Being the window's child, the table and its connections go when the window is destroyed.
ActionTable::ActionTable(QWidget* window) : QObject(window), m_window(window) {}

QAction* ActionTable::add(const ActionEntry& entry) {
    auto* action = new QAction(entry.caption, m_window);
    action->setObjectName(QString::fromLatin1(entry.name));
    if (!entry.shortcut.isEmpty()) {
        action->setShortcut(entry.shortcut);
        // Short-cuts act only while the window itself is the active window.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // Pop-up menus list commands without their short-cuts; menus show no icons.
    action->setShortcutVisibleInContextMenu(false);
    if (entry.icon) {
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(entry.icon))));
        action->setIconVisibleInMenu(false);
    }
    if (!entry.hint.isEmpty()) action->setToolTip(entry.hint);
    // An entry without a handler (a submenu holder) gets no connection; the connection's receiver
    // is the table, so it ends with the table.
    if (entry.handler) connect(action, &QAction::triggered, this, guarded(entry.handler));
    // Short-cuts reach the window's actions wherever they are shown.
    m_window->addAction(action);
    m_actions.push_back(action);
    return action;
}

// A linear search by object name: with two actions of the same name, the first added is returned.
QAction* ActionTable::action(const char* name) const {
    const QString wanted = QString::fromLatin1(name);
    for (QAction* a : m_actions)
        if (a->objectName() == wanted) return a;
    throw std::out_of_range(std::string("no action ") + name);
}

void ActionTable::fill(QMenu* menu, std::initializer_list<const char*> names) const {
    for (const char* name : names) {
        if (name)
            menu->addAction(action(name));
        else
            menu->addSeparator();
    }
}

QToolButton* ActionTable::toolButton(const char* name, const char* objectName,
                                     QWidget* parent) const {
    auto* button = new QToolButton(parent);
    button->setDefaultAction(action(name));
    button->setObjectName(QString::fromLatin1(objectName));
    button->setAutoRaise(true);
    // A fixed 23 × 22 button around a 16 × 16 icon; NoFocus leaves keyboard focus where it was
    // when the button is clicked.
    button->setFixedSize(23, 22);
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace olmo
