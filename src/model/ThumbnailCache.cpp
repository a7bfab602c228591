/*
 * Keeps one file per thumbnail in a folder, named by the SHA-1 of a text key built from the
 * picture's stat data and the rendering style. render looks an entry up by that key, decodes it
 * only if its checksum, key, cell size and rectangle all check out, and otherwise renders and
 * writes a fresh one through replaceFile. Every successful write adds to an atomic byte count, and
 * once it passes the bound trim deletes the oldest entries by modification time, which read
 * refreshes on each hit.
 */
#include "model/ThumbnailCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "io/ReadFile.h"
#include "io/ReplaceFile.h"

namespace olmo {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'O', 'L', 'M', 'O', 'T', 'H', 'M', '1'};
constexpr char kSuffix[] = ".thumb";
constexpr std::size_t kChecksumBytes = 20;  // SHA-1
// No cell we render comes near this; a larger file is no entry of ours.
constexpr std::uint64_t kMaxEntryBytes = 4u << 20;

// Returns the 20-byte digest that kChecksumBytes and the entry file names rely on.
QByteArray sha1(const char* data, std::size_t size) {
    return QCryptographicHash::hash(QByteArrayView(data, static_cast<qsizetype>(size)),
                                    QCryptographicHash::Sha1);
}

// Appends the value's bytes in host byte order, so entries are read back correctly only on a
// machine of the same byte order.
template <typename T>
void put(std::vector<std::uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Reads fields front to back; any read past the end marks the whole entry bad.
class Reader {
public:
    explicit Reader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
    template <typename T>
    T get() {
        T value{};
        if (const std::uint8_t* p = take(sizeof value)) std::memcpy(&value, p, sizeof value);
        return value;
    }
    // The size check is written as a subtraction so that a huge n, such as a bad stored key
    // length, cannot overflow m_pos + n; once one read fails every later one fails too and get
    // returns a zero value.
    const std::uint8_t* take(std::size_t n) {
        if (!m_ok || m_bytes.size() - m_pos < n) {
            m_ok = false;
            return nullptr;
        }
        const std::uint8_t* p = m_bytes.data() + m_pos;
        m_pos += n;
        return p;
    }
    bool ok() const { return m_ok; }
    std::size_t position() const { return m_pos; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

// Layout: the magic, a 32-bit key length, the key, six 32-bit integers (cell width and height,
// then the placed rectangle), one decoded byte, the pixel rows, and last a SHA-1 over everything
// before it.
std::vector<std::uint8_t> encodeEntry(const std::string& key, const Thumbnail& t) {
    std::vector<std::uint8_t> out;
    // Three bytes per pixel; only this many bytes are copied from each scan line, so any padding
    // at a line's end stays out of the file. A 96 x 72 cell gives rows of 288 bytes and 20736
    // bytes of pixels.
    const std::size_t row = static_cast<std::size_t>(t.cell.width()) * 3;
    out.reserve(64 + key.size() + row * static_cast<std::size_t>(t.cell.height()));
    out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
    put<std::uint32_t>(out, static_cast<std::uint32_t>(key.size()));
    out.insert(out.end(), key.begin(), key.end());
    for (const int v : {t.cell.width(), t.cell.height(), t.placed.left, t.placed.top,
                        t.placed.right, t.placed.bottom})
        put<std::int32_t>(out, v);
    put<std::uint8_t>(out, t.decoded ? 1 : 0);
    for (int y = 0; y < t.cell.height(); ++y)
        out.insert(out.end(), t.cell.scanLine(y), t.cell.scanLine(y) + row);
    const QByteArray sum = sha1(reinterpret_cast<const char*>(out.data()), out.size());
    out.insert(out.end(), sum.begin(), sum.end());
    return out;
}

std::optional<Thumbnail> decodeEntry(const std::vector<std::uint8_t>& bytes, const std::string& key,
                                     PixelSize cell) {
    // The checksum is tested before any field is parsed, so a damaged or truncated file is
    // rejected without trusting its lengths.
    if (bytes.size() < sizeof kMagic + kChecksumBytes) return std::nullopt;
    const std::size_t body = bytes.size() - kChecksumBytes;
    const QByteArray sum = sha1(reinterpret_cast<const char*>(bytes.data()), body);
    if (std::memcmp(sum.constData(), bytes.data() + body, kChecksumBytes) != 0) return std::nullopt;

    Reader r(bytes);
    const std::uint8_t* magic = r.take(sizeof kMagic);
    if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return std::nullopt;
    const auto keySize = r.get<std::uint32_t>();
    const std::uint8_t* storedKey = r.take(keySize);
    // The stored key must match byte for byte, which rejects an entry of another key that landed
    // on the same file name.
    if (!storedKey || keySize != key.size() || std::memcmp(storedKey, key.data(), keySize) != 0)
        return std::nullopt;
    const auto width = r.get<std::int32_t>();
    const auto height = r.get<std::int32_t>();
    PlacedRect placed;
    placed.left = r.get<std::int32_t>();
    placed.top = r.get<std::int32_t>();
    placed.right = r.get<std::int32_t>();
    placed.bottom = r.get<std::int32_t>();
    const auto decoded = r.get<std::uint8_t>();
    // A cell of a different size than the one asked for is rejected, as is a decoded byte other
    // than 0 or 1.
    if (!r.ok() || width != cell.width || height != cell.height || decoded > 1) return std::nullopt;
    if (placed.left < 0 || placed.top < 0 || placed.right > width || placed.bottom > height ||
        placed.left > placed.right || placed.top > placed.bottom)
        return std::nullopt;
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    // The bytes left before the checksum must be exactly the pixel rows, which also guarantees
    // each take(row) below returns a valid pointer; for a 96 x 72 cell that is 20736 bytes.
    if (body - r.position() != row * static_cast<std::size_t>(height)) return std::nullopt;

    Thumbnail t{Bitmap(width, height), placed, decoded == 1};
    for (int y = 0; y < height; ++y) std::memcpy(t.cell.scanLine(y), r.take(row), row);
    return t;
}

}  // namespace

struct ThumbnailCache::FileState {
    std::string path;  // absolute
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    // The inode separates a file replaced by another one of the same path, size and modification
    // time; the defaulted comparison lets render test whether anything changed.
    std::uint64_t inode = 0;
    bool operator==(const FileState&) const = default;
};

std::string ThumbnailCache::defaultFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    fs::path base;
    // A relative XDG_CACHE_HOME is ignored, and an unset or empty HOME falls back to /tmp.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".cache";
    }
    return (base / "olmo" / "thumbnails").string();
}

