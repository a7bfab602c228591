#include "platform/files/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <algorithm>

namespace olmo {

bool wildcardMatch(QStringView name, QStringView pattern) {
    // Iterative matcher: remembers the last "*" and retries from one character further on a
    // mismatch, which is linear enough for file names and never recurses.
    qsizetype n = 0, p = 0;
    qsizetype starP = -1, starN = 0;
    const qsizetype nn = name.size(), pn = pattern.size();
    while (n < nn) {
        if (p < pn && (pattern[p] == u'?' || pattern[p] == name[n]) && pattern[p] != u'*') {
            ++n;
            ++p;
        } else if (p < pn && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pn && pattern[p] == u'*') ++p;
    return p == pn;
}

std::vector<qsizetype> displayOrder(const QStringList& texts) {
    std::vector<qsizetype> order(static_cast<std::size_t>(texts.size()));
    for (qsizetype i = 0; i < texts.size(); ++i) order[static_cast<std::size_t>(i)] = i;
    // Ties (texts equal without regard to case) go by exact text, then by position.
    auto tieBreak = [&texts](qsizetype a, qsizetype b) {
        if (const int c = texts[a].compare(texts[b]); c != 0) return c < 0;
        return a < b;
    };
    const QLocale locale;
    if (locale.language() == QLocale::C) {
        // Qt's collator ignores the case setting in its sort keys for the C locale.
        std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            if (const int c = texts[a].compare(texts[b], Qt::CaseInsensitive); c != 0) return c < 0;
            return tieBreak(a, b);
        });
        return order;
    }
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(false);
    // Sort keys once per entry: comparing keys is much cheaper than collating pairs.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(order.size());
    for (const QString& t : texts) keys.push_back(collator.sortKey(t));
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        if (const int c =
                keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]);
            c != 0)
            return c < 0;
        return tieBreak(a, b);
    });
    return order;
}

void sortPathsForDisplay(QStringList& paths) {
    const std::vector<qsizetype> order = displayOrder(paths);
    QStringList sorted;
    sorted.reserve(paths.size());
    for (qsizetype i : order) sorted.push_back(std::move(paths[i]));
    paths = std::move(sorted);
}

namespace {

// Whether the entry is a directory (following symbolic links; a dangling link is neither
// a directory nor a file and is skipped).
enum class Kind { File, Directory, Missing };

Kind entryKind(int dirFd, const dirent* entry) {
    switch (entry->d_type) {
        case DT_REG:
            return Kind::File;
        case DT_DIR:
            return Kind::Directory;
        case DT_LNK:
        case DT_UNKNOWN: {
            struct stat st;
            if (fstatat(dirFd, entry->d_name, &st, 0) != 0) return Kind::Missing;
            return S_ISDIR(st.st_mode) ? Kind::Directory : Kind::File;
        }
        default:
            return Kind::File;  // devices, pipes, sockets: listed like files
    }
}

}  // namespace

QStringList collectMatchingFiles(const QString& folder, const QString& mask) {
    const QStringList patterns = mask.toLower().split(u';');
    QStringList names;
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) return names;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
        const QString name = QFile::decodeName(raw);
        const QString lower = name.toLower();
        bool matched = false;
        for (const QString& pattern : patterns) {
            if (wildcardMatch(lower, pattern)) {
                matched = true;
                break;
            }
        }
        // Each directory entry is looked at once, so a file two patterns match is taken once.
        if (matched && entryKind(fd, entry) == Kind::File) names.push_back(name);
    }
    closedir(dir);
    // Every path shares the folder, so sorting the names sorts the paths.
    sortPathsForDisplay(names);
    for (QString& name : names) name.prepend(folder);
    return names;
}

namespace files {

QStringList listMatchingFiles(const QString& folder, const QString& mask) {
    return collectMatchingFiles(folder.endsWith(u'/') ? folder : folder + u'/', mask);
}

}  // namespace files

}  // namespace olmo
