// The PNG writer's byte layout: chunk order and contents, options, filters, IDAT sizes,
// buffering, progress and errors.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "PngEncodeTestSupport.h"
#include "imaging/Errors.h"
#include "png/GLDPNGError.h"

using namespace olmo;
using namespace olmo::pngtest;

namespace {

// Builds a bitmap of the given size and format filled by fillPattern with the seed, so tests
// needing varied but repeatable pixels share one recipe.
Bitmap patterned(int w, int h, PixelFormat format, unsigned seed = 1) {
    Bitmap b(w, h, format);
    fillPattern(b, seed);
    // Formats of 8 bits per pixel or fewer are indexed, so each gets a grey palette of exactly 2
    // to the bits per pixel entries, 16 for 4-bit and 256 for 8-bit.
    if (b.bitsPerPixel() <= 8) b.setPalette(greyPalette(1 << b.bitsPerPixel()));
    return b;
}

// The filter-type byte of every row of a non-interlaced image.
std::vector<int> rowFilters(const Bytes& png, std::size_t rowBytes) {
    const Bytes data = imageData(chunks(png));
    std::vector<int> types;
    // Each inflated row is one filter byte followed by rowBytes of pixels, so stepping rowBytes +
    // 1 lands on every filter byte; for 20 pixels at 3 bytes they sit at 0, 61, 122 and so on.
    for (std::size_t pos = 0; pos < data.size(); pos += rowBytes + 1) types.push_back(data[pos]);
    return types;
}

// Turns the clock off and sets a fixed time, so tIME is written with known bytes; second 60 shows
// a leap second is accepted.
TGLDPNGWriteOptions fixedTime() {
    TGLDPNGWriteOptions o;
    o.UseCurrentTime = false;
    o.ImageTime = {2024, 2, 29, 23, 59, 60};
    return o;
}

}  // namespace

