/*
 * Keeps a short list of recent folders, newest first, and shows it as numbered actions in a Qt
 * menu, storing it in the settings file between runs. Activating a THistoryMenu loads the list and
 * builds the actions; every later change rebuilds them, and each build first removes the actions
 * it added before. Where the actions go is decided when the target action is set, from whether it
 * sits in a menu bar, is a separator in a menu, or neither. The list is saved on deactivation, on
 * destruction of an active component and when the target action is destroyed. Clicking an entry
 * strips its number prefix to get the folder back, emits HistorySelected and moves that folder to
 * the top.
 */
#include "app/HistMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <algorithm>
#include <stdexcept>

#include "platform/ErrorHandler.h"
#include "settings/SettingsFile.h"

namespace olmo {

namespace {

// A Count beyond this is a damaged file: loading stops there rather than read keys forever.
constexpr int kMostStoredKeys = 1000;

// A missing H key reads as this text, which is not empty, so it enters the list like a folder.
const QString kMissingEntry = QStringLiteral("History List");

// The first menu the action was added to, or null when no menu holds it.
QMenu* menuHolding(const QAction* action) {
    for (QObject* o : action->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o)) return menu;
    return nullptr;
}

bool inMenuBar(const QAction* action) {
    const QList<QObject*> holders = action->associatedObjects();
    return std::any_of(holders.begin(), holders.end(),
                       [](QObject* o) { return qobject_cast<QMenuBar*>(o) != nullptr; });
}

// For example 7 gives 1 and 10 gives 2; anything below 10, negatives included, gives 1.
int decimalDigits(int value) {
    int digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// THistoryList

int THistoryList::Add(const QString& text) {
    // The text always ends at index 0, so 0 is returned unconditionally.
    MoveToTop(text);
    return 0;
}

void THistoryList::MoveToTop(const QString& text) {
    // Folder names are compared exactly: on Linux /x/Photos and /x/photos are two folders.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items[i] == text) {
            // An existing entry only moves, so the size stays the same and nothing has to be
            // dropped.
            m_items.move(i, 0);
            return;
        }
    }
    // A new entry can push the oldest out: with 8 of 8 held, the prepend makes 9 and the last is
    // removed.
    m_items.prepend(text);
    while (m_items.size() > m_maxSize) m_items.removeLast();
}

// ---------------------------------------------------------------------------------------
// THistoryMenu

THistoryMenu::THistoryMenu(QObject* parent) : QObject(parent) {}

THistoryMenu::~THistoryMenu() {
    if (m_active) runGuarded([this] { save(); });
    removeEntries();
    // An own submenu with a parent widget is left to that widget; a parentless one is detached
    // from the target first, so the target holds no dangling menu, and then deleted.
    if (m_ownSubmenu && !m_ownSubmenu->parent()) {
        if (m_target) m_target->setMenu(static_cast<QMenu*>(nullptr));
        delete m_ownSubmenu;
    }
}

void THistoryMenu::SetActive(bool value) {
    if (value == m_active) return;
    if (value) {
        // The list is loaded before the target is checked, so a throw leaves it loaded but the
        // component inactive.
        load();
        if (!m_target) throw std::runtime_error("ターゲットが指定されていません");
        m_active = true;
        build();
    } else {
        // The flag drops first, so a save that throws still leaves the component inactive, and the
        // guard's destructor removes the entries whether save returns or throws.
        m_active = false;
        // The entries go even when the list cannot be saved.
        struct Remove {
            THistoryMenu* self;
            ~Remove() { self->removeEntries(); }
        } remove{this};
        save();
    }
}

void THistoryMenu::SetHistoryNum(int value) {
    if (value == m_historyNum) return;
    // The early return compares with the unclamped value: asking for 20 twice stores 8 and
    // rebuilds both times.
    m_historyNum = std::min(m_list.MaxSize(), value);
    if (m_active) build();
}

void THistoryMenu::SetTargetMenuItem(QAction* item) {
    if (item == m_target) return;
    // Dropping the target deactivates first, so the list is saved while the old entries still
    // exist to remove.
    if (!item && m_active) SetActive(false);
    removeEntries();
    if (m_target) disconnect(m_target, &QObject::destroyed, this, nullptr);
    m_target = item;
    if (!item) return;
    connect(item, &QObject::destroyed, this, &THistoryMenu::targetDestroyed);
    // A menu bar wins over a separator; a separator that no menu holds falls through to Submenu.
    if (inMenuBar(item))
        m_mode = TopLevel;
    else if ((item->isSeparator() || item->text() == QStringLiteral("-")) && menuHolding(item))
        m_mode = AfterSeparator;
    else
        m_mode = Submenu;
    if (m_active) build();
}

void THistoryMenu::targetDestroyed() {
    // The menu system is going away (the owner's window closes): keep the list.
    m_target = nullptr;
    if (m_active) {
        m_active = false;
        runGuarded([this] { save(); });
    }
    removeEntries();
}