ThumbnailCache::ThumbnailCache(std::string folder, std::int64_t maxBytes)
    : m_folder(std::move(folder)), m_maxBytes(maxBytes) {}

std::optional<ThumbnailCache::FileState> ThumbnailCache::stateOf(const std::string& file) {
    struct stat st {};
    // Anything that is not a regular file gets no state and therefore no cache entry.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::error_code error;
    // The path is made absolute and lexically normalised, so "./a.jpg" and the full path to it
    // give the same key; symbolic links are not resolved.
    const fs::path absolute = fs::absolute(file, error).lexically_normal();
    if (error) return std::nullopt;
    return FileState{absolute.string(), static_cast<std::int64_t>(st.st_size),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     static_cast<std::uint64_t>(st.st_ino)};
}

// Every setting that alters the pixels appears in the key, so changing any of them looks for a
// different entry; the leading line is part of every key, and changing it leaves all existing
// entries unreachable.
std::string ThumbnailCache::keyOf(const FileState& state, const ThumbnailStyle& style) {
    const Rgb& bg = style.background;
    return "olmo thumbnail 1\n" + state.path + "\n" + std::to_string(state.size) + " " +
           std::to_string(state.mtimeNs) + " " + std::to_string(state.inode) + "\n" +
           std::to_string(style.cell.width) + "x" + std::to_string(style.cell.height) +
           (style.smooth ? " smooth" : " fast") + (style.sharpen ? " sharpen" : " plain") + " " +
           std::to_string(bg.red) + "," + std::to_string(bg.green) + "," + std::to_string(bg.blue) +
           (style.exifOrientation ? " oriented" : " stored") + "\n";
}

std::string ThumbnailCache::entryPathForKey(const std::string& key) const {
    // 40 hex digits of the key's SHA-1 plus the suffix, which trim uses to tell entries from other
    // files.
    const QByteArray name = sha1(key.data(), key.size()).toHex();
    return m_folder + "/" + name.toStdString() + kSuffix;
}

std::string ThumbnailCache::entryPath(const std::string& file, const ThumbnailStyle& style) const {
    const std::optional<FileState> state = stateOf(file);
    return state ? entryPathForKey(keyOf(*state, style)) : std::string();
}

