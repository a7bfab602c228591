#include "codecs/PlaceholderPicture.h"

#include <gtest/gtest.h>

using namespace olmo;

TEST(PlaceholderPicture, SeventyPixelsSquareTwoColoursWithTheSheetOutline) {
    Bitmap bmp = fileBmpPlaceholder();
    ASSERT_EQ(bmp.width(), 70);
    ASSERT_EQ(bmp.height(), 70);
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::pf1bit);
    bmp.convertTo24();

    auto isBlack = [&](int x, int y) { return bmp.scanLine(y)[3 * x] == 0; };
    int left = 70, right = -1, top = 70, bottom = -1, black = 0;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 70; ++x) {
            const std::uint8_t* p = bmp.scanLine(y) + 3 * x;
            const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
            ASSERT_TRUE(white || (p[0] == 0 && p[1] == 0 && p[2] == 0)) << x << "," << y;
            if (white) continue;
            ++black;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, 15);
    EXPECT_EQ(right, 52);
    EXPECT_EQ(top, 12);
    EXPECT_EQ(bottom, 59);
    // An outline, not a filled sheet: the middle is white, the corners of the sheet's box
    // other than the folded one are black, the folded corner itself is cut away.
    EXPECT_FALSE(isBlack(33, 35));
    EXPECT_TRUE(isBlack(15, 12));
    EXPECT_TRUE(isBlack(15, 59));
    EXPECT_TRUE(isBlack(52, 59));
    EXPECT_FALSE(isBlack(52, 12));
    EXPECT_LT(black, 400);
}
