#include "imaging/ColorFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace olmo {
namespace {

// Pictures are written as hex grids: one RRGGBB token per pixel, rows separated by "|".
Bitmap grid(std::string_view text) {
    std::vector<std::vector<std::uint32_t>> rows(1);
    std::istringstream in{std::string(text)};
    std::string tok;
    while (in >> tok) {
        if (tok == "|") {
            rows.emplace_back();
            continue;
        }
        rows.back().push_back(static_cast<std::uint32_t>(std::stoul(tok, nullptr, 16)));
    }
    const int h = static_cast<int>(rows.size());
    const int w = static_cast<int>(rows[0].size());
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y) {
        EXPECT_EQ(static_cast<int>(rows[y].size()), w) << "ragged grid";
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(rows[y][x]);
            p[1] = static_cast<std::uint8_t>(rows[y][x] >> 8);
            p[2] = static_cast<std::uint8_t>(rows[y][x] >> 16);
        }
    }
    return b;
}

std::string hex(const Bitmap& b) {
    std::string s;
    char buf[8];
    for (int y = 0; y < b.height(); ++y) {
        if (y) s += " |";
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* p = b.scanLine(y) + 3 * x;
            std::snprintf(buf, sizeof buf, "%02x%02x%02x", p[2], p[1], p[0]);
            s += (x || y) ? " " : "";
            s += buf;
        }
    }
    return s;
}

// One grey pixel per value 0 ... 255: after a table filter, pixel i holds table[i].
Bitmap greyRamp() {
    Bitmap b(256, 1);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) b.scanLine(0)[3 * i + c] = static_cast<std::uint8_t>(i);
    return b;
}

int rampAt(const Bitmap& b, int i) {
    return b.scanLine(0)[3 * i];
}

struct TableCase {
    const char* name;
    std::function<void(Bitmap&)> op;
    std::vector<std::pair<int, int>> expected;  // (i, table[i])
};

// Expected entries worked out from the table formulas.
TEST(ColorFilters, ChannelTablesMatchTheirFormulas) {
    const std::vector<TableCase> cases = {
        // (127 - 127.5) * 1 + 127 = 126.5 -> 126 and 128.5 -> 128 (halves to even);
        // -127.5 -> 0 and 382.5 -> 255 after clamping.
        {"contrast +100",
         [](Bitmap& b) { AdjustContrast(b, 100); },
         {{0, 0}, {127, 126}, {128, 128}, {255, 255}}},
        // (i - 127.5) * -1 + i = 127.5 for every i -> 128.
        {"contrast -100",
         [](Bitmap& b) { AdjustContrast(b, -100); },
         {{0, 128}, {1, 128}, {127, 128}, {128, 128}, {254, 128}, {255, 128}}},
        // k = 0.5: -0.25 + 127 = 126.75 -> 127; 36.25 + 200 = 236.25 -> 236; -63.75 -> 0.
        {"contrast +50",
         [](Bitmap& b) { AdjustContrast(b, 50); },
         {{0, 0}, {127, 127}, {200, 236}}},
        // k = 0.2 as a double is 0.2 + 1.1e-17: in extended precision 2.5 k + 130 lies just
        // above 130.5 and gives 131, 7.5 k + 135 just above 136.5 gives 137 (in double both
        // sums are exact ties and would round to the even 130 and 136).
        {"contrast +20",
         [](Bitmap& b) { AdjustContrast(b, 20); },
         {{125, 124}, {130, 131}, {135, 137}}},
        {"brightness +255",
         [](Bitmap& b) { AdjustBrightness(b, 255); },
         {{0, 255}, {128, 255}, {255, 255}}},
        {"brightness -255",
         [](Bitmap& b) { AdjustBrightness(b, -255); },
         {{0, 0}, {128, 0}, {255, 0}}},
        {"brightness +10",
         [](Bitmap& b) { AdjustBrightness(b, 10); },
         {{0, 10}, {5, 15}, {245, 255}, {250, 255}}},
        // e = 2.0 / 2.2 = 0.909: 255 (128/255)^e = 136.28; (1/255)^e * 255 = 1.65.
        {"gamma 2.0 brightens",
         [](Bitmap& b) { AdjustGamma(b, 2.0); },
         {{0, 0}, {1, 2}, {128, 136}, {254, 254}, {255, 255}}},
        // e = 1.0909: 120.23 and 0.60.
        {"gamma 2.4 darkens",
         [](Bitmap& b) { AdjustGamma(b, 2.4); },
         {{0, 0}, {1, 1}, {128, 120}, {254, 254}, {255, 255}}},
        {"solarize",
         [](Bitmap& b) { Solarize(b); },
         {{0, 0}, {127, 127}, {128, 127}, {200, 55}, {255, 0}}},
    };
    for (const auto& c : cases) {
        Bitmap b = greyRamp();
        c.op(b);
        for (auto [i, v] : c.expected) EXPECT_EQ(rampAt(b, i), v) << c.name << " at " << i;
    }
}