void THistoryMenu::AddHistory(const QString& folder) {
    if (folder.isEmpty()) return;
    m_list.MoveToTop(folder);
    if (m_active) build();
}

void THistoryMenu::load() {
    m_list.Clear();
    const SettingsFile ini;
    m_keyName = ini.path();
    // Count is capped at 1000, and a zero or negative Count reads no keys at all.
    const int count =
        std::min(ini.ReadInteger(SectionName, QStringLiteral("Count"), 0), kMostStoredKeys);
    // Oldest first, so that H0 ends on top and only the newest survive.
    for (int i = count - 1; i >= 0; --i) {
        const QString folder =
            ini.ReadString(SectionName, QStringLiteral("H%1").arg(i), kMissingEntry);
        // Empty stored values are skipped.
        if (!folder.isEmpty()) m_list.MoveToTop(folder);
    }
}

void THistoryMenu::save() {
    SettingsFile ini;
    m_keyName = ini.path();
    // One rewrite of the file for the whole list.
    SettingsFile::Batch batch(ini);
    // Keys beyond the new count stay in the file; Count says how many are read.
    ini.WriteInteger(SectionName, QStringLiteral("Count"), m_list.Count());
    // Keys H0 up to H<Count−1> are written in list order, newest first, matching what load reads
    // back.
    for (int i = 0; i < m_list.Count(); ++i)
        ini.WriteString(SectionName, QStringLiteral("H%1").arg(i), m_list[i]);
    batch.commit();
}

QMenu* THistoryMenu::targetSubmenu() {
    // A submenu the target already has is used as it is.
    if (QMenu* menu = m_target->menu()) return menu;
    if (!m_ownSubmenu) {
        // Owned by the widget the target sits in, when there is one.
        QWidget* holder = nullptr;
        // The first widget holding the target becomes the new menu's parent; with none it stays
        // parentless and the destructor deletes it.
        for (QObject* o : m_target->associatedObjects())
            if ((holder = qobject_cast<QWidget*>(o))) break;
        m_ownSubmenu = new QMenu(holder);
        m_target->setMenu(m_ownSubmenu.data());
    }
    return m_ownSubmenu;
}

void THistoryMenu::removeEntries() {
    // The list is emptied before the loop, so a call made meanwhile finds nothing left to remove.
    const QList<QAction*> items = std::exchange(m_added, {});
    for (QAction* item : items) {
        for (QObject* holder : item->associatedObjects())
            if (auto* widget = qobject_cast<QWidget*>(holder)) widget->removeAction(item);
        // The entry may be the one whose click is running now.
        item->deleteLater();
    }
}

void THistoryMenu::build() {
    removeEntries();
    // Nothing is shown without a target, with a limit below 1, or with an empty list.
    if (!m_target || m_historyNum < 1 || m_list.Count() == 0) return;
    // The last index shown: 5 folders with a limit of 8 gives 4.
    const int last = std::min(m_list.Count(), m_historyNum) - 1;

    QMenu* menu = nullptr;
    QAction* before = nullptr;  // insert before this one; null appends
    if (m_mode == AfterSeparator) {
        menu = menuHolding(m_target);
        if (!menu) return;
        const QList<QAction*> actions = menu->actions();
        const qsizetype at = actions.indexOf(m_target.data());
        // New entries go before the action after the target; a target in last place leaves before
        // null, so they are appended.
        if (at >= 0 && at + 1 < actions.size()) before = actions[at + 1];
    } else {
        menu = targetSubmenu();
    }

    // AfterSeparator always gets a separator, TopLevel only when its submenu already has actions,
    // and Submenu never.
    if (m_mode == AfterSeparator || (m_mode == TopLevel && !menu->actions().isEmpty())) {
        auto* separator = new QAction(this);
        separator->setSeparator(true);
        separator->setText(QStringLiteral("-"));
        menu->insertAction(before, separator);
        m_added.append(separator);
    }

    // Digits of the last index plus two for "&" and the space: last 7 gives 3, the length of "&0
    // ".
    m_prefixWidth = decimalDigits(last) + 2;
    for (int i = 0; i <= last; ++i) {
        // rightJustified pads on the left, so every prefix is exactly the stored width, which
        // itemClick strips.
        const QString prefix = QStringLiteral("&%1 ").arg(i).rightJustified(m_prefixWidth);
        auto* item = new QAction(prefix + m_list[i], this);
        item->setObjectName(QStringLiteral("History%1").arg(i));
        item->setToolTip(QStringLiteral(" | "));
        connect(item, &QAction::triggered, this, guarded([this, item] { itemClick(item); }));
        menu->insertAction(before, item);
        m_added.append(item);
    }
}

void THistoryMenu::itemClick(QAction* item) {
    // With no receiver connected the click does nothing, not even moving the folder to the top.
    if (!isSignalConnected(QMetaMethod::fromSignal(&THistoryMenu::HistorySelected))) return;
    // Cutting the prefix width that build stored recovers the folder text.
    const QString folder = item->text().mid(m_prefixWidth);
    emit HistorySelected(folder);
    AddHistory(folder);
}

}  // namespace olmo
