/*
 * Fills and orders TFileList, where each name owns one TFileRecord, from a folder read with POSIX
 * calls. ListFiles splits the pattern text with SplitString and reads the folder once with
 * opendir, readdir and fstatat. For each pattern in turn it appends every matching entry with a
 * record built by makeRecord. makeRecord turns stat data into attribute bits, millisecond times, a
 * split size and a local time packed by packFileTime. Sort later regroups the list with
 * directories first and orders each group by displayOrder.
 */
#include "platform/files/FileList.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QFile>
#include <algorithm>
#include <ctime>

#include "platform/files/FolderListing.h"

namespace olmo {

// Example: 2024-03-15 13:45:30 gives date 44<<9 | 3<<5 | 15 = 22639 and time 13<<11 | 45<<5 | 15 =
// 28079; odd seconds round down because only seconds/2 is stored. Years past 2107 would not fit
// the 7 bits and also give 0.
std::uint32_t packFileTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980 || year > 1980 + 127) return 0;
    const std::uint32_t date =
        (std::uint32_t(year - 1980) << 9) | (std::uint32_t(month) << 5) | std::uint32_t(day);
    const std::uint32_t time =
        (std::uint32_t(hour) << 11) | (std::uint32_t(minute) << 5) | std::uint32_t(second / 2);
    return (date << 16) | time;
}

int TFileList::AddObject(const QString& name, std::unique_ptr<TFileRecord> record) {
    m_items.emplace_back(name, std::move(record));
    // The index of the new item; the same name can be added many times.
    return Count() - 1;
}

void TFileList::Clear() {
    m_items.clear();
}

void TFileList::Sort() {
    if (m_items.empty()) return;
    using Item = std::pair<QString, std::unique_ptr<TFileRecord>>;
    std::vector<Item> dirs, others;
    // A null record counts as a non-directory.
    for (Item& item : m_items)
        (item.second && item.second->isDirectory() ? dirs : others).push_back(std::move(item));
    m_items.clear();
    // Each group by name in the list widget's order; equal names keep a fixed order.
    auto sortGroup = [](std::vector<Item>& group) {
        QStringList names;
        names.reserve(static_cast<qsizetype>(group.size()));
        for (const Item& item : group) names.push_back(item.first);
        std::vector<Item> sorted;
        sorted.reserve(group.size());
        // displayOrder returns a permutation of 0..n-1, so every item is moved exactly once into
        // sorted.
        for (qsizetype i : displayOrder(names))
            sorted.push_back(std::move(group[static_cast<std::size_t>(i)]));
        group = std::move(sorted);
    };
    sortGroup(dirs);
    sortGroup(others);
    for (Item& item : dirs) m_items.push_back(std::move(item));
    for (Item& item : others) m_items.push_back(std::move(item));
}

namespace {

std::int64_t toMillis(const timespec& t) {
    // Nanoseconds are truncated: tv_sec 2 with tv_nsec 999999999 gives 2999.
    return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000;
}

std::unique_ptr<TFileRecord> makeRecord(const QString& name, const struct stat& st) {
    auto record = std::make_unique<TFileRecord>();
    std::uint32_t attr = 0;
    // Every entry gets exactly one of faDirectory or faArchive.
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else
        attr |= faArchive;
    if (name.startsWith(u'.')) attr |= faHidden;
    // Read-only only when no write bit is set for user, group or other.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    record->FindData.dwFileAttributes = attr;
    // st_ctim is the status-change time; it is what fills the creation field.
    record->FindData.ftCreationTime = toMillis(st.st_ctim);
    record->FindData.ftLastAccessTime = toMillis(st.st_atim);
    record->FindData.ftLastWriteTime = toMillis(st.st_mtim);
    record->FindData.nFileSizeHigh = static_cast<std::uint32_t>(size >> 32);
    record->FindData.nFileSizeLow = static_cast<std::uint32_t>(size);
    record->FindData.cFileName = name;
    record->Attr = attr;
    // The low 32 bits read as signed: a 3 GiB file has low word 3221225472, which gives Size
    // -1073741824.
    record->Size = static_cast<std::int32_t>(record->FindData.nFileSizeLow);
    record->Name = name;
    std::tm local{};
    const time_t seconds = st.st_mtim.tv_sec;
    // When localtime_r fails, Time stays 0.
    if (localtime_r(&seconds, &local))
        record->Time = packFileTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec);
    return record;
}

}  // namespace

void ListFiles(const QString& folder, const QString& patterns, TFileList& list) {
    // A relative folder gets no separator; opendir accepts it as given.
    const QString dirPath = AddFolderSeparator(folder);
    QStringList pieces;
    // Patterns are lower-cased here and names at the e.lower assignment, so matching ignores case.
    // An empty pattern text gives one empty piece, which matches no name.
    SplitString(patterns.toLower(), QStringLiteral(";"), pieces);

    // Read the folder once; each pattern then runs over the same entries in their order.
    struct Entry {
        QString name;
        QString lower;
        struct stat st;
    };
    std::vector<Entry> entries;
    DIR* dir = opendir(QFile::encodeName(dirPath).constData());
    if (!dir) return;
    const int fd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        // Skips "." and ".." only; other dot names are kept and marked hidden by makeRecord.
        if (raw[0] == '.' && (raw[1] == 0 || (raw[1] == '.' && raw[2] == 0))) continue;
        Entry e;
        // Follows links first; a dangling link falls back to lstat, so it is still listed with the
        // link's own data.
        if (fstatat(fd, raw, &e.st, 0) != 0 && fstatat(fd, raw, &e.st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;  // vanished while we read the folder
        e.name = QFile::decodeName(raw);
        e.lower = e.name.toLower();
        entries.push_back(std::move(e));
    }
    closedir(dir);

    // Patterns are the outer loop, so "*.jpg;*" lists a.jpg twice, once per pattern.
    for (const QString& pattern : pieces) {
        for (const Entry& e : entries) {
            if (wildcardMatch(e.lower, pattern)) list.AddObject(e.name, makeRecord(e.name, e.st));
        }
    }
}

// Appends to list without clearing it; "a;;b" gives "a", "" and "b".
void SplitString(const QString& text, const QString& separator, QStringList& list) {
    if (separator.isEmpty()) {
        list.push_back(text);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            list.push_back(text.mid(from));
            return;
        }
        list.push_back(text.mid(from, at - from));
        // Skips the whole separator, so separators longer than one character work as well.
        from = at + separator.size();
    }
}

QString AddFolderSeparator(const QString& folder) {
    if (folder.startsWith(u'/') && !folder.endsWith(u'/')) return folder + u'/';
    return folder;
}

}  // namespace olmo