TEST(ColorFilters, EditorGammaOf22fIsTheIdentity) {
    // 2.2f / 2.2 exceeds 1 by about 2e-8: no entry moves.
    Bitmap b = greyRamp();
    const Bitmap before = b;
    AdjustGamma(b, 2.2f);
    EXPECT_TRUE(b.samePixels(before));
}

TEST(ColorFilters, OutOfRangeArgumentsDoNothing) {
    const std::vector<std::pair<const char*, std::function<void(Bitmap&)>>> noOps = {
        {"brightness 0", [](Bitmap& b) { AdjustBrightness(b, 0); }},
        {"brightness 256", [](Bitmap& b) { AdjustBrightness(b, 256); }},
        {"brightness -256", [](Bitmap& b) { AdjustBrightness(b, -256); }},
        {"contrast 0", [](Bitmap& b) { AdjustContrast(b, 0); }},
        {"contrast 101", [](Bitmap& b) { AdjustContrast(b, 101); }},
        {"contrast -101", [](Bitmap& b) { AdjustContrast(b, -101); }},
        {"rgb 0,0,0", [](Bitmap& b) { AdjustRGB(b, 0, 0, 0); }},
        {"rgb 300 red", [](Bitmap& b) { AdjustRGB(b, 300, 10, 10); }},
        {"rgb -300 blue", [](Bitmap& b) { AdjustRGB(b, 10, 10, -300); }},
        {"gamma NaN", [](Bitmap& b) { AdjustGamma(b, std::nan("")); }},
    };
    for (const auto& [name, op] : noOps) {
        // An 8-bit picture shows that not even the conversion to 24 bits happens.
        Bitmap b(2, 1, PixelFormat::pf8bit);
        b.setPalette(greyPalette());
        b.scanLine(0)[0] = 10;
        b.scanLine(0)[1] = 250;
        const Bitmap before = b;
        int notified = 0;
        b.addObserver([&] { ++notified; });
        op(b);
        EXPECT_TRUE(b.samePixels(before)) << name;
        EXPECT_EQ(notified, 0) << name;
    }
}

TEST(ColorFilters, GrayscaleRoundsHalvesToEven) {
    // s = 30R + 59G + 11B, y = Round(s / 100):
    // red 255 -> 7650 -> 76.5 -> 76; (5, 0, 0) -> 150 -> 1.5 -> 2; (1, 0, 20) -> 250 -> 2;
    // (0, 5, 5) -> 350 -> 4; green 255 -> 15045 -> 150; white -> 25500 -> 255.
    Bitmap b = grid("ff0000 050000 010014 000505 00ff00 ffffff");
    MakeGrayscale(b);
    EXPECT_EQ(hex(b), "4c4c4c 020202 020202 040404 969696 ffffff");
}

TEST(ColorFilters, SepiaNegativeAndRgb) {
    // Sepia: Y of grey 128 = (256 * 128 + 128) >> 8 = 128; 255 (128/255)^0.75 = 152.07 and
    // 255 (128/255)^1.33 = 101.96. Red: Y = (77 * 255 + 128) >> 8 = 77 -> 103.87, 51.87.
    Bitmap s = grid("808080 ffffff 000000 ff0000");
    MakeSepia(s);
    EXPECT_EQ(hex(s), "988066 ffffff 000000 684d34");

    Bitmap n = grid("000000 ff8001 | 123456 fefefe");
    MakeNegative(n);
    EXPECT_EQ(hex(n), "ffffff 007ffe | edcba9 010101");

    // Each channel moves by its own offset and clamps.
    Bitmap r = grid("000000 ffffff 806040");
    AdjustRGB(r, 255, -10, 20);
    EXPECT_EQ(hex(r), "ff0014 fff5ff ff5654");
}