std::optional<Thumbnail> ThumbnailCache::read(const std::string& key, const ThumbnailStyle& style) {
    const std::string path = entryPathForKey(key);
    std::vector<std::uint8_t> bytes;
    // The size cap keeps an oversized or foreign file from being read into memory.
    if (!io::readWholeFile(path, bytes, {.maxBytes = kMaxEntryBytes, .regularOnly = true}).ok())
        return std::nullopt;
    std::optional<Thumbnail> t = decodeEntry(bytes, key, style.cell);
    // A use keeps the entry among the newest when the folder is trimmed.
    if (t) ::utimensat(AT_FDCWD, path.c_str(), nullptr, 0);
    return t;
}

bool ThumbnailCache::write(const std::string& key, const Thumbnail& thumbnail) {
    std::error_code error;
    // A folder that cannot be created is not reported here; the replaceFile call below then fails
    // and write returns false.
    fs::create_directories(m_folder, error);
    const std::vector<std::uint8_t> bytes = encodeEntry(key, thumbnail);
    io::ReplaceOptions options;
    options.flush = false;  // the checksum catches an entry a crash damaged
    if (!io::replaceFile(entryPathForKey(key), bytes, options).ok()) return false;
    noteWritten(static_cast<std::int64_t>(bytes.size()));
    return true;
}

std::optional<Thumbnail> ThumbnailCache::find(const std::string& file,
                                              const ThumbnailStyle& style) {
    const std::optional<FileState> state = stateOf(file);
    if (!state) return std::nullopt;
    return read(keyOf(*state, style), style);
}

bool ThumbnailCache::store(const std::string& file, const ThumbnailStyle& style,
                           const Thumbnail& thumbnail) {
    const std::optional<FileState> state = stateOf(file);
    return state && write(keyOf(*state, style), thumbnail);
}

BuiltThumbnail ThumbnailCache::render(const std::string& file, const ThumbnailStyle& style) {
    const std::optional<FileState> before = stateOf(file);
    // A file that cannot be stat'd is rendered without the cache, so the error, if any, comes from
    // renderThumbnailFile.
    if (!before) return {renderThumbnailFile(file, style), false};
    const std::string key = keyOf(*before, style);
    if (std::optional<Thumbnail> cached = read(key, style)) return {std::move(*cached), true};
    BuiltThumbnail built{renderThumbnailFile(file, style), false};
    // A file that changed while it was rendered is stored under neither state.
    if (stateOf(file) == before) write(key, built.thumbnail);
    return built;
}

void ThumbnailCache::noteWritten(std::int64_t bytes) {
    // While the count is -1 the first write triggers a full count of the folder instead of an
    // addition.
    if (m_size.load() < 0) {
        trim();  // counts the folder, the new entry included
        return;
    }
    // fetch_add returns the value before the addition, hence the extra bytes: with a bound of 200
    // MiB, writing 50 KiB onto 199.98 MiB starts a trim.
    if (m_size.fetch_add(bytes) + bytes > m_maxBytes) trim();
}

void ThumbnailCache::trim() {
    // The mutex keeps trims of this object from running side by side; other processes sharing the
    // folder are not included.
    std::lock_guard lock(m_trimMutex);
    struct Entry {
        fs::path path;
        std::int64_t size;
        fs::file_time_type used;
    };
    std::vector<Entry> entries;
    std::int64_t total = 0;
    std::error_code error;
    for (fs::directory_iterator it(m_folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code e;
        if (!it->is_regular_file(e) || it->path().extension() != kSuffix) continue;
        const auto size = static_cast<std::int64_t>(it->file_size(e));
        const fs::file_time_type used = it->last_write_time(e);
        // Entries whose size or time could not be read are left out of both the total and the
        // deletion list.
        if (e) continue;
        entries.push_back({it->path(), size, used});
        total += size;
    }
    if (total > m_maxBytes) {
        // Down to nine tenths, so that the next few entries do not trim again at once.
        const std::int64_t goal = m_maxBytes - m_maxBytes / 10;
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.used < b.used; });
        for (const Entry& entry : entries) {
            if (total <= goal) break;
            std::error_code e;
            // A file that could not be removed stays counted in the total.
            if (fs::remove(entry.path, e)) total -= entry.size;
        }
    }
    // The count is reset from what was found, which also picks up entries written by other
    // processes since the last trim.
    m_size.store(total);
}

}  // namespace olmo
