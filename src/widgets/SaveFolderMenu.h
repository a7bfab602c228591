#pragma once
// The "フォルダリスト(&L)" submenu of the main window and the catalogue: one radio entry per
// registered destination folder (SaveFolder/Path1 ... Path20, empty slots skipped), the entry
// of SaveFolder/Index checked.

#include <QActionGroup>
#include <QString>
#include <functional>

class QAction;
class QMenu;

namespace olmo {

// Empties menu and fills it from the settings file. chosen runs when an entry is triggered.
// policy: Exclusive keeps one entry checked; ExclusiveOptional lets a click on the checked
// entry remove its mark.
void fillSaveFolderMenu(QMenu* menu, QActionGroup::ExclusionPolicy policy,
                        const std::function<void(QAction*)>& chosen);

// Stores the choice of entry (its position in menu and its folder) as the current
// destination: SaveFolder/Index and SaveFolder/Path. Returns the folder, empty when entry is
// not in menu.
QString storeSaveFolderChoice(QMenu* menu, QAction* entry);

}  // namespace olmo