TEST(ColorFilters, ToneTableAtLuminance0_128_255) {
    // Grey v has luminance (2^21 v + 2^20) >> 21 = v, so grey pixels show table entries.
    // Hand check for red at 0: r = 2940207 * 160 - 373827830 = 96605290 -> >> 21 = 46;
    // g = -721706 * 120 - 1497652 * 160 + 284016801 < 0 -> 0; b = 3716153 * 120 - 472760975
    // < 0 -> 0.
    struct Case {
        ToneChroma tone;
        const char* expected;
    };
    const Case cases[] = {
        {kToneRed, "2e0000 ae6b73 ffeaf2"},
        {kToneGreen, "001600 599673 d8fff2"},
        {kToneBlue, "00083a 5988ba d8ffff"},
        {kToneYellow, "120400 92843e ffffbd"},
    };
    for (const auto& c : cases) {
        Bitmap b = grid("000000 808080 ffffff");
        ToneFilter(b, c.tone);
        EXPECT_EQ(hex(b), c.expected) << int(c.tone.cb) << "," << int(c.tone.cr);
    }
    EXPECT_EQ(YCbCrToRGB(128, 120, 160), (Rgb{174, 107, 115}));
}

TEST(ColorFilters, EmbossComparesWithLowerRightNeighbour) {
    // Means: row 0 = 90, 30, 60 (0x5a5a5a, (0+0+90)/3, 0x3c3c3c); row 1 = 0, 255, 100.
    // (0,0): 255 - 90 + 128 = 293 -> 255. (1,0): 100 - 30 + 128 = 198.
    // (2,0) last column: 100 - 60 + 128 = 168. Last row compares within the row:
    // (0,1): 255 - 0 + 128 -> 255; (1,1): 100 - 255 + 128 = -27 -> 0; (2,1): itself -> 128.
    Bitmap b = grid("5a5a5a 00005a 3c3c3c | 000000 ffffff 646464");
    b = Emboss(std::move(b));
    EXPECT_EQ(hex(b), "ffffff c6c6c6 a8a8a8 | ffffff 000000 808080");

    EXPECT_EQ(hex(Emboss(grid("ff00ff"))), "808080");
    // Bright pixel over a black lower-right neighbour and the opposite case.
    EXPECT_EQ(hex(Emboss(grid("ffffff 000000 | 000000 000000"))), "000000 808080 | 808080 808080");
    EXPECT_EQ(hex(Emboss(grid("000000 ffffff | ffffff ffffff"))), "ffffff 808080 | 808080 808080");
}

TEST(ColorFilters, SharpenKeepsFlatAreasAndRepeatsEdges) {
    EXPECT_EQ(hex(Convolve3x3(grid("7b2dc8 7b2dc8 7b2dc8 | 7b2dc8 7b2dc8 7b2dc8"), kSharpenKernel)),
              "7b2dc8 7b2dc8 7b2dc8 | 7b2dc8 7b2dc8 7b2dc8");
    EXPECT_EQ(hex(Convolve3x3(grid("123456"), kSharpenKernel)), "123456");
    // One row, red 100, 160, 40 (other channels 0). Rows above and below repeat the row.
    // x=0: middle -100 + 2400 - 160 = 2140, outer rows -100 - 100 - 160 = -360 each:
    //      1420 / 16 = 88.75 -> 88 (0x58).
    // x=1: 3700 - 2 * 300 = 3100 -> 193.75 -> 193 (0xc1).
    // x=2: -160 + 960 - 40 = 760, outer -240 each: 280 -> 17.5 -> 17 (0x11).
    EXPECT_EQ(hex(Convolve3x3(grid("640000 a00000 280000"), kSharpenKernel)),
              "580000 c10000 110000");
}

TEST(ColorFilters, ConvolutionDividesTowardZero) {
    struct Case {
        std::int16_t centre;
        std::uint8_t divisor, bias;
        const char* in;
        const char* expected;
    };
    const Case cases[] = {
        // -3 / 2 = -1 (not -2) + 10 = 9; -4 / 2 = -2 -> 8.
        {-1, 2, 10, "030304", "090908"},
        // -4 / 3 = -1 -> 9; -7 / 3 = -2 -> 8; -6 / 3 = -2 -> 8.
        {-1, 3, 10, "040706", "090808"},
        // 200 * 255 = 51000 needs more than 16 bits: 51000 / 255 = 200; 200 * 3 / 255 = 2.
        {200, 255, 0, "ff0300", "c80200"},
        // Divisor 1, bias 0: 7 * 40 = 280 -> 255.
        {7, 1, 0, "280100", "ff0700"},
    };
    for (const auto& c : cases) {
        std::array<std::int16_t, 9> k{};
        k[4] = c.centre;
        EXPECT_EQ(hex(Convolve3x3(grid(c.in), k, c.divisor, c.bias)), c.expected) << c.in;
    }
}

