// The decoder against the public PNG test corpus: every valid image against its reference
// decode, interlaced files against their plain twins, the corrupt files against their
// messages, and the crash and bad-palette files for safety (no crash, no wild allocation).

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "png/GLDPNG.h"

namespace fs = std::filesystem;
using namespace olmo;

// Counts the bytes held through operator new, so a test can see the peak a decode reached.
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void* countedAlloc(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    const std::size_t now = g_live += malloc_usable_size(p);
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void countedFree(void* p) noexcept {
    if (!p) return;
    g_live -= malloc_usable_size(p);
    std::free(p);
}
}  // namespace

void* operator new(std::size_t n) {
    return countedAlloc(n);
}
void* operator new[](std::size_t n) {
    return countedAlloc(n);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

const fs::path kSuite = fs::path(OLMO_TEST_DATA) / "pngsuite";

std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rgba {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // 4 bytes a pixel
};

// A PAM RGB_ALPHA file with 16-bit samples, reduced to the high byte of each sample.
Rgba readReference(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t end = text.find("ENDHDR\n");
    if (end == std::string::npos) return {};
    Rgba out;
    auto field = [&](const char* name) {
        const std::size_t at = text.find(name);
        return at < end ? std::atoi(text.c_str() + at + std::strlen(name)) : 0;
    };
    out.width = field("WIDTH ");
    out.height = field("HEIGHT ");
    const std::size_t start = end + 7;
    const std::size_t count = static_cast<std::size_t>(out.width) * out.height * 4;
    if (bytes.size() < start + 2 * count) return {};
    out.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) out.pixels[i] = bytes[start + 2 * i];
    return out;
}

// Our decode expanded the way the reference is: palette to RGB, alpha from the mask, or
// from the single transparent colour where that is exact.
Rgba expand(const TGLDPNG& png, int bitDepth) {
    Rgba out;
    Bitmap rgb = png.Image();
    const Bitmap& indexed = png.Image();
    rgb.convertTo24();
    out.width = rgb.width();
    out.height = rgb.height();
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const std::int32_t transparent = png.Transparent() ? png.Properties.TransparentColor : -1;
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const std::uint8_t* s = rgb.scanLine(y) + 3 * x;
            std::uint8_t* d = &out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4];
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            d[3] = 255;
            if (png.HasAlpha) {
                d[3] = static_cast<std::uint8_t>(255 - png.Mask().scanLine(y)[x]);
            } else if (transparent >= 0x01000000) {
                const int bits = indexed.bitsPerPixel();
                const std::uint8_t* row = indexed.scanLine(y);
                const int index = bits == 8   ? row[x]
                                  : bits == 4 ? ((x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4)
                                              : (row[x >> 3] >> (7 - (x & 7))) & 1;
                if (index == transparent - 0x01000000) d[3] = 0;
            } else if (transparent >= 0 && bitDepth <= 8) {
                const std::int32_t colour = d[0] | (d[1] << 8) | (d[2] << 16);
                if (colour == transparent) d[3] = 0;
            }
        }
    }
    return out;
}

// The bits per pixel the decoder gives each colour type and depth.
int expectedBits(int colourType, int depth) {
    if (colourType == 2 || colourType == 6) return 24;
    if (colourType == 4) return 8;
    if (depth == 2) return 4;
    return depth == 16 ? 8 : depth;
}

std::vector<fs::path> suiteFiles(bool corrupt) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kSuite)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".png" && (name[0] == 'x') == corrupt)
            files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(PngSuite, ValidImagesMatchTheirReferenceDecode) {
    const std::vector<fs::path> files = suiteFiles(false);
    ASSERT_GE(files.size(), 150u);
    int compared = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const fs::path ref = kSuite / "reference-rgba16" / (file.stem().string() + ".pam");
        if (!fs::exists(ref)) continue;
        const std::vector<std::uint8_t> bytes = readFile(file);
        const int depth = bytes[24], colourType = bytes[25];
        TGLDPNG png;
        TMemoryStream stream(bytes);
        ASSERT_NO_THROW(png.LoadFromStream(stream));
        EXPECT_EQ(png.Image().bitsPerPixel(), expectedBits(colourType, depth));
        EXPECT_EQ(png.HasAlpha, colourType == 4 || colourType == 6 ||
                                    (colourType == 3 && png.Properties.TransparentColor == -1 &&
                                     !png.Mask().isEmpty()));
        const Rgba want = readReference(ref);
        const Rgba got = expand(png, depth);
        ASSERT_EQ(got.width, want.width);
        ASSERT_EQ(got.height, want.height);
        // A 16-bit transparent colour is matched on all 16 bits by the reference, but our
        // colour keeps the high bytes only: its alpha is not comparable.
        const bool alphaComparable =
            png.HasAlpha || png.Properties.TransparentColor == -1 || depth <= 8;
        std::size_t firstDiff = want.pixels.size();
        for (std::size_t i = 0; i < want.pixels.size(); ++i)
            if (got.pixels[i] != want.pixels[i] && (alphaComparable || i % 4 != 3)) {
                firstDiff = i;
                break;
            }
        EXPECT_EQ(firstDiff, want.pixels.size())
            << "pixel " << firstDiff / 4 << " channel " << firstDiff % 4 << ": got "
            << int(got.pixels[firstDiff]) << ", want " << int(want.pixels[firstDiff]);
        ++compared;
    }
    EXPECT_GE(compared, 150);
}