TEST(PngEncode, Default24BitSaveHasTheStandardChunksInOrder) {
    // Noise so the image data needs several IDAT chunks.
    Bitmap b(160, 120);
    // Each stored byte is the top byte of a linear congruential generator, so deflate cannot
    // shrink 160 by 120 by 3 bytes below 32768 and the data spills over several IDAT chunks.
    std::uint32_t s = 7;
    for (int y = 0; y < b.height(); ++y)
        for (std::size_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = (s = s * 69069 + 1) >> 24;
    const Bytes png = encode(b, TGLDPNGWriteOptions{});
    const auto cs = chunks(png);

    // Default options still write tIME, the software tEXt, tpNG and gAMA before the image data;
    // the IDAT count is read from the output since it depends on compression.
    std::vector<std::string> expected = {"IHDR", "tIME", "tEXt", "tpNG", "gAMA"};
    std::size_t idats = 0;
    for (const auto& c : cs) idats += c.type == "IDAT";
    ASSERT_GE(idats, 2u);
    expected.insert(expected.end(), idats, "IDAT");
    expected.push_back("IEND");
    EXPECT_EQ(chunkTypes(cs), expected);
    for (const auto& c : cs) EXPECT_TRUE(c.crcOk) << c.type;

    // Width 160 and height 120 as big-endian 32-bit values, then depth 8, colour type 2 for
    // truecolour, and zero compression, filter and interlace methods.
    const Bytes ihdr = {0, 0, 0, 160, 0, 0, 0, 120, 8, 2, 0, 0, 0};
    EXPECT_EQ(cs[0].data, ihdr);
    EXPECT_EQ(std::string(cs[2].data.begin(), cs[2].data.end()),
              std::string("Software\0GLDPNG ver 3.4", 23));
    EXPECT_EQ(cs[3].data, (Bytes{'D', 'O', 'D', '3', 0, 0, 0, 0}));
    // gAMA holds gamma times 100000; with nothing set the writer uses 1/2.2, giving 45455.
    EXPECT_EQ(be32(cs[4].data.data()), 45455u);
    // Every IDAT but the last, from index 5 up to the chunk before IEND, is a full 32768 bytes;
    // only the last may be shorter.
    for (std::size_t i = 5; i + 2 < cs.size(); ++i) EXPECT_EQ(cs[i].data.size(), 32768u);
    EXPECT_LE(cs[cs.size() - 2].data.size(), 32768u);
    EXPECT_TRUE(cs.back().data.empty());
}

TEST(PngEncode, EveryOptionalChunkInOrderWithItsContents) {
    Bitmap b = patterned(9, 4, PixelFormat::pf8bit);
    std::vector<PaletteEntry> pal(6);
    for (int i = 0; i < 6; ++i)
        pal[i] = {200, static_cast<std::uint8_t>(i * 10), static_cast<std::uint8_t>(i * 40), 0};
    b.setPalette(pal);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>((x + y) % 6);

    TGLDPNGWriteOptions o = fixedTime();
    o.Comment = std::string("A note\0hidden", 13);  // text ends at a zero byte
    o.GifExtension = {0, 0, 5, 9};
    o.Gamma = 1.0 / 2.2;
    // The eight chromaticity values are written as big-endian 32-bit numbers, 32 bytes in all; the
    // test checks the first and the last.
    o.Chromaticity = {31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000};
    // The low byte is red, then green, then blue, so 0x060505 becomes sBIT red 5, green 5, blue 6.
    o.SignificantBits = 0x060505;
    o.BackgroundColor = 0xC72176;         // red 118, green 33, blue 199: nearest is entry 3
    o.TransparentColor = 0x01000000 + 3;  // palette entry 3
    // Unit 2 counts per inch; the writer converts to per metre and writes unit 1, so 72 becomes 72
    // / 0.0254 = 2834.6, truncated to 2834, and 300 becomes 11811.
    o.PixelUnit = 2;
    o.PixelsPerUnitX = 72;
    o.PixelsPerUnitY = 300;
    const auto cs = chunks(encode(b, o));

    // gAMA, cHRM and sBIT come before PLTE and bKGD, tRNS and pHYs after it, all before IDAT; the
    // comment's tEXt precedes the software one.
    EXPECT_EQ(chunkTypes(cs), (std::vector<std::string>{"IHDR", "tIME", "tEXt", "tEXt", "tpNG",
                                                        "gIFg", "gAMA", "cHRM", "sBIT", "PLTE",
                                                        "bKGD", "tRNS", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(cs[0].data[8], 8);  // depth
    EXPECT_EQ(cs[0].data[9], 3);  // palette
    // Year as two big-endian bytes, 0x07E8 being 2024, then month, day, hour, minute and second,
    // one byte each.
    EXPECT_EQ(cs[1].data, (Bytes{0x07, 0xE8, 2, 29, 23, 59, 60}));
    EXPECT_EQ(std::string(cs[2].data.begin(), cs[2].data.end()),
              std::string("Comment\0A note", 14));
    EXPECT_EQ(cs[5].data, (Bytes{0, 0, 5, 9}));
    EXPECT_EQ(be32(cs[6].data.data()), 45455u);  // 45454.54... rounded
    ASSERT_EQ(cs[7].data.size(), 32u);
    EXPECT_EQ(be32(&cs[7].data[0]), 31270u);
    EXPECT_EQ(be32(&cs[7].data[28]), 6000u);
    EXPECT_EQ(cs[8].data, (Bytes{5, 5, 6}));
    // Three bytes per entry for 6 entries, so entry 3 starts at offset 9.
    ASSERT_EQ(cs[9].data.size(), 18u);
    EXPECT_EQ(cs[9].data[9], 120);  // entry 3: red, green, blue
    EXPECT_EQ(cs[9].data[10], 30);
    EXPECT_EQ(cs[9].data[11], 200);
    // bKGD of a palette image is a single index byte.
    EXPECT_EQ(cs[10].data, (Bytes{3}));
    // Alpha for entries 0 through the transparent one: 255 for each before it and 0 for entry 3;
    // later entries are left out.
    EXPECT_EQ(cs[11].data, (Bytes{255, 255, 255, 0}));
    EXPECT_EQ(be32(&cs[12].data[0]), 2834u);  // 72 per inch
    EXPECT_EQ(be32(&cs[12].data[4]), 11811u);
    EXPECT_EQ(cs[12].data[8], 1);
}

TEST(PngEncode, OptionalChunksAreOmittedWhenUnsetOrInvalid) {
    struct Case {
        const char* what;
        void (*set)(TGLDPNGWriteOptions&);
        const char* absent;
    };
    // Each case starts from fixedTime and spoils one option, so only the named chunk should be
    // dropped while the file is still written through IEND.
    const Case cases[] = {
        {"month 13", [](TGLDPNGWriteOptions& o) { o.ImageTime.month = 13; }, "tIME"},
        {"year 0", [](TGLDPNGWriteOptions& o) { o.ImageTime.year = 0; }, "tIME"},
        {"gamma 0", [](TGLDPNGWriteOptions& o) { o.Gamma = 0; }, "gAMA"},
        {"gamma too large", [](TGLDPNGWriteOptions& o) { o.Gamma = 1e6; }, "gAMA"},
        {"gIFg delay only",
         [](TGLDPNGWriteOptions& o) {
             // A value set only in the last field is not enough for a gIFg chunk.
             o.GifExtension = {0, 0, 0, 7};
         },
         "gIFg"},
        {"cHRM without white y",
         [](TGLDPNGWriteOptions& o) { o.Chromaticity = {31270, 0, 1, 1, 1, 1, 1, 1}; }, "cHRM"},
        {"density 0", [](TGLDPNGWriteOptions& o) { o.PixelsPerUnitX = 0, o.PixelsPerUnitY = 5; },
         "pHYs"},
        {"sBIT of 9 bits", [](TGLDPNGWriteOptions& o) { o.SignificantBits = 0x080809; }, "sBIT"},
        {"system colours",
         [](TGLDPNGWriteOptions& o) { o.BackgroundColor = o.TransparentColor = INT32_MIN + 5; },
         "bKGD"},
    };
    const Bitmap b = patterned(4, 4, PixelFormat::pf24bit);
    for (const auto& c : cases) {
        TGLDPNGWriteOptions o = fixedTime();
        c.set(o);
        const auto cs = chunks(encode(b, o));
        // find gives nullptr when no chunk has the type; the IEND check shows the encode still
        // finished.
        EXPECT_EQ(find(cs, c.absent), nullptr) << c.what;
        EXPECT_NE(find(cs, "IEND"), nullptr) << c.what;
    }
}

TEST(PngEncode, PixelDensityUnits) {
    struct Case {
        int unit;
        std::uint32_t x, y;
        std::uint32_t wantX, wantY;
        int wantUnit;
    };
    // Units 0 and 1 pass through; unit 2 converts per-inch counts to per metre with truncation (1
    // per inch is 39.37, written 39) and writes unit 1; units such as 3 or -1 keep the counts and
    // write unit 0.
    const Case cases[] = {{0, 3, 4, 3, 4, 0},         {1, 2835, 2834, 2835, 2834, 1},
                          {2, 72, 96, 2834, 3779, 1}, {2, 1, 1, 39, 39, 1},
                          {3, 72, 72, 72, 72, 0},     {-1, 10, 20, 10, 20, 0}};
    const Bitmap b = patterned(2, 2, PixelFormat::pf24bit);
    for (const auto& c : cases) {
        TGLDPNGWriteOptions o;
        o.PixelUnit = c.unit;
        o.PixelsPerUnitX = c.x;
        o.PixelsPerUnitY = c.y;
        const auto cs = chunks(encode(b, o));
        const Chunk* p = find(cs, "pHYs");
        ASSERT_NE(p, nullptr) << c.unit;
        EXPECT_EQ(be32(&p->data[0]), c.wantX) << c.unit;
        EXPECT_EQ(be32(&p->data[4]), c.wantY) << c.unit;
        EXPECT_EQ(p->data[8], c.wantUnit) << c.unit;
    }
}

TEST(PngEncode, TransparencyAndBackgroundOfTruecolourAndPalette) {
    // Truecolour: three 16-bit samples holding the colour's bytes.
    TGLDPNGWriteOptions o;
    // The colour's low byte goes in the first sample: 0x00332211 gives red 0x11, green 0x22, blue
    // 0x33, each as a 16-bit sample with a zero high byte.
    o.TransparentColor = 0x00332211;
    o.BackgroundColor = 0x00CCBBAA;
    auto cs = chunks(encode(patterned(3, 3, PixelFormat::pf24bit), o));
    ASSERT_NE(find(cs, "tRNS"), nullptr);
    EXPECT_EQ(find(cs, "tRNS")->data, (Bytes{0, 0x11, 0, 0x22, 0, 0x33}));
    EXPECT_EQ(find(cs, "bKGD")->data, (Bytes{0, 0xAA, 0, 0xBB, 0, 0xCC}));

    // A palette index beyond the palette names no colour: no chunk rather than an invalid one.
    Bitmap p = patterned(3, 3, PixelFormat::pf1bit);
    // A 1-bit image has two entries, so index 2 is out of range and drops tRNS, while index 1 is
    // valid and becomes bKGD.
    o.TransparentColor = 0x01000000 + 2;
    o.BackgroundColor = 0x01000000 + 1;
    cs = chunks(encode(p, o));
    EXPECT_EQ(find(cs, "tRNS"), nullptr);
    ASSERT_NE(find(cs, "bKGD"), nullptr);
    EXPECT_EQ(find(cs, "bKGD")->data, (Bytes{1}));
}

TEST(PngEncode, CurrentTimeIsUtcWhateverTheTimeZone) {
    // TZ is saved and set to a zone nine hours ahead of UTC, so a writer stamping local time would
    // fall outside the before-to-after window.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    setenv("TZ", "JST-9", 1);
    tzset();
    const std::time_t before = std::time(nullptr);
    const auto cs = chunks(encode(patterned(2, 2, PixelFormat::pf24bit), TGLDPNGWriteOptions{}));
    const std::time_t after = std::time(nullptr);
    // The old TZ is restored before any assertion can return early, so other tests never run in
    // the changed zone.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    const Chunk* t = find(cs, "tIME");
    ASSERT_NE(t, nullptr);
    std::tm written{};
    // Rebuilds a tm from the tIME bytes, a big-endian year and a month counted from 1; timegm
    // reads it as UTC, and the result must fall between the two clock readings.
    written.tm_year = ((t->data[0] << 8) | t->data[1]) - 1900;
    written.tm_mon = t->data[2] - 1;
    written.tm_mday = t->data[3];
    written.tm_hour = t->data[4];
    written.tm_min = t->data[5];
    written.tm_sec = t->data[6];
    const std::time_t stamp = timegm(&written);
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST(PngEncode, SixteenAndFifteenBitSourcesAreWidened) {
    struct Case {
        PixelFormat format;
        std::uint16_t pixel;
        Bytes rgb;
        Bytes sbit;
    };
    // Widening copies each channel's top bits into the freed low bits: in 5-6-5, red 1 gives 1 <<
    // 3 | 1 >> 2 = 8, green 32 gives 128 | 2 = 130, blue 30 gives 240 | 7 = 247.
    const Case cases[] = {
        {PixelFormat::pf16bit, 0xFFFF, {255, 255, 255}, {5, 6, 5}},
        {PixelFormat::pf16bit, 0x0000, {0, 0, 0}, {5, 6, 5}},
        {PixelFormat::pf16bit, (1u << 11) | (32u << 5) | 30u, {8, 130, 247}, {5, 6, 5}},
        {PixelFormat::pf15bit, 0x7FFF, {255, 251, 255}, {5, 5, 5}},
        {PixelFormat::pf15bit, (16u << 10) | (4u << 5) | 1u, {132, 32, 8}, {5, 5, 5}},
    };
    for (const auto& c : cases) {
        Bitmap b(1, 1, c.format);
        // The pixel word is stored low byte first.
        b.scanLine(0)[0] = static_cast<std::uint8_t>(c.pixel);
        b.scanLine(0)[1] = static_cast<std::uint8_t>(c.pixel >> 8);
        TGLDPNGWriteOptions o;
        o.SignificantBits = 0x010101;  // replaced by the source's own bits
        const auto cs = chunks(encode(b, o));
        // Colour type 2: widened pixels are written as 8-bit truecolour.
        EXPECT_EQ(cs[0].data[9], 2);
        ASSERT_NE(find(cs, "sBIT"), nullptr);
        EXPECT_EQ(find(cs, "sBIT")->data, c.sbit);
        const Bytes row = imageData(cs);
        // After the row's single filter byte come red, green and blue.
        EXPECT_EQ(Bytes(row.begin() + 1, row.end()), c.rgb) << std::hex << c.pixel;
    }

    // With a mask the alpha bits join in.
    Bitmap b(2, 1, PixelFormat::pf16bit);
    // An 8-bit mask of the image's size adds alpha, written as 255 minus the mask byte: 0 gives
    // 255 and 200 gives 55.
    Bitmap mask(2, 1, PixelFormat::pf8bit);
    mask.scanLine(0)[1] = 200;
    TGLDPNGWriteOptions o;
    o.Mask = &mask;
    const auto cs = chunks(encode(b, o));
    // Colour type 6 is truecolour with alpha, and sBIT gains 8 bits for the alpha sample.
    EXPECT_EQ(cs[0].data[9], 6);
    EXPECT_EQ(find(cs, "sBIT")->data, (Bytes{5, 6, 5, 8}));
    EXPECT_EQ(imageData(cs), (Bytes{0, 0, 0, 0, 255, 0, 0, 0, 55}));
}

TEST(PngEncode, MaskIsUsedOnlyWhenItFits) {
    const Bitmap image = patterned(5, 4, PixelFormat::pf24bit);
    const Bitmap fits = patterned(5, 4, PixelFormat::pf8bit);
    struct Case {
        const char* what;
        const Bitmap* mask;
        const Bitmap* source;
        int colourType;
    };
    const Bitmap wider = patterned(6, 4, PixelFormat::pf8bit);
    const Bitmap taller = patterned(5, 5, PixelFormat::pf8bit);
    const Bitmap deep = patterned(5, 4, PixelFormat::pf24bit);
    const Bitmap empty;
    const Bitmap indexed = patterned(5, 4, PixelFormat::pf4bit);
    // The usable case is an 8-bit mask of the image's size; another width, height or depth, an
    // empty mask, the image itself or an indexed image leave the output without alpha, as colour
    // type 2 or 3.
    const Case cases[] = {
        {"usable", &fits, &image, 6},          {"other width", &wider, &image, 2},
        {"other height", &taller, &image, 2},  {"24-bit mask", &deep, &image, 2},
        {"empty mask", &empty, &image, 2},     {"the image itself", &image, &image, 2},
        {"indexed image", &fits, &indexed, 3},
    };
    for (const auto& c : cases) {
        TGLDPNGWriteOptions o;
        o.Mask = c.mask;
        o.TransparentColor = 0x123456;
        const auto cs = chunks(encode(*c.source, o));
        EXPECT_EQ(cs[0].data[9], c.colourType) << c.what;
        // tRNS only without an alpha channel.
        EXPECT_EQ(find(cs, "tRNS") != nullptr, c.colourType != 6) << c.what;
    }
}

TEST(PngEncode, IDATSizeIsCheckedAndKept) {
    const Bitmap b = patterned(300, 300, PixelFormat::pf24bit);
    // 255 and 100001 lie just outside the accepted 256 to 100000; 0 and -1 check the low side
    // further.
    for (int size : {255, 100001, 0, -1}) {
        TMemoryStream out;
        TGLDPNGWriteStream writer(out);
        // The inner catch checks the message and rethrows, so EXPECT_THROW still sees an EGLDPNG.
        EXPECT_THROW(
            {
                try {
                    writer.SetIDATSize(size);
                } catch (const EGLDPNG& e) {
                    EXPECT_STREQ(e.what(), "Write PNG Param: Err IDAT Size(min:256  max:100000)");
                    throw;
                }
            },
            EGLDPNG);
        // Setting the field directly bypasses SetIDATSize, yet Encode checks it again and throws
        // before any byte is written.
        writer.Options.IDATSize = size;
        EXPECT_THROW(writer.Encode(b), EGLDPNG) << size;
        EXPECT_EQ(out.Size(), 0) << "nothing written for " << size;
    }
    for (int size : {256, 1000, 100000}) {
        TMemoryStream out;
        TGLDPNGWriteStream writer(out);
        writer.SetIDATSize(size);
        writer.Options.CompressionLevel = 0;  // enough data for several chunks of any size
        writer.Encode(b);
        const auto cs = chunks(out.takeBytes());
        std::vector<std::size_t> sizes;
        for (const auto& c : cs)
            if (c.type == "IDAT") sizes.push_back(c.data.size());
        ASSERT_GE(sizes.size(), 2u) << size;
        // Every IDAT before the last is exactly the chosen size; the last holds the remainder,
        // from 1 byte up to a full chunk.
        for (std::size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], std::size_t(size));
        EXPECT_GT(sizes.back(), 0u);
        EXPECT_LE(sizes.back(), std::size_t(size));
    }
}

TEST(PngEncode, DataFillingTheLastIDATExactlyEndsCleanly) {
    // Stored deflate output grows with the width; find a width whose data is a whole number
    // of 256-byte chunks.
    TGLDPNGWriteOptions o;
    o.IDATSize = 256;
    o.CompressionLevel = 0;
    bool found = false;
    // Each width gives a different stored-deflate length, and the seed follows the width; the
    // search stops at the first width whose IDAT total is a multiple of 256.
    for (int w = 1; w < 400 && !found; ++w) {
        const Bitmap b = patterned(w, 1, PixelFormat::pf24bit, w);
        const Bytes png = encode(b, o);
        const auto cs = chunks(png);
        std::size_t total = 0;
        for (const auto& c : cs)
            if (c.type == "IDAT") total += c.data.size();
        if (total % 256 != 0) continue;
        found = true;
        // When the data fills the last chunk exactly, no empty IDAT follows: every IDAT is 256
        // bytes.
        for (const auto& c : cs) {
            if (c.type == "IDAT") {
                EXPECT_EQ(c.data.size(), 256u) << "width " << w;
            }
        }
        EXPECT_EQ(cs.back().type, "IEND");
        // libpng must read the file; the second call only supplies the error text for the failure
        // message.
        EXPECT_TRUE(readWithLibpng(png).ok) << readWithLibpng(png).error;
    }
    EXPECT_TRUE(found);
}

TEST(PngEncode, FixedFilterModes) {
    const Bitmap b = patterned(20, 6, PixelFormat::pf24bit);
    // 20 pixels at 3 bytes each.
    const std::size_t rowBytes = 60;
    struct Case {
        int mode;
        int type;
    };
    // Modes 1 to 5 give every row filter type 0 to 4 (None, Sub, Up, Average, Paeth); modes 6, 7
    // and -3 fall back to None.
    for (const Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{4, 3}, Case{5, 4}, Case{6, 0},
                         Case{7, 0}, Case{-3, 0}}) {
        TGLDPNGWriteOptions o;
        o.FilterMode = c.mode;
        const Bytes png = encode(b, o);
        EXPECT_EQ(rowFilters(png, rowBytes), std::vector<int>(6, c.type)) << "mode " << c.mode;
        const LibpngImage img = readWithLibpng(png);
        ASSERT_TRUE(img.ok) << img.error;
        // The bitmap stores blue, green, red and libpng returns red, green, blue, so libpng's
        // first sample of pixel x must equal byte 3x + 2 of the source row under every filter.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(img.row(y)[3 * x], b.scanLine(y)[3 * x + 2]) << "mode " << c.mode;
    }
}

TEST(PngEncode, AdaptiveFilterChoices) {
    TGLDPNGWriteOptions adaptive;
    // FilterMode 0 lets the writer pick a filter per row.
    adaptive.FilterMode = 0;

    // A repeated byte is written unfiltered.
    Bitmap flat(30, 3);
    // 30 pixels at 3 bytes make 90-byte rows, all one value.
    std::memset(flat.bits(), 0x5A, flat.sizeInBytes());
    EXPECT_EQ(rowFilters(encode(flat, adaptive), 90), (std::vector<int>{0, 0, 0}));

    // A horizontal ramp: Sub leaves a handful of values and is taken at once.
    Bitmap ramp(40, 3);
    // Each sample rises by 5 per pixel, so Sub turns a row into the first pixel's bytes followed
    // by 5s.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 40; ++x)
            for (int k = 0; k < 3; ++k)
                ramp.scanLine(y)[3 * x + k] = static_cast<std::uint8_t>(5 * x + k);
    EXPECT_EQ(rowFilters(encode(ramp, adaptive), 120), (std::vector<int>{1, 1, 1}));

    // Repeated noisy rows: after the first, Up gives zeros.
    Bitmap repeated(40, 4);
    fillPattern(repeated, 3);
    for (int y = 1; y < 4; ++y) std::memcpy(repeated.scanLine(y), repeated.scanLine(0), 120);
    const auto types = rowFilters(encode(repeated, adaptive), 120);
    EXPECT_EQ(std::vector<int>(types.begin() + 1, types.end()), (std::vector<int>{2, 2, 2}));

    // 4-bit indexed rows are never filtered, however they look.
    Bitmap nibbles(64, 4, PixelFormat::pf4bit);
    nibbles.setPalette(greyPalette(16));
    for (int y = 0; y < 4; ++y)
        for (int i = 0; i < 32; ++i) nibbles.scanLine(y)[i] = static_cast<std::uint8_t>(i * 8 + y);
    // 64 pixels at 4 bits pack into 32 bytes a row.
    EXPECT_EQ(rowFilters(encode(nibbles, adaptive), 32), (std::vector<int>{0, 0, 0, 0}));

    // An 8-bit indexed row whose Sub score beats None's but not twice None's stays unfiltered
    // (None 1050, Sub and Paeth 1284, Up 944, Average 843).
    const std::uint8_t row[16] = {0, 7, 14, 21, 28, 35, 80, 49, 10, 63, 80, 77, 20, 91, 40, 30};
    Bitmap indexed(16, 1, PixelFormat::pf8bit);
    indexed.setPalette(greyPalette(256));
    std::memcpy(indexed.scanLine(0), row, 16);
    EXPECT_EQ(rowFilters(encode(indexed, adaptive), 16), (std::vector<int>{0}));

    // The same for 1 bit per pixel: Up would win over the plain None score here.
    const std::uint8_t bits[12] = {89, 41, 202, 83, 2, 163, 41, 78, 232, 19, 89, 89};
    Bitmap mono(96, 1, PixelFormat::pf1bit);
    mono.setPalette(greyPalette(2));
    std::memcpy(mono.scanLine(0), bits, 12);
    EXPECT_EQ(rowFilters(encode(mono, adaptive), 12), (std::vector<int>{0}));
}

TEST(PngEncode, InterlacedOneByOneHasOnlyTheFirstPass) {
    Bitmap b(1, 1);
    b.scanLine(0)[0] = 1;
    b.scanLine(0)[1] = 2;
    b.scanLine(0)[2] = 3;
    TGLDPNGWriteOptions o;
    // Adam7 places a 1-by-1 image's only pixel in the first of seven passes, so the data is one
    // filter byte and the pixel, reordered from blue-green-red storage to 3, 2, 1.
    o.Interlaced = 1;
    const Bytes png = encode(b, o);
    const auto cs = chunks(png);
    // IHDR byte 12 is the interlace method, 1 for Adam7.
    EXPECT_EQ(cs[0].data[12], 1);
    EXPECT_EQ(imageData(cs), (Bytes{0, 3, 2, 1}));
    const LibpngImage img = readWithLibpng(png);
    ASSERT_TRUE(img.ok) << img.error;
    EXPECT_EQ(img.pixels, (Bytes{3, 2, 1}));
}

TEST(PngEncode, IndexedBitmapsWithoutOrWithTooLargePalettes) {
    // No palette: the grey ramp is written, since a palette PNG needs PLTE.
    Bitmap noPalette(3, 2, PixelFormat::pf4bit);
    auto cs = chunks(encode(noPalette, TGLDPNGWriteOptions{}));
    ASSERT_NE(find(cs, "PLTE"), nullptr);
    // With no palette a 4-bit bitmap gets a 16-entry grey ramp: 48 bytes, the last entry starting
    // at offset 45 and white.
    EXPECT_EQ(find(cs, "PLTE")->data.size(), 48u);
    EXPECT_EQ(find(cs, "PLTE")->data[45], 255);

    // A 1-bit bitmap carrying 256 entries writes the two it can use.
    Bitmap mono(3, 2, PixelFormat::pf1bit);
    mono.setPalette(greyPalette(256));
    cs = chunks(encode(mono, TGLDPNGWriteOptions{}));
    // Only the first two entries are written, unscaled: greyPalette(256)'s entries 0 and 1.
    EXPECT_EQ(find(cs, "PLTE")->data, (Bytes{0, 0, 0, 1, 1, 1}));
}

TEST(PngEncode, OutputIsBufferedAndLongBlocksGoDirect) {
    // Records the length of each Write call while storing the bytes as usual.
    struct Recorder : TMemoryStream {
        std::vector<std::int64_t> writes;
        std::int64_t Write(const void* b, std::int64_t n) override {
            writes.push_back(n);
            return TMemoryStream::Write(b, n);
        }
    };
    const Bitmap b = patterned(400, 300, PixelFormat::pf24bit);
    TGLDPNGWriteOptions o;
    o.IDATSize = 100000;
    o.CompressionLevel = 0;
    Recorder out;
    TGLDPNGWriteStream writer(out);
    writer.Options = o;
    writer.Encode(b);
    bool direct = false;
    for (auto n : out.writes) {
        // Each write is either a whole 100000-byte IDAT block passed straight through or a
        // buffered flush of at most 65535 bytes, and at least one direct write must happen.
        EXPECT_TRUE(n == 100000 || n <= 65535) << n;
        direct |= n == 100000;
    }
    EXPECT_TRUE(direct);
    EXPECT_GT(out.writes.size(), 3u);
    // BytesWritten counts all bytes handed to the stream, and the output equals a plain encode's,
    // so buffering leaves the bytes unchanged.
    EXPECT_EQ(writer.BytesWritten(), out.Size());
    EXPECT_EQ(out.takeBytes(), encode(b, o));
}

TEST(PngEncode, ProgressRunsFromZeroToHundredAndStopEndsTheOutput) {
    const Bitmap b = patterned(50, 40, PixelFormat::pf24bit);
    TMemoryStream out;
    TGLDPNGWriteStream writer(out);
    std::vector<std::pair<TProgressStage, int>> reports;
    writer.OnProgress = [&](TProgressStage s, int p) { reports.emplace_back(s, p); };
    writer.Encode(b);
    ASSERT_GE(reports.size(), 5u);
    EXPECT_EQ(reports.front(), std::make_pair(TProgressStage::psStarting, 0));
    // After the starting report at 0, the first running report is at 30.
    EXPECT_EQ(reports[1], std::make_pair(TProgressStage::psRunning, 30));
    EXPECT_EQ(reports.back(), std::make_pair(TProgressStage::psEnding, 100));
    // Percent strictly increases from one report to the next, so no value repeats.
    for (std::size_t i = 1; i < reports.size(); ++i)
        EXPECT_GT(reports[i].second, reports[i - 1].second);

    struct Stopping : TGLDPNGWriteStream {
        using TGLDPNGWriteStream::TGLDPNGWriteStream;
        // Overriding Progress lets a subclass set stop; here it asks to stop at the first report
        // of 50 percent or more.
        void Progress(int percent, bool& stop) override { stop = percent >= 50; }
    };
    TMemoryStream partial;
    Stopping stopping(partial);
    stopping.Encode(b);
    const Bytes bytes = partial.takeBytes();
    EXPECT_TRUE(stopping.Stopped());
    // Stopping ends the output early: fewer bytes than a full encode and no IEND.
    EXPECT_LT(static_cast<std::int64_t>(bytes.size()), out.Size());
    EXPECT_EQ(find(chunks(bytes), "IEND"), nullptr);
}

TEST(PngEncode, Failures) {
    // An empty bitmap cannot be a PNG: refused before writing.
    TMemoryStream out;
    TGLDPNGWriteStream writer(out);
    // A default-constructed Bitmap is empty, and Encode throws before touching the stream.
    EXPECT_THROW(writer.Encode(Bitmap()), EGLDPNG);
    EXPECT_EQ(out.Size(), 0);

    // The target's own error comes through unchanged, and what fitted is kept.
    struct Full : TMemoryStream {
        std::int64_t Write(const void* b, std::int64_t n) override {
            // Throws once the total would pass 70000 bytes, so a 300-by-300 stored-deflate image
            // fails partway through.
            if (Size() + n > 70000) throw ImageIoError("disk full");
            return TMemoryStream::Write(b, n);
        }
    };
    Full full;
    TGLDPNGWriteStream failing(full);
    failing.Options.CompressionLevel = 0;
    EXPECT_THROW(failing.Encode(patterned(300, 300, PixelFormat::pf24bit)), ImageIoError);
    EXPECT_GT(full.Size(), 0);
}
