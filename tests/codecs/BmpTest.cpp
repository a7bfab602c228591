/*
 * Tests the BMP codec through round trips of encodeBmp and decodeBmp, the file save and load
 * functions, decoding of hand-built files in each header and compression layout, rejection of
 * corrupt, truncated or oversized input, the graphic loader and seed files on disk. The
 * anonymous-namespace helpers build little-endian BMP bytes from a BmpSpec with makeBmp, and read
 * a decoded Bitmap back as palette indices or BGR triples for comparison. Indexed formats are
 * expected to decode unchanged, while 15, 16 and 32-bit and bit-field files are expected to come
 * back as 24-bit.
 */
#include "codecs/Bmp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "imaging/Errors.h"

using namespace olmo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the low byte and then bits 8 to 15; the casts drop any higher bits.
void le16(Bytes& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Little-endian 32-bit write as two halves, so 0x12345678 becomes the bytes 78 56 34 12.
void le32(Bytes& b, std::uint32_t v) {
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

// A hand-made BMP file: file header, a BITMAPINFOHEADER (or a longer one padded with zeros,
// or the 12-byte OS/2 core header), extra bytes (masks, palette) and the pixel data.
struct BmpSpec {
    // A value of 12 makes makeBmp write the OS/2 core layout. Any other value writes the 40 bytes
    // of info fields and then pads or cuts the header to this size.
    std::uint32_t headerSize = 40;
    std::int32_t width = 1;
    // A negative height is used by the tests for rows stored top-down.
    std::int32_t height = 1;
    int bitCount = 24;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    Bytes extra;  // masks and palette, in file order
    Bytes data;
    // Written straight after the 40 bytes of info fields, and only by headers of 52 bytes or more.
    std::uint32_t masks[3] = {0, 0, 0};  // inside a header of 52 bytes or more
};

Bytes makeBmp(const BmpSpec& s) {
    Bytes b{'B', 'M'};
    // Pixel data starts after the file header, the info header and the extra bytes. With the
    // defaults this is 14 + 40 + 0 = 54.
    const std::uint32_t offset = 14 + s.headerSize + static_cast<std::uint32_t>(s.extra.size());
    le32(b, offset + static_cast<std::uint32_t>(s.data.size()));
    le32(b, 0);
    le32(b, offset);
    le32(b, s.headerSize);
    // The core header stores width and height in 16 bits, so larger values are truncated here.
    if (s.headerSize == 12) {
        le16(b, static_cast<std::uint32_t>(s.width));
        le16(b, static_cast<std::uint32_t>(s.height));
        le16(b, 1);
        le16(b, static_cast<std::uint32_t>(s.bitCount));
    } else {
        le32(b, static_cast<std::uint32_t>(s.width));
        le32(b, static_cast<std::uint32_t>(s.height));
        le16(b, 1);
        le16(b, static_cast<std::uint32_t>(s.bitCount));
        le32(b, s.compression);
        // The image-size field is set to the actual byte count of the data.
        le32(b, static_cast<std::uint32_t>(s.data.size()));
        le32(b, 2835);
        le32(b, 2835);
        le32(b, s.colorsUsed);
        le32(b, 0);
        if (s.headerSize >= 52)
            for (std::uint32_t m : s.masks) le32(b, m);
        // Pads longer headers with zeros. A header smaller than 40 bytes is cut instead: size 20
        // keeps only size, width, height, planes, bit count and compression.
        b.resize(14 + s.headerSize, 0);
    }
    b.insert(b.end(), s.extra.begin(), s.extra.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// A palette of n entries: entry i is (blue, green, red) = (i, 2i, 3i) mod 256.
Bytes paletteBytes(int n, int entrySize = 4) {
    Bytes b;
    for (int i = 0; i < n; ++i) {
        // Values wrap at 256. For example, entry 100 has red 300 mod 256 = 44.
        b.push_back(static_cast<std::uint8_t>(i));
        b.push_back(static_cast<std::uint8_t>(2 * i));
        b.push_back(static_cast<std::uint8_t>(3 * i));
        // An entrySize of 3 gives the OS/2 core palette layout, which has no reserved byte.
        if (entrySize == 4) b.push_back(0);
    }
    return b;
}

// The palette indices of a decoded indexed bitmap, row by row from the top.
std::vector<std::vector<int>> indices(const Bitmap& bmp) {
    std::vector<std::vector<int>> rows;
    const int bpp = bmp.bitsPerPixel();
    for (int y = 0; y < bmp.height(); ++y) {
        std::vector<int> row;
        const std::uint8_t* line = bmp.scanLine(y);
        for (int x = 0; x < bmp.width(); ++x) {
            const int bit = x * bpp;
            // Indices are packed from the most significant bit. For 4 bits at x = 1, bit is 4 and
            // the shift is 8 - 4 - 4 = 0, which gives the low nibble of byte 0. For 1 bit at x =
            // 0, the shift is 7.
            row.push_back((line[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1));
        }
        rows.push_back(row);
    }
    return rows;
}

// The BGR triple of a 24-bit pixel.
std::vector<int> bgr(const Bitmap& bmp, int x, int y) {
    // Assumes 3 bytes per pixel and returns the bytes in stored order, blue first.
    const std::uint8_t* p = bmp.scanLine(y) + 3 * x;
    return {p[0], p[1], p[2]};
}

// A bitmap of the given format filled with a pattern that differs in every pixel and row.
Bitmap patterned(int w, int h, PixelFormat format) {
    Bitmap bmp(w, h, format);
    const int bpp = bmp.bitsPerPixel();
    // Indexed formats get a full palette of 2^bpp distinct entries so that every index maps to its
    // own colour.
    if (bpp <= 8) {
        std::vector<PaletteEntry> pal;
        for (int i = 0; i < (1 << bpp); ++i)
            pal.push_back({static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>(i * 13), 0});
        bmp.setPalette(pal);
    }
    // Rounds bits up to whole bytes. For example, 5 pixels at 4 bits are 20 bits, which is 3
    // bytes, so the unused low nibble of the last byte is filled as well.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * bpp + 7) / 8;
    for (int y = 0; y < h; ++y)
        for (std::size_t i = 0; i < rowBytes; ++i)
            bmp.scanLine(y)[i] = static_cast<std::uint8_t>(y * 31 + i * 17 + 5);
    return bmp;
}

}  // namespace

TEST(BmpRoundTrip, EveryPixelFormatSurvivesWriteAndRead) {
    struct Case {
        PixelFormat format;
        bool staysIndexed;
    };
    for (const Case c : {Case{PixelFormat::pf1bit, true}, Case{PixelFormat::pf4bit, true},
                         Case{PixelFormat::pf8bit, true}, Case{PixelFormat::pf15bit, false},
                         Case{PixelFormat::pf16bit, false}, Case{PixelFormat::pf24bit, false},
                         Case{PixelFormat::pf32bit, false}}) {
        // Odd widths exercise the row padding of every depth.
        for (const int w : {1, 5, 13}) {
            SCOPED_TRACE(testing::Message() << "bits " << bitsPerPixel(c.format) << " width " << w);
            const Bitmap original = patterned(w, 7, c.format);
            // Indexed formats must come back identical. Direct-colour formats are compared against
            // the original after convertTo24.
            const Bitmap decoded = decodeBmp(encodeBmp(original));
            if (c.staysIndexed) {
                EXPECT_TRUE(decoded.samePixels(original));
            } else {
                Bitmap expected = original;
                expected.convertTo24();
                EXPECT_EQ(decoded.pixelFormat(), PixelFormat::pf24bit);
                EXPECT_TRUE(decoded.samePixels(expected));
            }
        }
    }
}

TEST(BmpRoundTrip, WritesBottomUpInfoHeaderWithPaletteAndPaddedRows) {
    // Each 3-byte row is padded to 4 bytes in the file.
    Bitmap bmp(3, 2, PixelFormat::pf8bit);
    bmp.setPalette({{1, 2, 3, 0}, {4, 5, 6, 0}});
    bmp.scanLine(0)[0] = 1;  // top-left
    const Bytes file = encodeBmp(bmp);
    // Reads only the low two bytes of the data-offset field, which is enough for this small file.
    const std::uint32_t offset = file[10] | (file[11] << 8);
    EXPECT_EQ(file[14], 40);                  // BITMAPINFOHEADER
    // Fields are read at file offset 14 plus their header position: height at 8, bit count at 14,
    // colours used at 32.
    EXPECT_EQ(file[22], 2);                   // positive height: bottom-up
    EXPECT_EQ(file[28], 8);                   // bits per pixel
    EXPECT_EQ(file[46], 2);                   // colours used
    // 14 + 40 + 8 = 62, so the file is 62 + 8 = 70 bytes.
    EXPECT_EQ(offset, 14u + 40 + 2 * 4);      // palette of two entries
    EXPECT_EQ(file.size(), offset + 2u * 4);  // two rows of 3 pixels padded to 4 bytes
    // The bottom row is stored first, so the top row's first pixel sits 4 bytes after the offset,
    // and offset + 7 is that row's padding byte.
    EXPECT_EQ(file[offset + 4], 1);           // the top row is stored last
    EXPECT_EQ(file[offset + 7], 0);           // padding written as zero
}

TEST(BmpRoundTrip, FileOnDiskAndErrorKinds) {
    const auto dir = std::filesystem::temp_directory_path() / "olmo-bmp-test";
    // Clears anything left by an earlier run, so that the file count below is exact.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.bmp").string();
    const Bitmap original = patterned(9, 4, PixelFormat::pf24bit);
    saveBmpFile(original, path);
    saveBmpFile(original, path);  // replacing an existing file
    EXPECT_TRUE(loadBmpFile(path).samePixels(original));
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    // Missing files and folders raise ImageIoError. An empty Bitmap or non-BMP content raises
    // InvalidImageError.
    EXPECT_THROW(loadBmpFile((dir / "missing.bmp").string()), ImageIoError);
    EXPECT_THROW(saveBmpFile(original, (dir / "no-such-folder" / "b.bmp").string()), ImageIoError);
    EXPECT_THROW(encodeBmp(Bitmap()), InvalidImageError);
    std::ofstream(dir / "text.bmp") << "not a picture";
    EXPECT_THROW(loadBmpFile((dir / "text.bmp").string()), InvalidImageError);
    std::filesystem::remove_all(dir);
}

TEST(BmpRead, UncompressedLayouts) {
    {
        SCOPED_TRACE("24-bit bottom-up with padded rows");
        BmpSpec s;
        s.width = 2;
        s.height = 2;
        // bottom row: blue, green; top row: red, white; each row padded to 8 bytes
        s.data = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
        const Bitmap b = decodeBmp(makeBmp(s));
        // The decoded row 0 is the top, so the red stored in the second row appears at y = 0.
        EXPECT_EQ(bgr(b, 0, 0), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(bgr(b, 1, 0), (std::vector<int>{255, 255, 255}));
        EXPECT_EQ(bgr(b, 0, 1), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ(bgr(b, 1, 1), (std::vector<int>{0, 255, 0}));
    }
    {
        SCOPED_TRACE("8-bit top-down with a short palette");
        BmpSpec s;
        s.width = 3;
        s.height = -2;
        s.bitCount = 8;
        // colorsUsed limits the decoded palette to 3 entries. Rows of 3 bytes are padded to 4, and
        // the first stored row is the top one.
        s.colorsUsed = 3;
        s.extra = paletteBytes(3);
        s.data = {0, 1, 2, 0, 2, 1, 0, 0};
        const Bitmap b = decodeBmp(makeBmp(s));
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf8bit);
        EXPECT_EQ(b.palette().size(), 3u);
        EXPECT_EQ(b.palette()[2], (PaletteEntry{2, 4, 6, 0}));
        EXPECT_EQ(indices(b), (std::vector<std::vector<int>>{{0, 1, 2}, {2, 1, 0}}));
    }
    {
        SCOPED_TRACE("1-bit from an OS/2 core header with 3-byte palette entries");
        BmpSpec s;
        s.headerSize = 12;
        s.width = 10;
        s.height = 2;
        s.bitCount = 1;
        s.extra = paletteBytes(2, 3);
        // Ten pixels take 2 bytes, padded to 4. The first stored row decodes as the bottom one:
        // 1,0,1,0,0,0,0,0 then 0,1. Bits after the tenth pixel are ignored.
        s.data = {0b10100000, 0b01000000, 0, 0, 0b11111111, 0b11000000, 0, 0};
        const Bitmap b = decodeBmp(makeBmp(s));
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf1bit);
        EXPECT_EQ(b.palette()[1], (PaletteEntry{1, 2, 3, 0}));
        EXPECT_EQ(indices(b)[0], (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_EQ(indices(b)[1], (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
    }
    {
        SCOPED_TRACE("32-bit plain: the fourth byte is ignored");
        BmpSpec s;
        s.bitCount = 32;
        s.data = {10, 20, 30, 99};
        EXPECT_EQ(bgr(decodeBmp(makeBmp(s)), 0, 0), (std::vector<int>{10, 20, 30}));
    }
    {
        SCOPED_TRACE("32-bit bit fields in a V5 header (red in the low byte)");
        BmpSpec s;
        s.headerSize = 124;
        s.bitCount = 32;
        s.compression = 3;
        s.masks[0] = 0x000000FF;
        s.masks[1] = 0x0000FF00;
        s.masks[2] = 0x00FF0000;
        s.data = {10, 20, 30, 255};
        // With red in the low byte (10), green next (20) and blue above (30), the decoded BGR is
        // (30, 20, 10). The top byte is outside every mask.
        EXPECT_EQ(bgr(decodeBmp(makeBmp(s)), 0, 0), (std::vector<int>{30, 20, 10}));
    }
    {
        SCOPED_TRACE("16-bit 5-6-5 bit fields after an info header; 16-bit default 5-5-5");
        BmpSpec s;
        s.width = 2;
        s.bitCount = 16;
        s.compression = 3;
        // With a 40-byte header, bit-field masks follow the header as extra bytes in red, green,
        // blue order.
        le32(s.extra, 0xF800);
        le32(s.extra, 0x07E0);
        le32(s.extra, 0x001F);
        // The pixels 0xF800 and 0x001F stored little-endian. Full 5-bit fields decode to 255.
        s.data = {0x00, 0xF8, 0x1F, 0x00};  // full red, full blue
        Bitmap b = decodeBmp(makeBmp(s));
        EXPECT_EQ(bgr(b, 0, 0), (std::vector<int>{0, 0, 255}));
        EXPECT_EQ(bgr(b, 1, 0), (std::vector<int>{255, 0, 0}));
        BmpSpec plain;
        plain.bitCount = 16;
        // 0x03E0 fills bits 5 to 9, the green field of the default 5-5-5 layout. The last two
        // bytes pad the row to 4.
        plain.data = {0xE0, 0x03, 0, 0};  // 5-5-5 full green
        EXPECT_EQ(bgr(decodeBmp(makeBmp(plain)), 0, 0), (std::vector<int>{0, 255, 0}));
    }
}

TEST(BmpRead, RunLengthEncoded) {
    {
        SCOPED_TRACE("RLE8: run, literal with pad byte, end of line, delta, end of picture");
        BmpSpec s;
        s.width = 5;
        s.height = 3;
        s.bitCount = 8;
        s.compression = 1;
        s.colorsUsed = 8;
        s.extra = paletteBytes(8);
        // Trace: the bottom row gets 7 at x 0 to 2, then the literal puts 1 and 2 at x 3 and 4,
        // and 3 falls past width 5 and is dropped. End of line moves to the middle row at x = 0.
        // The delta (1, 1) moves to the top row at x = 1. Then 5 5 fills x 1 and 2, and the run of
        // 6 fills x 3 and 4 with the rest clipped. Untouched pixels stay 0.
        s.data = {
            3, 7,              // bottom row: 7 7 7
            0, 3, 1, 2, 3, 0,  // literal 1 2 3 (padded)
            0, 0,              // end of line
            0, 2, 1, 1,        // middle row skipped, top row from x = 1
            2, 5,              // 5 5
            9, 6,              // a run past the right edge is clipped
            0, 1,              // end of picture
        };
        const Bitmap b = decodeBmp(makeBmp(s));
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf8bit);
        EXPECT_EQ(indices(b), (std::vector<std::vector<int>>{
                                  {0, 5, 5, 6, 6}, {0, 0, 0, 0, 0}, {7, 7, 7, 1, 2}}));
    }
    {
        SCOPED_TRACE("RLE4: alternating nibbles, odd literal, missing final end of picture");
        BmpSpec s;
        s.width = 6;
        s.height = 2;
        s.bitCount = 4;
        s.compression = 2;
        s.extra = paletteBytes(16);
        // Runs alternate the high and low nibble of their byte. The 3-nibble literal takes 2
        // bytes, which is an even count, so there is no pad byte. The bottom row's x = 5 is never
        // written and stays 0.
        s.data = {
            5, 0x12,              // 1 2 1 2 1
            0, 0,                 // end of line
            0, 3,    0xAB, 0xC0,  // literal A B C (two bytes, already even)
            3, 0x40,              // 4 0 4
            0, 0,                 // end of the last line: the picture is complete
        };
        const Bitmap b = decodeBmp(makeBmp(s));
        EXPECT_EQ(b.pixelFormat(), PixelFormat::pf4bit);
        // The top row was stored second, so it is listed first.
        EXPECT_EQ(indices(b),
                  (std::vector<std::vector<int>>{{10, 11, 12, 4, 0, 4}, {1, 2, 1, 2, 1, 0}}));
    }
}

TEST(BmpRead, CorruptOrAbsurdFilesAreRejected) {
    BmpSpec good;
    good.width = 3;
    good.height = 2;
    good.bitCount = 8;
    // A valid 3 × 2, 8-bit file with a full palette and 8 data bytes (rows of 3 padded to 4). Each
    // case changes one thing from it.
    good.extra = paletteBytes(256);
    good.data = Bytes(8, 1);

    auto with = [&](auto change) {
        BmpSpec s = good;
        change(s);
        return makeBmp(s);
    };
    struct Case {
        const char* what;
        Bytes file;
    };
    Bytes badSignature = makeBmp(good);
    badSignature[0] = 'X';
    Bytes offsetPastEnd = makeBmp(good);
    // Replaces the high byte of the low half of the offset. 1078 (0x0436) becomes 0x4036 = 16438,
    // far past the 1086-byte file.
    offsetPastEnd[11] = 0x40;
    BmpSpec rle = good;
    rle.compression = 1;
    // The first line is a run of 2 and an end of line. The second line's run of 2 is followed by
    // nothing.
    rle.data = {2, 1, 0, 0, 2, 1};  // the second line never ends
    const std::vector<Case> cases = {
        {"empty", {}},
        {"bad signature", badSignature},
        {"header size 20", with([](BmpSpec& s) { s.headerSize = 20; })},
        {"width 0", with([](BmpSpec& s) { s.width = 0; })},
        {"negative width", with([](BmpSpec& s) { s.width = -3; })},
        {"height 0", with([](BmpSpec& s) { s.height = 0; })},
        {"most negative height", with([](BmpSpec& s) { s.height = INT_MIN; })},
        {"100000 x 100000", with([](BmpSpec& s) { s.width = s.height = 100000; })},
        {"bit count 7", with([](BmpSpec& s) { s.bitCount = 7; })},
        {"embedded JPEG", with([](BmpSpec& s) { s.compression = 4; })},
        {"RLE8 at 24 bits", with([](BmpSpec& s) { s.compression = 1, s.bitCount = 24; })},
        {"top-down RLE8", with([](BmpSpec& s) { s.compression = 1, s.height = -2; })},
        {"bit fields without masks", with([](BmpSpec& s) {
             // With a 40-byte header and no extra bytes, no masks follow the header.
             s.bitCount = 32, s.compression = 3, s.extra.clear();
             s.data.clear();
         })},
        {"non-contiguous mask", with([](BmpSpec& s) {
             s.headerSize = 108, s.bitCount = 32, s.compression = 3, s.extra.clear();
             // The red mask has a gap between its set bits. The data is 24 bytes, 4 bytes for each
             // of the 3 × 2 pixels.
             s.masks[0] = 0x00F0F000;
             s.data = Bytes(24, 0);
         })},
        {"data offset past the end", offsetPastEnd},
        {"RLE8 ending inside the picture", makeBmp(rle)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(decodeBmp(c.file), InvalidImageError);
    }
}

TEST(BmpRead, EveryTruncationIsRejectedWithoutReadingPastTheEnd) {
    // Each prefix lives in a buffer of its own size, so the address sanitizer build catches a
    // read past the end.
    for (const PixelFormat f : {PixelFormat::pf4bit, PixelFormat::pf24bit}) {
        const Bytes file = encodeBmp(patterned(7, 3, f));
        // Tries every strictly shorter prefix, from the empty file up to one byte short.
        for (std::size_t n = 0; n < file.size(); ++n) {
            const Bytes prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
            EXPECT_THROW(decodeBmp(prefix), InvalidImageError) << "prefix of " << n << " bytes";
        }
    }
}

TEST(BmpRead, HugeClaimWithoutTheDataFailsBeforeAllocating) {
    BmpSpec s;
    s.width = 16384;
    // 16384 × 3 bytes per row × 16384 rows = 805,306,368 bytes. Only 16 bytes of data follow.
    s.height = 16384;  // within the pixel limit (805 MB at 24 bits), but the data is missing
    s.data = Bytes(16, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) EXPECT_THROW(decodeBmp(makeBmp(s)), InvalidImageError);
    // Twenty rejections must finish within a second together, which bounds the time each rejection
    // may spend before it throws.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(BmpGraphic, LoaderGivesSizeBitmapAndDraw) {
    Bitmap source(2, 1, PixelFormat::pf8bit);
    // Index 1 is (0, 0, 255), red in BGR order. Pixel 1 uses it and pixel 0 keeps index 0, black.
    source.setPalette({{0, 0, 0, 0}, {0, 0, 255, 0}});
    source.scanLine(0)[1] = 1;
    const auto graphic = loadBmpGraphic(encodeBmp(source));
    EXPECT_EQ(graphic->width(), 2);
    EXPECT_EQ(graphic->height(), 1);
    EXPECT_TRUE(graphic->toBitmap().samePixels(source));
    Bitmap target(4, 1);
    // Stretches 2 pixels to 4, so target x 0 and 1 come from source pixel 0, and x 2 and 3 from
    // source pixel 1.
    graphic->draw(target, {0, 0, 4, 1});
    EXPECT_EQ(bgr(target, 1, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(bgr(target, 2, 0), (std::vector<int>{0, 0, 255}));
    // A three-byte input is rejected with the same error kind as decodeBmp uses.
    EXPECT_THROW(loadBmpGraphic(Bytes{'B', 'M', 0}), InvalidImageError);
}

// The seed files of tests/data/bmp (see make-seeds.py there): each layout decodes to its
// size, depth and palette length, with the rows in picture order.
TEST(BmpRead, SeedFilesOfEveryLayoutDecode) {
    struct Case {
        const char* file;
        int width, height, bits;
        std::size_t paletteSize;
    };
    // Direct-colour layouts are expected at 24 bits with no palette. Indexed ones keep the palette
    // length from their file.
    const Case cases[] = {
        {"info-1bit.bmp", 9, 3, 1, 2},
        {"info-4bit-short-palette.bmp", 5, 4, 4, 6},
        {"info-8bit-topdown.bmp", 3, 4, 8, 256},
        {"info-16bit-555.bmp", 3, 2, 24, 0},
        {"info-24bit.bmp", 3, 3, 24, 0},
        {"info-32bit.bmp", 2, 2, 24, 0},
        {"info-16bit-565-bitfields.bmp", 4, 2, 24, 0},
        {"info-32bit-alphabitfields.bmp", 2, 2, 24, 0},
        {"v4-16bit-444-bitfields.bmp", 3, 2, 24, 0},
        {"v5-32bit-bitfields-topdown.bmp", 2, 3, 24, 0},
        {"os2-core-8bit-short-palette.bmp", 4, 2, 8, 5},
        {"os2-core-24bit.bmp", 2, 2, 24, 0},
        {"os2-v2-4bit.bmp", 6, 2, 4, 16},
        {"rle8.bmp", 8, 4, 8, 8},
        {"rle4.bmp", 7, 3, 4, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // OLMO_TEST_DATA supplies the folder that holds the bmp seed directory.
        const Bitmap bmp = loadBmpFile(std::string(OLMO_TEST_DATA) + "/bmp/" + c.file);
        EXPECT_EQ(bmp.width(), c.width);
        EXPECT_EQ(bmp.height(), c.height);
        EXPECT_EQ(bmp.bitsPerPixel(), c.bits);
        EXPECT_EQ(bmp.palette().size(), c.paletteSize);
    }
    // Stored rows start with byte (1 + 7 y) of the bottom row, or of the top one top-down.
    EXPECT_EQ(
        loadBmpFile(std::string(OLMO_TEST_DATA) + "/bmp/info-8bit-topdown.bmp").scanLine(0)[0], 1);
    // scanLine(0) is the top row. In this 3-row bottom-up file that is stored row y = 2, which
    // starts with 1 + 7 × 2 = 15.
    EXPECT_EQ(loadBmpFile(std::string(OLMO_TEST_DATA) + "/bmp/info-24bit.bmp").scanLine(0)[0],
              1 + 7 * 2);
}
