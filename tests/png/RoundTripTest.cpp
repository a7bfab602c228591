// Everything the PNG writer can produce reads back to the same pixels through our own
// reader and through libpng, and pngcheck accepts every file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PngEncodeTestSupport.h"
#include "png/GLDPNG.h"

using namespace olmo;
using namespace olmo::pngtest;

namespace {

struct Source {
    PixelFormat format;
    bool withMask;
};

const char* formatName(PixelFormat f) {
    switch (f) {
        case PixelFormat::pf1bit:
            return "1-bit";
        case PixelFormat::pf4bit:
            return "4-bit";
        case PixelFormat::pf8bit:
            return "8-bit";
        case PixelFormat::pf15bit:
            return "15-bit";
        case PixelFormat::pf16bit:
            return "16-bit";
        case PixelFormat::pf24bit:
            return "24-bit";
        case PixelFormat::pf32bit:
            return "32-bit";
    }
    return "?";
}

// Reads the palette index at (x, y) from an indexed bitmap. 1-bit rows pack eight pixels per byte,
// leftmost in the high bit: x = 10 reads byte 1 shifted right by 7 - 2 = 5. 4-bit rows hold an
// even x in the high nibble and an odd x in the low one. Any other format is read as one byte per
// pixel.
unsigned indexAt(const Bitmap& b, int x, int y) {
    const std::uint8_t* s = b.scanLine(y);
    switch (b.pixelFormat()) {
        case PixelFormat::pf1bit:
            return (s[x >> 3] >> (7 - (x & 7))) & 1;
        case PixelFormat::pf4bit:
            return (x & 1) ? (s[x >> 1] & 15) : (s[x >> 1] >> 4);
        default:
            return s[x];
    }
}

// The source's colour at (x, y) as the number of significant bits per channel and the
// channel values at that precision: red, green, blue.
struct Channels {
    // Each value has only as many bits as the matching Bits field; a 5-bit red of 31 is full
    // intensity.
    unsigned r, g, b;
    int rBits, gBits, bBits;
};

// 15-bit and 16-bit pixels are two bytes, low byte first: bytes 0x1F, 0xF8 give v = 0xF81F. As
// 5-6-5 that is r 31, g 0, b 31; the 15-bit case reads three 5-bit fields and ignores bit 15. The
// 24-bit and 32-bit cases store blue, green, red in byte order, and 32-bit skips each fourth byte.
Channels channelsAt(const Bitmap& b, int x, int y) {
    const std::uint8_t* s = b.scanLine(y);
    switch (b.pixelFormat()) {
        case PixelFormat::pf15bit: {
            const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
            return {(v >> 10) & 31, (v >> 5) & 31, v & 31, 5, 5, 5};
        }
        case PixelFormat::pf16bit: {
            const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
            return {(v >> 11) & 31, (v >> 5) & 63, v & 31, 5, 6, 5};
        }
        case PixelFormat::pf32bit:
            return {s[4 * x + 2], s[4 * x + 1], s[4 * x], 8, 8, 8};
        default:
            return {s[3 * x + 2], s[3 * x + 1], s[3 * x], 8, 8, 8};
    }
}

// Builds a patterned source from the seed. Formats of 8 bits or fewer get a palette of 2, 16 or
// 256 entries, each different, so a lost or shuffled palette shows up. Entry 2 is 15, 253, 62, 0;
// larger products wrap modulo 256 in the casts.
Bitmap makeSource(int w, int h, PixelFormat format, unsigned seed) {
    Bitmap b(w, h, format);
    fillPattern(b, seed);
    if (b.bitsPerPixel() <= 8) {
        std::vector<PaletteEntry> pal(std::size_t{1} << b.bitsPerPixel());
        for (std::size_t i = 0; i < pal.size(); ++i)
            pal[i] = {static_cast<std::uint8_t>(i * 7 + 1), static_cast<std::uint8_t>(255 - i),
                      static_cast<std::uint8_t>(i * 31), 0};
        b.setPalette(pal);
    }
    return b;
}

// Checks one decoded file against its source; returns false after the first difference.
bool sameAsSource(const Bitmap& src, const Bitmap* mask, const LibpngImage& lib,
                  const TGLDPNG& ours, const std::string& what) {
    EXPECT_TRUE(lib.ok) << what << ": " << lib.error;
    // A failed libpng decode has no rows to compare, so the check stops here.
    if (!lib.ok) return false;
    const Bitmap& img = ours.Image();
    EXPECT_EQ(lib.width, src.width()) << what;
    EXPECT_EQ(img.width(), src.width()) << what;
    EXPECT_EQ(img.height(), src.height()) << what;
    // The pixel loops index rows by the source's size, so they must not run on an image of another
    // size.
    if (img.width() != src.width() || img.height() != src.height()) return false;

    // The same test on bits per pixel that gave makeSource its palette. Indexed sources must come
    // back as palette PNGs with the source's format, palette and indices.
    const bool indexed = src.bitsPerPixel() <= 8;
    if (indexed) {
        EXPECT_EQ(lib.colourType, PNG_COLOR_TYPE_PALETTE) << what;
        EXPECT_EQ(img.pixelFormat(), src.pixelFormat()) << what;
        EXPECT_EQ(img.palette(), src.palette()) << what;
        EXPECT_EQ(lib.palette.size(), src.palette().size()) << what;
        // Only the red of each libpng palette entry is checked here; the full palette of our
        // reader was compared just above.
        for (std::size_t i = 0; i < lib.palette.size(); ++i)
            EXPECT_EQ(lib.palette[i].red, src.palette()[i].red) << what;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                const unsigned want = indexAt(src, x, y);
                // Both decoders must return the written index. The first mismatch is reported with
                // all three values and ends the check.
                if (lib.row(y)[x] != want || indexAt(img, x, y) != want) {
                    ADD_FAILURE() << what << ": index at " << x << "," << y << " is libpng "
                                  << int(lib.row(y)[x]) << ", ours " << indexAt(img, x, y)
                                  << ", written " << want;
                    return false;
                }
            }
        return true;
    }

