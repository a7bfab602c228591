#pragma once
// The recent-folder menu: THistoryList keeps the newest folders first, THistoryMenu shows
// them as numbered menu entries ("&0 folder" ... "&7 folder") and keeps them across runs in
// the History section of the settings file (Count, H0 ... H<Count-1>).
//
// The owner sets the target menu item, connects HistorySelected and activates it:
//
//   auto* history = new THistoryMenu(this);
//   history->SetTargetMenuItem(HistoryList->menuAction());
//   connect(history, &THistoryMenu::HistorySelected, this, ...);
//   history->SetActive(true);   // loads the list and builds the entries
//
// Deactivating, or destroying an active component, saves the list.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

namespace olmo {

// A bounded list of folder texts, newest first. Entries compare exactly (folder names differ
// by case here); an entry that is added again moves to the top.
class THistoryList {
public:
    static constexpr int kMaxSize = 8;

    explicit THistoryList(int maxSize = kMaxSize) : m_maxSize(maxSize) {}

    // Moves text to the top; returns its index, always 0.
    int Add(const QString& text);
    void MoveToTop(const QString& text);
    void Clear() { m_items.clear(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    int MaxSize() const { return m_maxSize; }
    const QString& operator[](int index) const { return m_items[index]; }
    const QStringList& Strings() const { return m_items; }

private:
    int m_maxSize;
    QStringList m_items;
};

class THistoryMenu : public QObject {
    Q_OBJECT
public:
    // Where the entries go, fixed when the target is set:
    //   TopLevel: the target sits in a menu bar; appended to its submenu, after a separator
    //             when the submenu already has items.
    //   AfterSeparator: the target is a separator in a menu; inserted right after it in that
    //             menu, after a separator placed there first.
    //   Submenu: otherwise; appended to the target's submenu without a separator.
    enum PlacementMode { Submenu = 0, TopLevel = 1, AfterSeparator = 2 };

    explicit THistoryMenu(QObject* parent = nullptr);
    ~THistoryMenu() override;

    bool Active() const { return m_active; }
    // true: loads the list from the settings file and builds the entries; throws
    // std::runtime_error ("ターゲットが指定されていません") when there is no target.
    // false: saves the list and removes the entries.
    void SetActive(bool value);

    int HistoryNum() const { return m_historyNum; }
    // Most entries shown; limited to the list's maximum.
    void SetHistoryNum(int value);

    QAction* TargetMenuItem() const { return m_target; }
    // Setting no target deactivates the component.
    void SetTargetMenuItem(QAction* item);
    PlacementMode placementMode() const { return m_mode; }

    QString SectionName = QStringLiteral("History");
    // The settings file the list was last loaded from or saved to.
    const QString& KeyName() const { return m_keyName; }

    // Puts a folder on top (an empty text is ignored) and rebuilds the entries.
    void AddHistory(const QString& folder);

    const THistoryList& List() const { return m_list; }
    // The menu items added now, separator included, in menu order.
    QList<QAction*> addedItems() const { return m_added; }

signals:
    // An entry was chosen; the folder then moves to the top.
    void HistorySelected(const QString& FileName);

private:
    void load();
    void save();
    void build();
    void removeEntries();
    void itemClick(QAction* item);
    void targetDestroyed();
    QMenu* targetSubmenu();

    THistoryList m_list;
    bool m_active = false;
    int m_historyNum = THistoryList::kMaxSize;
    QPointer<QAction> m_target;
    PlacementMode m_mode = Submenu;
    QList<QAction*> m_added;
    int m_prefixWidth = 0;
    QString m_keyName;
    QPointer<QMenu> m_ownSubmenu;  // made when the target had no submenu
};

}  // namespace olmo