TEST(PngSuite, InterlacedImagesEqualTheirPlainTwins) {
    int pairs = 0;
    for (const fs::path& file : suiteFiles(false)) {
        std::string name = file.filename().string();
        if (name.size() < 8 || name[3] != 'i') continue;
        name[3] = 'n';
        const fs::path twin = file.parent_path() / name;
        if (!fs::exists(twin)) continue;
        SCOPED_TRACE(file.filename().string());
        TGLDPNG interlaced, plain;
        interlaced.LoadFromFile(file.string());
        plain.LoadFromFile(twin.string());
        EXPECT_EQ(interlaced.Properties.Interlaced, 1);
        EXPECT_EQ(plain.Properties.Interlaced, 0);
        EXPECT_TRUE(interlaced.Image().samePixels(plain.Image()));
        EXPECT_TRUE(interlaced.Mask().samePixels(plain.Mask()));
        ++pairs;
    }
    EXPECT_GE(pairs, 30);
}

TEST(PngSuite, CorruptFilesEndAsDescribed) {
    const std::string notPng = "PNG LoadStream: Not PNG Format";
    const std::map<std::string, std::string> expected = {
        {"xs1n0g01", notPng},
        {"xs2n0g01", notPng},
        {"xs4n0g01", notPng},
        {"xs7n0g01", notPng},
        {"xcrn0g04", notPng},
        {"xlfn0g04", notPng},
        {"xc1n0g08", "Read Header(PNG): Error ColorType"},
        {"xc9n2c08", "Read Header(PNG): Error ColorType"},
        {"xd0n2c08", "Read Header(PNG): Error BitDepth"},
        {"xd3n2c08", "Read Header(PNG): Error BitDepth"},
        {"xd9n2c08", "Read Header(PNG): Error BitDepth"},
        // No image data: no error, an empty bitmap.
        {"xdtn0g01", ""},
        // Only a CRC differs from a valid file, and CRCs are not checked.
        {"xhdn0g08", "=basn0g08"},
        {"xcsn0g01", "=basn0g01"},
    };
    const std::vector<fs::path> files = suiteFiles(true);
    EXPECT_EQ(files.size(), expected.size());
    for (const fs::path& file : files) {
        const std::string stem = file.stem().string();
        SCOPED_TRACE(stem);
        const auto it = expected.find(stem);
        ASSERT_NE(it, expected.end());
        TGLDPNG png;
        std::string message;
        try {
            png.LoadFromFile(file.string());
        } catch (const EGLDPNG& e) {
            message = e.what();
        }
        if (it->second.starts_with("=")) {
            EXPECT_EQ(message, "");
            TGLDPNG twin;
            twin.LoadFromFile((kSuite / (it->second.substr(1) + ".png")).string());
            EXPECT_TRUE(png.Image().samePixels(twin.Image()));
            EXPECT_FALSE(png.Empty());
        } else {
            EXPECT_EQ(message, it->second);
            if (it->second.empty()) {
                EXPECT_TRUE(png.Empty());
            }
        }
    }
}

// Files that crashed other decoders, and palette indices beyond the palette: each ends in
// EGLDPNG or decodes, and none holds more than 64 MB beyond its bitmap at any time.
TEST(PngSuite, CrashAndBadPaletteFilesAreHandledSafely) {
    int files = 0;
    for (const char* dir :
         {"libpng/testpngs/crashers", "libspng/crashers", "libpng/testpngs/badpal"}) {
        for (const auto& e : fs::directory_iterator(kSuite / dir)) {
            if (e.path().extension() != ".png") continue;
            SCOPED_TRACE(e.path().string());
            const std::vector<std::uint8_t> bytes = readFile(e.path());
            const std::size_t before = g_live.load();
            g_peak = before;
            TGLDPNG png;
            TMemoryStream stream = TMemoryStream::borrow(bytes);
            try {
                png.LoadFromStream(stream);
            } catch (const EGLDPNG&) {
            }
            const std::size_t bitmapBytes = png.Image().sizeInBytes() + png.Mask().sizeInBytes();
            EXPECT_LE(g_peak.load() - before, bitmapBytes + (64u << 20));
            // An indexed picture whose pixels point past its palette still expands.
            Bitmap rgb = png.Image();
            rgb.convertTo24();
            ++files;
        }
    }
    EXPECT_EQ(files, 23 + 4 + 9);
}

}  // namespace
