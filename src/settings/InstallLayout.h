#pragma once
// Where the program finds its own files. A program started from an install tree has its
// executable in <prefix>/bin and its data in <prefix>/share/olmo (the manual); it keeps its
// settings in the user's configuration folder, whoever may write to <prefix>/bin. A
// program started from a build tree or a copied folder has no such data folder and keeps
// its settings and its manual beside the executable.

#include <QString>

namespace olmo {

// The program's data folder of an install tree, from the executable's folder (the relative
// path between the installed bin and data folders); empty when the executable is not in an
// install tree.
QString installedDataDir(const QString& executable);

inline bool isInstalledProgram(const QString& executable) {
    return !installedDataDir(executable).isEmpty();
}

// $XDG_CONFIG_HOME/olmo/olmo.ini, or ~/.config/olmo/olmo.ini when that variable is unset,
// empty or not an absolute path.
QString userSettingsPath();

// The HTML manual: olmo.html in the data folder of an installed program, else the
// executable's path with its last extension replaced by ".html". The file may not exist.
QString manualPathFor(const QString& executable);

}  // namespace olmo
