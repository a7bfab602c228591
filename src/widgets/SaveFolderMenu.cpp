/*
 * Fills a folder submenu from the settings file and stores the chosen entry back into it. Empty
 * slots get no entry.
 */
#include "widgets/SaveFolderMenu.h"

#include <QAction>
#include <QMenu>

#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace olmo {

void fillSaveFolderMenu(QMenu* menu, QActionGroup::ExclusionPolicy policy,
                        const std::function<void(QAction*)>& chosen) {
    const SettingsFile ini;
    const int index = read(ini, keys::SaveFolderIndex);
    // SaveFolderIndex is zero-based and slots are one-based: an Index of 2 checks slot 3. An index
    // out of range checks nothing.
    const int checkedSlot = (index >= 0 && index < keys::kSaveFolderCount) ? index + 1 : 0;
    menu->clear();
    // The radio group of the previous opening goes with its items.
    qDeleteAll(menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly));
    auto* group = new QActionGroup(menu);
    group->setExclusionPolicy(policy);
    for (int n = 1; n <= keys::kSaveFolderCount; ++n) {
        const QString path = read(ini, keys::SaveFolderPaths[n - 1]);
        if (path.isEmpty()) continue;
        QAction* item = menu->addAction(path);
        item->setCheckable(true);
        item->setActionGroup(group);
        item->setChecked(n == checkedSlot);
        // The item is captured so that chosen receives the exact action that fired.
        QObject::connect(item, &QAction::triggered, menu, [chosen, item] { chosen(item); });
    }
}

QString storeSaveFolderChoice(QMenu* menu, QAction* entry) {
    const int position = static_cast<int>(menu->actions().indexOf(entry));
    if (position < 0) return QString();
    SettingsFile ini;
    // The batch groups the two writes, and commit stores them together.
    SettingsFile::Batch batch(ini);
    write(ini, keys::SaveFolderIndex, position);
    write(ini, keys::SaveFolderPath, entry->text());
    batch.commit();
    return entry->text();
}

}  // namespace olmo