TEST(ColorFilters, NeighbourhoodFiltersHandEmptyAndBadInputBack) {
    EXPECT_TRUE(Emboss(Bitmap()).isEmpty());
    EXPECT_TRUE(Convolve3x3(Bitmap(), kSharpenKernel).isEmpty());
    // Divisor 0 is outside 1 ... 255: the source comes back as it was, not divided by zero.
    const Bitmap src = grid("102030 405060");
    EXPECT_TRUE(Convolve3x3(src, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 0, 0).samePixels(src));

    // A palettised source is expanded first (its rows are too short to read as 24-bit).
    Bitmap grey(3, 2, PixelFormat::pf8bit);
    grey.setPalette(greyPalette());
    grey.scanLine(0)[0] = 255;
    grey.scanLine(1)[2] = 200;
    Bitmap wide = grey;
    wide.convertTo24();
    EXPECT_TRUE(Emboss(grey).samePixels(Emboss(wide)));
    EXPECT_TRUE(Convolve3x3(grey, kSharpenKernel).samePixels(Convolve3x3(wide, kSharpenKernel)));
}

TEST(ColorFilters, NotifiesOnceWhenPixelsChange) {
    const std::vector<std::pair<const char*, std::function<void(Bitmap&)>>> ops = {
        {"table", [](Bitmap& b) { ApplyChannelTable(b, ChannelTable{}); }},
        {"gamma", [](Bitmap& b) { AdjustGamma(b, 1.0); }},
        {"brightness", [](Bitmap& b) { AdjustBrightness(b, 5); }},
        {"contrast", [](Bitmap& b) { AdjustContrast(b, 5); }},
        {"solarize", [](Bitmap& b) { Solarize(b); }},
        {"negative", [](Bitmap& b) { MakeNegative(b); }},
        {"grey", [](Bitmap& b) { MakeGrayscale(b); }},
        {"sepia", [](Bitmap& b) { MakeSepia(b); }},
        {"rgb", [](Bitmap& b) { AdjustRGB(b, 1, 0, 0); }},
        {"tone", [](Bitmap& b) { ToneFilter(b, kToneBlue); }},
    };
    for (const auto& [name, op] : ops) {
        Bitmap b = grid("c08040 102030 | ffffff 000000");
        int notified = 0;
        b.addObserver([&] { ++notified; });
        op(b);
        EXPECT_EQ(notified, 1) << name;

        // A 0 x 0 picture is left alone and nobody is told.
        Bitmap empty;
        int emptyNotified = 0;
        empty.addObserver([&] { ++emptyNotified; });
        op(empty);
        EXPECT_TRUE(empty.isEmpty()) << name;
        EXPECT_EQ(emptyNotified, 0) << name;
    }
}

TEST(ColorFilters, IdentityGammaOnlyConverts) {
    // Already 24 bits: nothing to do, no notification.
    Bitmap b = grid("c08040 102030");
    int notified = 0;
    b.addObserver([&] { ++notified; });
    AdjustGamma(b, 2.2f);
    EXPECT_EQ(notified, 0);

    // An 8-bit grey picture is expanded through its palette, which observers must hear of.
    Bitmap g(3, 1, PixelFormat::pf8bit);
    g.setPalette(greyPalette());
    g.scanLine(0)[0] = 0;
    g.scanLine(0)[1] = 128;
    g.scanLine(0)[2] = 255;
    int gNotified = 0;
    g.addObserver([&] { ++gNotified; });
    AdjustGamma(g, 2.2f);
    EXPECT_EQ(g.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(hex(g), "000000 808080 ffffff");
    EXPECT_EQ(gNotified, 1);
}

TEST(ColorFilters, FiltersWithoutOwnConversionStillReadPalettedRowsSafely) {
    // Reading an 8-bit row of 3 pixels as 24-bit pixels would run past the row; these
    // operations bring the picture to 24 bits first.
    const std::vector<std::pair<const char*, std::function<void(Bitmap&)>>> ops = {
        {"sepia", [](Bitmap& b) { MakeSepia(b); }},
        {"rgb", [](Bitmap& b) { AdjustRGB(b, 0, 0, 1); }},
        {"tone", [](Bitmap& b) { ToneFilter(b, kToneRed); }},
    };
    for (const auto& [name, op] : ops) {
        Bitmap g(3, 3, PixelFormat::pf8bit);
        g.setPalette(greyPalette());
        for (int y = 0; y < 3; ++y) g.scanLine(y)[1] = 128;
        Bitmap expected = g;
        expected.convertTo24();
        op(expected);
        op(g);
        EXPECT_EQ(g.pixelFormat(), PixelFormat::pf24bit) << name;
        EXPECT_TRUE(g.samePixels(expected)) << name;
    }
}

}  // namespace
}  // namespace olmo
