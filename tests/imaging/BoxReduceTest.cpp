#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "imaging/Bitmap.h"
#include "imaging/BoxReduce.h"

using namespace olmo;

namespace {

// A bitmap whose channels are (v, v + 1, 255 - v) with v = value(x, y).
template <typename F>
Bitmap boxSource(int w, int h, F value) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = value(x, y);
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(v);
            p[1] = static_cast<std::uint8_t>(v + 1);
            p[2] = static_cast<std::uint8_t>(255 - v);
        }
    return b;
}

}  // namespace

TEST(BoxReduce, TwoByTwoMeansTruncatedAndPartialBlocksDropped) {
    // 5 x 3 -> 2 x 1; the last column and the last row (value 99) are dropped.
    // Blue of block 0: 1 + 2 + 5 + 6 = 14 >> 2 = 3; block 1: 3 + 4 + 7 + 9 = 23 >> 2 = 5.
    // Green adds 4 to each sum: 18 >> 2 = 4, 27 >> 2 = 6; red 1020 - 14 = 1006 >> 2 = 251
    // and 997 >> 2 = 249.
    const int v[3][5] = {{1, 2, 3, 4, 99}, {5, 6, 7, 9, 99}, {99, 99, 99, 99, 99}};
    Bitmap b = boxSource(5, 3, [&](int x, int y) { return v[y][x]; });
    BoxReduce2(b);
    ASSERT_EQ(b.width(), 2);
    ASSERT_EQ(b.height(), 1);
    const std::uint8_t expected[] = {3, 4, 251, 5, 6, 249};
    EXPECT_EQ(std::memcmp(b.scanLine(0), expected, sizeof expected), 0);
}

TEST(BoxReduce, FourAndEight) {
    // 4 x 4 of 0 .. 15: sum 120 >> 4 = 7 (green 136 >> 4 = 8, red 4080 - 120 >> 4 = 247).
    Bitmap four = boxSource(5, 4, [](int x, int y) { return 4 * y + x; });
    BoxReduce4(four);
    ASSERT_EQ(four.width(), 1);
    ASSERT_EQ(four.height(), 1);
    EXPECT_EQ(four.scanLine(0)[0], 7);
    EXPECT_EQ(four.scanLine(0)[1], 8);
    EXPECT_EQ(four.scanLine(0)[2], 247);
    // 17 x 9 -> 2 x 1; block 1 is 255 apart from one 0: 63 * 255 = 16065 >> 6 = 251.
    Bitmap eight = boxSource(17, 9, [](int x, int y) { return x == 9 && y == 3 ? 0 : 255; });
    BoxReduce8(eight);
    ASSERT_EQ(eight.width(), 2);
    EXPECT_EQ(eight.height(), 1);
    EXPECT_EQ(eight.scanLine(0)[0], 255);
    EXPECT_EQ(eight.scanLine(0)[3], 251);
}

TEST(BoxReduce, ConvertsNotifiesAndLeavesEmptyAlone) {
    Bitmap g(2, 2, PixelFormat::pf8bit);
    g.setPalette(greyPalette());
    std::memset(g.scanLine(0), 10, 2);
    std::memset(g.scanLine(1), 21, 2);
    int notified = 0;
    g.addObserver([&] { ++notified; });
    BoxReduce2(g);
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(g.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_EQ(g.scanLine(0)[0], 15);  // (10 + 10 + 21 + 21) >> 2 = 62 >> 2
    Bitmap empty;
    BoxReduce8(empty);
    EXPECT_TRUE(empty.isEmpty());
    Bitmap small(3, 3);
    BoxReduce4(small);  // no whole block
    EXPECT_EQ(small.width(), 0);
    EXPECT_EQ(small.height(), 0);
}
