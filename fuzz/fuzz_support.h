#pragma once
// Helpers shared by the fuzz targets: a scratch file for the readers that take a path, and
// the picture size an input claims, so that a target can leave out the decodes that would
// only measure how fast we fill a huge empty picture.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "codecs/JpegImage.h"
#include "imaging/Errors.h"

namespace fuzz {

// Pictures above this many pixels are only checked up to their header.
constexpr std::int64_t kDecodePixels = std::int64_t{1} << 22;

// A private folder for the process's scratch files, in memory when /dev/shm is there.
inline const std::string& scratchFolder() {
    static const std::string folder = [] {
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/olmo-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return folder;
}

// Writes bytes to a scratch file of the given name and returns its path.
inline std::string writeScratch(const std::string& name, std::span<const std::uint8_t> bytes) {
    const std::string path = scratchFolder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    if (std::fclose(f) != 0) std::abort();
    return path;
}

inline std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
inline std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The pixel count the bytes' header claims, read as BMP, PNG or JPEG by their signature;
// 0 when they look like none of them or the header is unreadable.
inline std::int64_t claimedPixels(std::span<const std::uint8_t> b) {
    if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
        if (le(b.data() + 14, 4) == 12)
            return std::int64_t{le(b.data() + 18, 2)} * le(b.data() + 20, 2);
        const std::int64_t w = static_cast<std::int32_t>(le(b.data() + 18, 4));
        const std::int64_t h = static_cast<std::int32_t>(le(b.data() + 22, 4));
        return std::abs(w) * std::abs(h);
    }
    if (b.size() >= 24 && b[0] == 0x89 && b[1] == 'P' && b[2] == 'N' && b[3] == 'G') {
        // Both at most 2^32 - 1: the product fits in 64 bits unsigned.
        const std::uint64_t pixels = std::uint64_t{be32(b.data() + 16)} * be32(b.data() + 20);
        return static_cast<std::int64_t>(std::min<std::uint64_t>(pixels, INT64_MAX));
    }
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) {
        try {
            const olmo::JpegImage image(b);
            return std::int64_t{image.fullWidth()} * image.fullHeight();
        } catch (const olmo::InvalidImageError&) {
            return 0;
        }
    }
    return 0;
}

// Stops the run: a check of the target failed.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace fuzz