    // Direct-colour sources come back from libpng as RGB, or as RGBA with a mask. Our reader
    // always gives 24-bit pixels, with HasAlpha set only when a mask was written.
    EXPECT_EQ(lib.channels, mask ? 4 : 3) << what;
    EXPECT_EQ(img.pixelFormat(), PixelFormat::pf24bit) << what;
    EXPECT_EQ(ours.HasAlpha, mask != nullptr) << what;
    // The channel stride used below depends on lib.channels, so a wrong count would make the loop
    // read the wrong bytes.
    if (lib.channels != (mask ? 4 : 3) || img.pixelFormat() != PixelFormat::pf24bit) return false;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const Channels c = channelsAt(src, x, y);
            const std::uint8_t* l = lib.row(y) + x * lib.channels;
            const std::uint8_t* o = img.scanLine(y) + 3 * x;
            // The libpng byte, shifted down to the source's precision, must equal the source
            // value. For example, 5-bit red 31 needs a byte whose top five bits are set, such as
            // 255 >> 3 = 31. Our 24-bit pixel is blue, green, red, so o[2] pairs with l[0]. Alpha
            // is 255 minus the mask byte, so mask 0 means opaque, and our Mask() must return the
            // mask bytes unchanged.
            const bool ok = unsigned{l[0]} >> (8 - c.rBits) == c.r &&
                            unsigned{l[1]} >> (8 - c.gBits) == c.g &&
                            unsigned{l[2]} >> (8 - c.bBits) == c.b && o[2] == l[0] &&
                            o[1] == l[1] && o[0] == l[2] &&
                            (!mask || (l[3] == 255 - mask->scanLine(y)[x] &&
                                       ours.Mask().scanLine(y)[x] == mask->scanLine(y)[x]));
            if (!ok) {
                ADD_FAILURE() << what << ": pixel " << x << "," << y << " differs";
                return false;
            }
        }
    return true;
}

