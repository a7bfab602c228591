#pragma once
// The thumbnail disk cache: a folder seen before opens at once.
//
// An entry is one file, named after a hash of its key: the picture's absolute path, size and
// modification time (to the nanosecond) and everything that changes the rendering (cell
// size, smooth or fast, sharpening, background colour, Exif orientation). The entry holds the
// key, the cell's pixels, the placed rectangle, whether the picture was decoded, and a
// checksum of all of it; an entry that does not read back exactly (damaged, truncated, of
// another key) is ignored, and the fresh rendering replaces it. Entries are written to a
// temporary file and renamed into place, so readers never see half an entry. The folder is
// kept under a size bound by deleting the least recently used entries first (a hit counts as
// a use).
//
// All members may be called from several threads at once; several processes may share the
// folder.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "codecs/ThumbnailFile.h"
#include "model/ThumbnailBuild.h"

namespace olmo {

class ThumbnailCache {
public:
    static constexpr std::int64_t kDefaultMaxBytes = std::int64_t{200} << 20;

    // $XDG_CACHE_HOME/olmo/thumbnails, with ~/.cache for an unset or relative
    // XDG_CACHE_HOME.
    static std::string defaultFolder();

    explicit ThumbnailCache(std::string folder = defaultFolder(),
                            std::int64_t maxBytes = kDefaultMaxBytes);

    // The file's thumbnail: from a valid entry for the file as it is now, else rendered with
    // renderThumbnailFile and stored. Throws what renderThumbnailFile throws; a cache that
    // cannot be read or written only costs the time of rendering.
    BuiltThumbnail render(const std::string& file, const ThumbnailStyle& style);

    // The entry for the file as it is now, if there is a valid one.
    std::optional<Thumbnail> find(const std::string& file, const ThumbnailStyle& style);
    // Stores a thumbnail for the file as it is now. False when it could not be written.
    bool store(const std::string& file, const ThumbnailStyle& style, const Thumbnail& thumbnail);
    // Deletes the least recently used entries until the folder is within the bound.
    void trim();

    const std::string& folder() const { return m_folder; }
    std::int64_t maxBytes() const { return m_maxBytes; }
    // The entry file for a key (for tests and diagnostics); empty when the file is missing.
    std::string entryPath(const std::string& file, const ThumbnailStyle& style) const;

private:
    struct FileState;
    static std::optional<FileState> stateOf(const std::string& file);
    static std::string keyOf(const FileState& state, const ThumbnailStyle& style);
    std::string entryPathForKey(const std::string& key) const;
    std::optional<Thumbnail> read(const std::string& key, const ThumbnailStyle& style);
    bool write(const std::string& key, const Thumbnail& thumbnail);
    void noteWritten(std::int64_t bytes);

    const std::string m_folder;
    const std::int64_t m_maxBytes;
    std::mutex m_trimMutex;
    std::atomic<std::int64_t> m_size{-1};  // bytes in the folder; -1 until first counted
};

}  // namespace olmo
