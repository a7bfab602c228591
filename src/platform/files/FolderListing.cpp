#include "platform/files/FolderListing.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace olmo::files {

QStringList listMatchingFiles(const QString& folder, const QString& mask) {
    QStringList patterns;
    for (const QString& p : mask.split(u';', Qt::SkipEmptyParts)) patterns << p.trimmed();
    QDir dir(folder);
    // QDir matches every name filter once per entry, so two patterns matching one file still
    // give one entry.
    const QStringList names =
        dir.entryList(patterns, QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths << dir.absoluteFilePath(name);
    sortAsListed(paths);
    return paths;
}

void sortAsListed(QStringList& paths) {
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    std::stable_sort(paths.begin(), paths.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
}

}  // namespace olmo::files
