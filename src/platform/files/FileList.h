#pragma once
// The in-memory file list: names found in a folder by a set of wildcard patterns, each with a
// copy of its directory entry. The catalogue builds its pictures from it.
//
// Paths use "/" as the separator; a folder "with a trailing separator" ends in "/".

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace olmo {

// Attribute bits of a directory entry.
inline constexpr std::uint32_t faReadOnly = 0x01;
inline constexpr std::uint32_t faHidden = 0x02;
inline constexpr std::uint32_t faDirectory = 0x10;
inline constexpr std::uint32_t faArchive = 0x20;

// The full record of one directory entry as the directory search reports it. Times are
// milliseconds since the Unix epoch (UTC); 0 when unknown.
struct TFindData {
    std::uint32_t dwFileAttributes = 0;
    std::int64_t ftCreationTime = 0;
    std::int64_t ftLastAccessTime = 0;
    std::int64_t ftLastWriteTime = 0;
    std::uint32_t nFileSizeHigh = 0;
    std::uint32_t nFileSizeLow = 0;
    QString cFileName;
    QString cAlternateFileName;  // no short names on this platform: always empty
};

// One directory entry found by ListFiles.
struct TFileRecord {
    // Last-write time, packed (date in the high 16 bits: year-1980 in 7 bits, month 4, day 5;
    // time in the low 16 bits: hour 5, minute 6, seconds/2 5), local time. 0 before 1980.
    std::uint32_t Time = 0;
    // Size in bytes, low 32 bits (negative for sizes from 2 GiB on; fullSize() has them all).
    std::int32_t Size = 0;
    std::uint32_t Attr = 0;
    QString Name;
    std::uint32_t ExcludeAttr = 0;
    std::uint32_t FindHandle = 0;
    TFindData FindData;

    std::int64_t fullSize() const {
        return (std::int64_t{FindData.nFileSizeHigh} << 32) | FindData.nFileSizeLow;
    }
    bool isDirectory() const { return (Attr & faDirectory) != 0; }
};

// Packs a local date and time the way TFileRecord::Time holds it (0 before 1980).
std::uint32_t packFileTime(int year, int month, int day, int hour, int minute, int second);

// Names with their records, in insertion order; duplicates allowed. The list owns the records.
class TFileList {
public:
    TFileList() = default;
    TFileList(const TFileList&) = delete;
    TFileList& operator=(const TFileList&) = delete;
    ~TFileList() { Clear(); }

    int Count() const { return static_cast<int>(m_items.size()); }
    const QString& Strings(int index) const { return m_items.at(index).first; }
    TFileRecord* Objects(int index) const { return m_items.at(index).second.get(); }
    int AddObject(const QString& name, std::unique_ptr<TFileRecord> record);
    // Frees every record and empties the list.
    void Clear();
    // Directories first, then the other entries; each group by name, case-insensitively in
    // the user's locale order.
    void Sort();

private:
    std::vector<std::pair<QString, std::unique_ptr<TFileRecord>>> m_items;
};

// Appends one entry per match of each ";"-separated pattern in folder, in pattern order and,
// within a pattern, in the order the file system returns the names. Directories are kept and
// a name two patterns match is appended twice. A missing or unreadable folder adds nothing.
void ListFiles(const QString& folder, const QString& patterns, TFileList& list);

// Splits text at every occurrence of separator and appends the pieces: "a;b" gives a and b,
// "a;" gives a and an empty piece, an empty text one empty piece.
void SplitString(const QString& text, const QString& separator, QStringList& list);

// The folder with a trailing "/" when it is an absolute path that lacks one; any other text
// (a relative folder, an empty text) unchanged.
QString AddFolderSeparator(const QString& folder);

}  // namespace olmo
