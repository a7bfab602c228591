/*
 * Tests the Bitmap class. It covers row stride padding, deep copies and moves, conversion of
 * indexed and direct formats to 24 bits, observer notification, and refusal of invalid sizes.
 */
#include <gtest/gtest.h>

#include "imaging/Bitmap.h"
#include "imaging/Errors.h"

using namespace olmo;

TEST(Bitmap, StrideIsPaddedToFourBytes) {
    struct Case {
        int width;
        PixelFormat format;
        std::size_t stride;
    };
    // Each row's byte count is rounded up to a multiple of four. For example, 5 × 3 = 15 bytes
    // becomes 16; 33 one-bit pixels need 5 bytes and become 8; 9 four-bit pixels need 5 bytes and
    // become 8; width 0 gives 0.
    const Case cases[] = {{1, PixelFormat::pf24bit, 4},  {3, PixelFormat::pf24bit, 12},
                          {5, PixelFormat::pf24bit, 16}, {33, PixelFormat::pf1bit, 8},
                          {9, PixelFormat::pf4bit, 8},   {5, PixelFormat::pf8bit, 8},
                          {3, PixelFormat::pf16bit, 8},  {0, PixelFormat::pf24bit, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(Bitmap::strideFor(c.width, c.format), c.stride) << c.width;
        EXPECT_EQ(Bitmap(c.width, 2, c.format).stride(), c.stride);
    }
}

TEST(Bitmap, CopyIsDeepAndMoveLeavesEmpty) {
    Bitmap a(2, 2);
    a.scanLine(1)[3] = 77;
    Bitmap b = a;
    b.scanLine(1)[3] = 1;
    EXPECT_EQ(a.scanLine(1)[3], 77);
    Bitmap c = std::move(a);
    EXPECT_EQ(c.scanLine(1)[3], 77);
    EXPECT_TRUE(a.isEmpty());
}

TEST(Bitmap, IndexedFormatsExpandThroughThePalette) {
    Bitmap g(9, 1, PixelFormat::pf1bit);
    g.setPalette({{0, 0, 0, 0}, {10, 20, 30, 0}});
    g.scanLine(0)[0] = 0x80;  // first pixel set
    // One-bit rows put the leftmost pixel in the high bit, so this is pixel 8, whose 24-bit bytes
    // start at 8 × 3 = 24.
    g.scanLine(0)[1] = 0x80;  // ninth pixel set
    g.convertTo24();
    ASSERT_EQ(g.pixelFormat(), PixelFormat::pf24bit);
    const std::uint8_t* r = g.scanLine(0);
    EXPECT_EQ(r[0], 10);
    EXPECT_EQ(r[2], 30);
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[24], 10);
    EXPECT_TRUE(g.palette().empty());

    Bitmap f(3, 1, PixelFormat::pf4bit);
    f.setPalette(greyPalette(16));
    // The high nibble holds the first pixel. Index 15 maps to 255 and index 5 to 85, so
    // greyPalette(16) steps by 17.
    f.scanLine(0)[0] = 0x0F;  // pixel 0 = index 0, pixel 1 = index 15
    f.scanLine(0)[1] = 0x50;  // pixel 2 = index 5
    f.convertTo24();
    EXPECT_EQ(f.scanLine(0)[0], 0);
    EXPECT_EQ(f.scanLine(0)[3], 255);
    EXPECT_EQ(f.scanLine(0)[6], 85);
}

TEST(Bitmap, DirectFormatsRoundTripThroughTwentyFourBits) {
    Bitmap b(1, 1);
    b.scanLine(0)[0] = 0xFF;
    b.scanLine(0)[1] = 0xFF;
    b.scanLine(0)[2] = 0xFF;
    for (PixelFormat f : {PixelFormat::pf15bit, PixelFormat::pf16bit, PixelFormat::pf32bit}) {
        Bitmap c = b;
        c.setPixelFormat(f);
        c.convertTo24();
        EXPECT_TRUE(c.samePixels(b)) << static_cast<int>(f);
    }
}

TEST(Bitmap, ObserversHearChangedOnceAndAreNotCopied) {
    Bitmap a(1, 1);
    int calls = 0;
    const auto id = a.addObserver([&] { ++calls; });
    a.changed();
    // The copy does not carry the observer over, so copy.changed() leaves calls at 1.
    Bitmap copy = a;
    copy.changed();
    EXPECT_EQ(calls, 1);
    a.removeObserver(id);
    a.changed();
    EXPECT_EQ(calls, 1);
}

TEST(Bitmap, RefusesOversizedAndNegativeSizes) {
    EXPECT_THROW(Bitmap(-1, 4), InvalidImageError);
    EXPECT_THROW(Bitmap(49157, 27397), InvalidImageError);
    // A zero-sized bitmap is allowed, unlike a negative width.
    EXPECT_NO_THROW(Bitmap(0, 0));
}
