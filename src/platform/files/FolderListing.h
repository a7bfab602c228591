#pragma once
// The files of one folder that match a mask such as "*.jpg;*.jpeg", as the program's lists
// show them: full paths, hidden files included, no folders, one entry per file even when
// several patterns match, patterns matched without regard to case, sorted without regard to
// case by the user's locale collation.

#include <QString>
#include <QStringList>

namespace olmo::files {

QStringList listMatchingFiles(const QString& folder, const QString& mask);

// Sorts full paths the way listMatchingFiles does.
void sortAsListed(QStringList& paths);

}  // namespace olmo::files
