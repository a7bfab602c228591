// Region resize: every part of the target equals the same part of the full ResizeBitmap
// result, byte for byte, whichever passes run and wherever the part lies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "imaging/Bitmap.h"
#include "imaging/Errors.h"
#include "imaging/Stretch.h"

using namespace olmo;

namespace {

Bitmap randomBitmap(std::mt19937& rng, int w, int h) {
    Bitmap b(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(byte(rng));
    return b;
}

// Where region and full differ first, or "" when region is full's part at (left, top).
std::string firstDifference(const Bitmap& full, const Bitmap& region, int left, int top) {
    for (int y = 0; y < region.height(); ++y)
        for (int x = 0; x < region.width(); ++x)
            if (std::memcmp(full.scanLine(top + y) + 3 * (left + x), region.scanLine(y) + 3 * x,
                            3) != 0)
                return "pixel (" + std::to_string(left + x) + ", " + std::to_string(top + y) + ")";
    return {};
}

// Cuts the whole target into tiles of tileW x tileH (the last ones smaller) and compares
// each with the full resize.
void expectTilesMatch(const Bitmap& source, PixelSize target, int tileW, int tileH) {
    Bitmap full(source);
    ResizeBitmap(full, target.width, target.height);
    for (int top = 0; top < target.height; top += tileH)
        for (int left = 0; left < target.width; left += tileW) {
            const PlacedRect r{left, top, left + tileW, top + tileH};
            const Bitmap part = ResizeBitmapRegion(source, target.width, target.height, r);
            ASSERT_EQ(part.width(), std::min(tileW, target.width - left));
            ASSERT_EQ(part.height(), std::min(tileH, target.height - top));
            ASSERT_EQ(firstDifference(full, part, left, top), "")
                << source.width() << "x" << source.height() << " -> " << target.width << "x"
                << target.height << ", tile at " << left << "," << top;
        }
}

PixelSize times(PixelSize s, double factor) {
    return {static_cast<int>(std::trunc(s.width * factor)),
            static_cast<int>(std::trunc(s.height * factor))};
}

constexpr double kZoomFactors[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0};

struct ZoomSource {
    PixelSize picture;
    PixelSize base;  // the fitted size a window would start from
};

// Every zoom step of the preview window, from the full size and from a smaller base size,
// cut into tiles of awkward sizes so that tiles start on every kind of column and row:
// the edges, the linear border of the enlargement and split pixels of the reduction.
TEST(ResizeRegion, EveryZoomStepInBothModesMatchesTheFullResize) {
    std::mt19937 rng(11);
    const ZoomSource sources[] = {
        {{37, 23}, {25, 15}},
        {{23, 41}, {13, 23}},
        {{64, 48}, {40, 30}},
        {{5, 4}, {4, 3}},
    };
    for (const ZoomSource& s : sources) {
        const Bitmap source = randomBitmap(rng, s.picture.width, s.picture.height);
        for (const double f : kZoomFactors) {
            for (const PixelSize target : {times(s.picture, f), times(s.base, f)}) {
                if (target.width <= 0 || target.height <= 0) continue;
                SCOPED_TRACE(testing::Message() << "factor " << f);
                expectTilesMatch(source, target, 7, 5);
                expectTilesMatch(source, target, 1, 1);
            }
        }
    }
}

// The passes one at a time and the extremes: one axis unchanged, a single row or column
// enlarged, reductions too large for 32-bit sums, one output pixel.
TEST(ResizeRegion, SingleAxisAndExtremeRatiosMatchTheFullResize) {
    std::mt19937 rng(12);
    struct Case {
        PixelSize source, target;
    };
    const Case cases[] = {
        {{30, 20}, {71, 20}},   // width enlarged only
        {{30, 20}, {11, 20}},   // width reduced only
        {{30, 20}, {30, 57}},   // height enlarged only
        {{30, 20}, {30, 7}},    // height reduced only
        {{30, 20}, {30, 20}},   // nothing to do: a plain copy
        {{1, 9}, {6, 25}},      // one column repeated
        {{9, 1}, {25, 4}},      // one row repeated
        {{2, 2}, {9, 9}},       // linear blends only
        {{600, 3}, {2, 2}},     // 300 pixels per output: 64-bit sums
        {{3, 700}, {2, 2}},     // the same across rows
        {{40, 30}, {1, 1}},     // one output pixel
        {{40, 30}, {120, 10}},  // enlarged one way, reduced the other
    };
    for (const Case& c : cases) {
        const Bitmap source = randomBitmap(rng, c.source.width, c.source.height);
        expectTilesMatch(source, c.target, 3, 4);
    }
}

TEST(ResizeRegion, RegionIsClippedToTheTarget) {
    std::mt19937 rng(13);
    const Bitmap source = randomBitmap(rng, 20, 10);
    Bitmap full(source);
    ResizeBitmap(full, 60, 30);
    const Bitmap part = ResizeBitmapRegion(source, 60, 30, {50, -4, 75, 8});
    ASSERT_EQ(part.width(), 10);
    ASSERT_EQ(part.height(), 8);
    EXPECT_EQ(firstDifference(full, part, 50, 0), "");
    EXPECT_TRUE(ResizeBitmapRegion(source, 60, 30, {60, 0, 70, 10}).isEmpty());
    EXPECT_TRUE(ResizeBitmapRegion(source, 60, 30, {10, 10, 10, 20}).isEmpty());
    EXPECT_TRUE(ResizeBitmapRegion(Bitmap(), 60, 30, {0, 0, 10, 10}).isEmpty());
}

TEST(ResizeRegion, BadSizesAndFormatsAreRefused) {
    const Bitmap source(10, 10);
    EXPECT_THROW(ResizeBitmapRegion(source, 0, 5, {0, 0, 1, 1}), ImageMathError);
    EXPECT_THROW(ResizeBitmapRegion(source, 5, -1, {0, 0, 1, 1}), ImageMathError);
    const Bitmap indexed(10, 10, PixelFormat::pf8bit);
    EXPECT_THROW(ResizeBitmapRegion(indexed, 20, 20, {0, 0, 1, 1}), ImageContractError);
}

}  // namespace
