#pragma once
// The desktop's file operation for copy, move and delete, as the file commands use it:
// delete moves to the trash after a confirmation; copy and move ask before replacing each
// existing file (Yes / Yes to all / No / Cancel) and show a progress dialog with a cancel
// button for long runs. Nothing is replaced without a Yes and nothing deleted for good
// without the user's answer.

#include <QString>
#include <QStringList>

namespace olmo {

enum class FileOperation { Move = 1, Copy = 2, Delete = 3 };

// Returns -1 for an empty path list, 0 when every file was done, 1 otherwise (declined,
// cancelled, or a file that could not be done; the user was told about each failure).
int ShellFileOperation(const QStringList& paths, const QString& destination,
                       FileOperation operation);

}  // namespace olmo
