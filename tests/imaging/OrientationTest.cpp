// Standing pictures upright: each Orientation value against the TIFF definition of where the
// stored pixels go, on a small picture whose every pixel differs.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "imaging/Orientation.h"

using namespace olmo;

namespace {

// Stored pixel (x, y) holds (x, y, 7) so that every pixel says where it came from.
Bitmap numbered(int width, int height) {
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
        }
    return b;
}

struct Point {
    int x, y;
};

TEST(Orientation, EachValuePutsTheStoredPixelsWhereTheTagSays) {
    constexpr int W = 5, H = 3;
    // For the upright pixel (x, y): the stored pixel it shows.
    const struct {
        int orientation;
        std::function<Point(int, int)> stored;
    } cases[] = {
        {1,
         [](int x, int y) {
             return Point{x, y};
         }},
        {2,
         [](int x, int y) {
             return Point{W - 1 - x, y};
         }},
        {3,
         [](int x, int y) {
             return Point{W - 1 - x, H - 1 - y};
         }},
        {4,
         [](int x, int y) {
             return Point{x, H - 1 - y};
         }},
        {5,
         [](int x, int y) {
             return Point{y, x};
         }},
        {6,
         [](int x, int y) {
             return Point{y, H - 1 - x};
         }},
        {7,
         [](int x, int y) {
             return Point{W - 1 - y, H - 1 - x};
         }},
        {8,
         [](int x, int y) {
             return Point{W - 1 - y, x};
         }},
        {0,
         [](int x, int y) {
             return Point{x, y};
         }},
        {9,
         [](int x, int y) {
             return Point{x, y};
         }},
    };
    for (const auto& c : cases) {
        Bitmap b = numbered(W, H);
        orientBitmap(b, c.orientation);
        const PixelSize upright = orientedSize({W, H}, c.orientation);
        ASSERT_EQ(b.width(), upright.width) << c.orientation;
        ASSERT_EQ(b.height(), upright.height) << c.orientation;
        EXPECT_EQ(orientationSwapsAxes(c.orientation), upright.width == H) << c.orientation;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const Point s = c.stored(x, y);
                const std::uint8_t* p = b.scanLine(y) + 3 * x;
                ASSERT_EQ(p[0], s.x) << "orientation " << c.orientation << " at " << x << "," << y;
                ASSERT_EQ(p[1], s.y) << "orientation " << c.orientation << " at " << x << "," << y;
            }
    }
}

}  // namespace
