#pragma once
// The files of one folder that match a mask such as "*.jpg;*.jpeg", as the program's lists
// show them: full paths, hidden files included, no folders, one entry per file even when
// several patterns match, patterns matched without regard to case, sorted without regard to
// case by the user's locale collation.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

namespace olmo {

// Wildcard match ("*" any run, "?" one character) of name against pattern. Both must already
// be in the same case (the callers lower-case them).
bool wildcardMatch(QStringView name, QStringView pattern);

// The files (not directories; hidden files included) of folder matching any of the
// ";"-separated patterns, case-insensitively, as folder + name, each file once, sorted
// case-insensitively in the user's locale order. folder must end with "/". A missing or
// unreadable folder gives an empty list.
QStringList collectMatchingFiles(const QString& folder, const QString& mask);

// Sorts paths case-insensitively in the user's locale order; paths that compare equal that
// way are ordered by their exact text so that the result does not depend on the input order.
void sortPathsForDisplay(QStringList& paths);
// The positions of texts in that order.
std::vector<qsizetype> displayOrder(const QStringList& texts);

namespace files {

// collectMatchingFiles for a folder given with or without its trailing "/".
QStringList listMatchingFiles(const QString& folder, const QString& mask);

}  // namespace files

}  // namespace olmo
