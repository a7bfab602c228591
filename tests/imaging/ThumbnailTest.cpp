#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <tuple>

#include "imaging/Errors.h"
#include "imaging/Fit.h"
#include "imaging/Thumbnail.h"

using namespace olmo;

namespace {

constexpr Rgb kBackground{0xF0, 0xE0, 0xD0};
constexpr Rgb kRed{200, 10, 20};

Rgb pixel(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + 3 * x;
    return {p[2], p[1], p[0]};
}

Bitmap filled(int w, int h, Rgb c) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            b.scanLine(y)[3 * x] = c.blue;
            b.scanLine(y)[3 * x + 1] = c.green;
            b.scanLine(y)[3 * x + 2] = c.red;
        }
    return b;
}

// A picture of the given full size that decodes like a JPEG (each side divided, rounded up)
// and records the denominator it was asked for.
struct FakeJpeg {
    PixelSize full;
    Rgb colour = kRed;
    int asked = 0;
    ThumbnailPicture picture() {
        return {full, [this](int d) {
                    asked = d;
                    const PixelSize s = decodedSize(full, d);
                    return filled(s.width, s.height, colour);
                }};
    }
};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance;
}

// Inside the placed rectangle the flat picture (the area-average reduction leaves it a
// little uneven, which the sharpening enlarges), outside it exactly the background.
void expectPlacedOnBackground(const Bitmap& cell, const PlacedRect& r, Rgb inside,
                              int tolerance = 0) {
    int wrong = 0;
    for (int y = 0; y < cell.height(); ++y)
        for (int x = 0; x < cell.width(); ++x) {
            const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (in ? !near(pixel(cell, x, y), inside, tolerance) : pixel(cell, x, y) != kBackground)
                ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace

TEST(Thumbnail, FitsPlacesAndReducesByTheWidthRatio) {
    const struct {
        PixelSize picture;
        PixelSize cell;
        int denominator;
        PlacedRect placed;
    } cases[] = {
        {{4000, 3000}, {70, 70}, 8, {0, 9, 70, 61}},  // 500 x 375 -> 70 x Round(52.5) = 52
        {{3000, 4000}, {70, 70}, 8, {8, 0, 61, 70}},  // 375 x 500 -> 70 x 93 -> 53 x 70
        {{60, 40}, {70, 70}, 1, {5, 15, 65, 55}},     // never enlarged
        {{100, 2000}, {70, 70}, 1, {33, 0, 37, 70}},  // 70 x 1400 -> Round(3.5) = 4 x 70
        {{1600, 1200}, {48, 48}, 8, {0, 6, 48, 42}},  // 200 x 150 -> 48 x 36
        {{1600, 1200}, {98, 84}, 8, {0, 5, 98, 79}},  // the open dialog: 98 x 74
        {{300, 3000}, {70, 70}, 4, {31, 0, 38, 70}},  // only the width counts: 75 x 750
        {{10000, 1}, {70, 70}, 8, {0, 34, 70, 35}},   // Round(0.056) = 0 kept at one row
    };
    for (const auto& c : cases) {
        for (const bool smooth : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << c.picture.width << " x " << c.picture.height << " in " << c.cell.width
                         << " x " << c.cell.height << (smooth ? " smooth" : " fast"));
            FakeJpeg jpeg{c.picture};
            Bitmap cell(c.cell.width, c.cell.height);
            const PlacedRect placed =
                smooth ? RenderThumbnailSmooth(cell, jpeg.picture(), kBackground, true)
                       : RenderThumbnailFast(cell, jpeg.picture(), kBackground);
            EXPECT_EQ(jpeg.asked, c.denominator);
            EXPECT_EQ(placed, c.placed);
            expectPlacedOnBackground(cell, placed, kRed, smooth ? 8 : 0);
        }
    }
}

TEST(Thumbnail, SharpensWithTheDivisor16Kernel) {
    // A 70 x 70 picture in a 70 cell is not resampled: only the sharpening changes it. At a
    // vertical edge between 0 and 200 the bright side gets (24 * 200 - 5 * 200) / 16 = 237
    // and the dark side (-3 * 200) / 16, clamped to 0.
    Bitmap picture = filled(70, 70, {200, 200, 200});
    for (int y = 0; y < 70; ++y) std::fill_n(picture.scanLine(y), 35 * 3, 0);
    for (const auto& [sharpen, dark, bright] :
         {std::tuple{true, 0, 237}, std::tuple{false, 0, 200}}) {
        Bitmap cell(70, 70);
        RenderThumbnailSmooth(cell, unreducedPicture(picture), kBackground, sharpen);
        EXPECT_EQ(pixel(cell, 34, 10).red, dark) << sharpen;
        EXPECT_EQ(pixel(cell, 35, 10).green, bright) << sharpen;
        EXPECT_EQ(pixel(cell, 60, 10).blue, 200) << sharpen;  // flat areas keep their value
    }
}

TEST(Thumbnail, FastStretchesWithoutBlendingSmoothResamples) {
    // Columns alternating black and white, 140 wide: ratio 2 box-reduces a bitmap to 70 x 70
    // of mid grey, so use an unreduced picture of 100 columns instead.
    Bitmap stripes(100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; x += 2) std::fill_n(stripes.scanLine(y) + 3 * x, 3, 255);
    std::set<int> fastValues, smoothValues;
    Bitmap fast(70, 70), smooth(70, 70);
    const PlacedRect r = RenderThumbnailFast(fast, unreducedPicture(stripes), kBackground);
    RenderThumbnailSmooth(smooth, unreducedPicture(stripes), kBackground, false);
    EXPECT_EQ(r, (PlacedRect{0, 17, 70, 52}));  // 70 x 35
    for (int x = 0; x < 70; ++x) {
        fastValues.insert(pixel(fast, x, 30).red);
        smoothValues.insert(pixel(smooth, x, 30).red);
    }
    EXPECT_EQ(fastValues, (std::set<int>{0, 255}));
    EXPECT_GT(smoothValues.size(), 2u);
}

TEST(Thumbnail, BitmapsAreBoxReduced) {
    // 1600 x 8: ratio 22 -> BoxReduce8 to 200 x 1, whose pixels are block means.
    Bitmap wide = filled(1600, 8, {80, 80, 80});
    for (int y = 0; y < 8; y += 2) std::fill_n(wide.scanLine(y), 1600 * 3, 160);  // mean 120
    Bitmap cell(70, 70);
    const PlacedRect r = RenderThumbnailSmooth(cell, boxReducedPicture(wide), kBackground, true);
    EXPECT_EQ(r, (PlacedRect{0, 34, 70, 35}));
    EXPECT_TRUE(near(pixel(cell, 10, 34), {120, 120, 120}, 8));

    // 800 x 4 reduces to 100 x 0: nothing to draw, the cell keeps its background.
    Bitmap flat = filled(800, 4, kRed);
    EXPECT_NO_THROW(RenderThumbnailFast(cell, boxReducedPicture(flat), kBackground));
    expectPlacedOnBackground(cell, {0, 0, 0, 0}, kBackground);
}

TEST(Thumbnail, CellFormatAndErrors) {
    // A cell of another format becomes 24-bit; an empty cell is an arithmetic error; a
    // failing reduction leaves the background.
    Bitmap indexed(48, 48, PixelFormat::pf8bit);
    FakeJpeg jpeg{{1600, 1200}};
    RenderThumbnailSmooth(indexed, jpeg.picture(), kBackground, true);
    EXPECT_EQ(indexed.pixelFormat(), PixelFormat::pf24bit);
    Bitmap empty;
    EXPECT_THROW(RenderThumbnailFast(empty, jpeg.picture(), kBackground), ImageMathError);
    Bitmap cell(70, 70);
    const ThumbnailPicture broken{{500, 500}, [](int) -> Bitmap { throw InvalidImageError("x"); }};
    EXPECT_THROW(RenderThumbnailSmooth(cell, broken, kBackground, true), InvalidImageError);
    expectPlacedOnBackground(cell, {0, 0, 0, 0}, kBackground);
}

TEST(Thumbnail, CatalogCellSizes) {
    const std::pair<int, int> cases[] = {{48, 48}, {60, 60},  {84, 78},
                                         {72, 70}, {100, 70}, {0, 70}};
    for (const auto& [setting, side] : cases) EXPECT_EQ(catalogCellSize(setting), side) << setting;
    EXPECT_EQ(rgbOfColorValue(0x00102030), (Rgb{0x30, 0x20, 0x10}));
}