// Owns a uniquely named temporary directory for the PNG files. An empty path means creation
// failed, which each test asserts against. The destructor removes the whole tree and ignores
// errors through the error_code.
class TempDir {
public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "olmo-pngrt-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX inside templ's own buffer, so on success templ
        // holds the created name.
        m_path = mkdtemp(templ.data()) ? templ : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

// Covers 11 sources by 4 sizes by 2 interlace settings by 6 filter values, which makes 528
// encodings. Each one gets its own seed and therefore its own pixels.
TEST(PngRoundTrip, EveryFormatInterlaceAndFilterReadsBack) {
    const Source sources[] = {
        {PixelFormat::pf1bit, false},  {PixelFormat::pf4bit, false},  {PixelFormat::pf8bit, false},
        {PixelFormat::pf15bit, false}, {PixelFormat::pf15bit, true},  {PixelFormat::pf16bit, false},
        {PixelFormat::pf16bit, true},  {PixelFormat::pf24bit, false}, {PixelFormat::pf24bit, true},
        {PixelFormat::pf32bit, false}, {PixelFormat::pf32bit, true},
    };
    // Sizes with empty Adam7 passes, partial last bytes for 1 and 4 bits, and a larger one.
    const std::pair<int, int> sizes[] = {{1, 1}, {3, 2}, {5, 5}, {37, 19}};

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<std::string> files;
    unsigned seed = 0;
    for (const Source& s : sources)
        for (const auto& [w, h] : sizes)
            for (int interlace = 0; interlace <= 1; ++interlace)
                for (int filter = 0; filter <= 5; ++filter) {
                    const Bitmap src = makeSource(w, h, s.format, ++seed);
                    Bitmap mask(w, h, PixelFormat::pf8bit);
                    // The mask seed is offset by 1000, past the last source seed of 528, so a mask
                    // never repeats the pattern of any source.
                    fillPattern(mask, seed + 1000);
                    TGLDPNGWriteOptions o;
                    o.Interlaced = interlace;
                    o.FilterMode = filter;
                    // Cycles the compression level through -1 to 9: seed 1 gives 0, seed 10 gives
                    // 9, and seed 11 gives -1.
                    o.CompressionLevel = static_cast<int>(seed % 11) - 1;
                    o.Mask = s.withMask ? &mask : nullptr;
                    const Bytes png = encode(src, o);

                    const std::string what =
                        std::string(formatName(s.format)) + (s.withMask ? "+mask " : " ") +
                        std::to_string(w) + "x" + std::to_string(h) + " interlace " +
                        std::to_string(interlace) + " filter " + std::to_string(filter);
                    TGLDPNG ours;
                    TMemoryStream in(png);
                    EXPECT_NO_THROW(ours.LoadFromStream(in)) << what;
                    // ASSERT stops the whole test at the first combination that fails, before its
                    // file is saved for pngcheck.
                    ASSERT_TRUE(sameAsSource(src, s.withMask ? &mask : nullptr, readWithLibpng(png),
                                             ours, what));

                    // The seed is unique per combination, so no file overwrites another.
                    files.push_back(dir.path() + "/" + std::to_string(seed) + ".png");
                    std::ofstream(files.back(), std::ios::binary)
                        .write(reinterpret_cast<const char*>(png.data()),
                               static_cast<std::streamsize>(png.size()));
                }

    std::string output;
    bool skipped = false;
    // Runs only after every pixel check has passed. If pngcheck is absent, skipped is set and the
    // test is marked skipped, not failed.
    const int rc = runPngcheck(files, output, skipped);
    if (skipped) GTEST_SKIP() << "pngcheck is not installed; pixels were checked";
    EXPECT_EQ(rc, 0) << output;
}

// Sets every property on a writer through UseBitmap and Properties, then checks that a fresh
// reader reports them back. FilterMode and CompressionLevel are written but not compared.
TEST(PngRoundTrip, OptionsComeBackAsProperties) {
    Bitmap src = makeSource(6, 4, PixelFormat::pf24bit, 9);
    TGLDPNG writer;
    writer.UseBitmap(&src);
    TGLDPNGProperties& p = writer.Properties;
    p.FilterMode = 0;
    p.CompressionLevel = 9;
    p.Interlaced = 1;
    p.Comment = "first";
    p.BackgroundColor = 0x00102030;
    p.TransparentColor = 0x00405060;
    p.Gamma = 1.0;
    // Packs three per-channel values, 7, 6 and 5, into the low three bytes; they come back as the
    // same packed number.
    p.SignificantBits = 0x070605;
    p.PixelUnit = 1;
    p.PixelsPerUnitX = 3780;
    p.PixelsPerUnitY = 100;
    p.UseCurrentTime = false;
    p.ImageTime = {1999, 12, 31, 23, 59, 59};
    p.Chromaticity = {1, 2, 3, 4, 5, 6, 7, 8};
    p.GifExtension = {1, 0, 0, 0};
    TMemoryStream out;
    writer.SaveToStream(out);

    TGLDPNG reader;
    TMemoryStream in(out.takeBytes());
    reader.LoadFromStream(in);
    const TGLDPNGProperties& q = reader.Properties;
    EXPECT_TRUE(reader.Image().samePixels(src));
    EXPECT_EQ(q.Interlaced, 1);
    // The reader returns the comment with CR LF appended, so the expected text differs from the
    // one written.
    EXPECT_EQ(q.Comment, "first\r\n");
    EXPECT_EQ(q.BackgroundColor, 0x00102030);
    EXPECT_EQ(q.TransparentColor, 0x00405060);
    EXPECT_DOUBLE_EQ(q.Gamma, 1.0);
    EXPECT_EQ(q.SignificantBits, 0x070605u);
    EXPECT_EQ(q.PixelUnit, 1);
    EXPECT_EQ(q.PixelsPerUnitX, 3780u);
    EXPECT_EQ(q.PixelsPerUnitY, 100u);
    EXPECT_EQ(q.ImageTime, (TGLDPNGTime{1999, 12, 31, 23, 59, 59}));
    EXPECT_EQ(q.Chromaticity, (TGLDPNGChromaticity{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(q.GifExtension, (TGLDPNGGifExtension{1, 0, 0, 0}));
}

// One options object with all optional fields set is reused for every source. Each encoding must
// contain all eight listed chunk types, decode to the source pixels and pass pngcheck.
TEST(PngRoundTrip, FilesWithEveryOptionalChunkAreValid) {
    TGLDPNGWriteOptions o;
    o.Comment = "Olmo\r\nsecond line";
    o.BackgroundColor = 0x00204060;
    o.TransparentColor = 0x01000000 + 1;
    o.SignificantBits = 0x050607;
    o.PixelUnit = 2;
    o.PixelsPerUnitX = 300;
    o.PixelsPerUnitY = 150;
    o.Chromaticity = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    o.GifExtension = {2, 1, 0, 10};
    o.FilterMode = 0;

    TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    std::vector<std::string> files;
    const Source sources[] = {{PixelFormat::pf1bit, false},  {PixelFormat::pf4bit, false},
                              {PixelFormat::pf8bit, false},  {PixelFormat::pf16bit, true},
                              {PixelFormat::pf24bit, false}, {PixelFormat::pf32bit, true}};
    for (const Source& s : sources)
        for (int interlace = 0; interlace <= 1; ++interlace) {
            const Bitmap src = makeSource(23, 17, s.format, 77);
            Bitmap mask(23, 17, PixelFormat::pf8bit);
            fillPattern(mask, 78);
            // Mask must be reassigned before each encode, because the previous pointer refers to
            // the mask of the iteration that just ended.
            o.Mask = s.withMask ? &mask : nullptr;
            o.Interlaced = interlace;
            const Bytes png = encode(src, o);
            const std::string what =
                std::string(formatName(s.format)) + " interlace " + std::to_string(interlace);
            const auto types = chunkTypes(chunks(png));
            for (const char* t : {"tIME", "tEXt", "gIFg", "gAMA", "cHRM", "sBIT", "bKGD", "pHYs"})
                EXPECT_NE(std::find(types.begin(), types.end(), t), types.end())
                    << what << " " << t;
            TGLDPNG ours;
            TMemoryStream in(png);
            EXPECT_NO_THROW(ours.LoadFromStream(in)) << what;
            // EXPECT rather than ASSERT, so every format and interlace combination still gets
            // checked after a failure.
            EXPECT_TRUE(sameAsSource(src, o.Mask, readWithLibpng(png), ours, what));
            // A running count of the files gives each one a unique name.
            files.push_back(dir.path() + "/" + std::to_string(files.size()) + ".png");
            std::ofstream(files.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()),
                       static_cast<std::streamsize>(png.size()));
        }

    std::string output;
    bool skipped = false;
    const int rc = runPngcheck(files, output, skipped);
    if (skipped) GTEST_SKIP() << "pngcheck is not installed; pixels were checked";
    EXPECT_EQ(rc, 0) << output;
}
