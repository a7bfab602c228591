#pragma once
// The action table: every command of a window is one QAction, made once with its caption
// (access key included), short-cut, icon, hint and handler. Menu bars, pop-up menus and tool
// bars are filled from the same actions, so a caption or a short-cut lives in one place and
// a command's enabled state shows the same everywhere.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <initializer_list>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace olmo {

struct ActionEntry {
    const char* name;               // the action's objectName
    QString caption;                // with its access key ("開く(&O)...")
    std::function<void()> handler;  // none for an item that only opens a submenu
    QKeySequence shortcut = {};
    const char* icon = nullptr;  // an icon of the resources (":/icons/NAME.svg")
    QString hint = {};           // the tool button's tip
};

class ActionTable : public QObject {
    Q_OBJECT
public:
    // Actions belong to window; their short-cuts act while that window is active.
    explicit ActionTable(QWidget* window);

    QAction* add(const ActionEntry& entry);
    // The action named name; throws std::out_of_range for an unknown name.
    QAction* action(const char* name) const;

    // Adds the named actions to menu in order; nullptr adds a separator.
    void fill(QMenu* menu, std::initializer_list<const char*> names) const;
    // A flat tool button for the named action (its icon and hint), named objectName.
    QToolButton* toolButton(const char* name, const char* objectName, QWidget* parent) const;

private:
    QWidget* m_window;
    QList<QAction*> m_actions;
};

}  // namespace olmo
