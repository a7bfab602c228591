#include <gtest/gtest.h>

#include "imaging/Errors.h"
#include "imaging/Fit.h"

using namespace olmo;

TEST(Fit, ThumbnailsInACell) {
    // ratio = width div cell width picks the decoding scale; a JPEG decodes to the size
    // divided and rounded up, which is then fitted and centred.
    const struct {
        PixelSize picture;
        int cell;
        int denominator;
        PixelSize fitted;
        PlacedRect placed;
    } cases[] = {
        // ratio 57 -> 1/8: 500 x 375; Round(70 / 500 * 375) = Round(52.5) = 52; at (0, 9).
        {{4000, 3000}, 70, 8, {70, 52}, {0, 9, 70, 61}},
        // ratio 42 -> 375 x 500; h = Round(70 / 375 * 500) = 93, then w = Round(70 / 93 * 70)
        // = Round(52.7) = 53; at (8, 0).
        {{3000, 4000}, 70, 8, {53, 70}, {8, 0, 61, 70}},
        // Smaller than the cell: not scaled, centred at (5, 15).
        {{60, 40}, 70, 1, {60, 40}, {5, 15, 65, 55}},
        // ratio 1: h = 1400, w = 70; then w = Round(70 / 1400 * 70) = Round(3.5) = 4; (33, 0).
        {{100, 2000}, 70, 1, {4, 70}, {33, 0, 37, 70}},
        // ratio 33 -> 200 x 150; 48 x 36 at (0, 6).
        {{1600, 1200}, 48, 8, {48, 36}, {0, 6, 48, 42}},
        // ratio 2 -> 1/2: 71 x 54 (rounded up); h = Round(70 / 71 * 54) = Round(53.2) = 53.
        {{141, 107}, 70, 2, {70, 53}, {0, 8, 70, 61}},
    };
    for (const auto& c : cases) {
        const int denominator = reductionForRatio(thumbnailRatio(c.picture.width, c.cell));
        EXPECT_EQ(denominator, c.denominator) << c.picture.width;
        const PixelSize fitted = fitInside(decodedSize(c.picture, denominator), {c.cell, c.cell});
        EXPECT_EQ(fitted, c.fitted) << c.picture.width << " x " << c.picture.height;
        EXPECT_EQ(placeThumbnail(fitted, {c.cell, c.cell}), c.placed) << c.picture.width;
    }
}

TEST(Fit, ExactFourByThreeIsAlways70By52) {
    // 70 / w * h is exactly 52.5 for every 4:3 size and must go to the even 52 (evaluated in
    // floating point, 260 x 195 would come out a hair above 52.5).
    for (int k = 18; k <= 3000; ++k)
        ASSERT_EQ(fitInside({4 * k, 3 * k}, {70, 70}), (PixelSize{70, 52})) << k;
}

TEST(Fit, QualityPreview) {
    const struct {
        PixelSize full;
        PixelSize panel;
        int denominator;
        PixelSize decoded;
        PixelSize shown;
    } cases[] = {
        // r = 3 -> half: 800 x 600; 443 x Round(443 / 800 * 600 = 332.25); 332 <= 345.
        {{1600, 1200}, {443, 345}, 2, {800, 600}, {443, 332}},
        // r = 8 -> eighth: 450 x 338 (337.5 rounded up); Round(443 / 450 * 338 = 332.7) = 333.
        {{3600, 2700}, {443, 345}, 8, {450, 338}, {443, 333}},
        // Smaller than the panel: full size, never enlarged.
        {{300, 200}, {443, 345}, 1, {300, 200}, {300, 200}},
        // Tall: width fits, height fitted: Round(345 / 600 * 400) = 230.
        {{400, 600}, {443, 345}, 1, {400, 600}, {230, 345}},
        // r = 4 -> quarter of 1800 x 1000 = 450 x 250; Round(443 / 450 * 250 = 246.1) = 246.
        {{1800, 1000}, {443, 345}, 4, {450, 250}, {443, 246}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitPreviewQuality(c.full, c.panel),
                  (PreviewFit{c.denominator, c.decoded, c.shown}))
            << c.full.width << " x " << c.full.height;
    EXPECT_THROW(fitPreviewQuality({100, 100}, {0, 345}), ImageMathError);
    EXPECT_THROW(fitPreviewQuality({100, 100}, {443, 0}), ImageMathError);
}

TEST(Fit, FastPreview) {
    const struct {
        PixelSize full;
        PixelSize panel;
        int denominator;
        PixelSize decoded;
        PixelSize shown;
    } cases[] = {
        // Height > 280: half scale, 300 x 200 lies inside the panel and is shown as it is.
        {{600, 400}, {443, 345}, 2, {300, 200}, {300, 200}},
        // Height <= 280 and width < 371: no halving, shown at 360 x 270.
        {{360, 270}, {443, 345}, 1, {360, 270}, {360, 270}},
        // Width 371 halves (186 x 140, rounded up); 370 x 280 does not.
        {{371, 280}, {200, 200}, 2, {186, 140}, {186, 140}},
        {{370, 280}, {443, 345}, 1, {370, 280}, {370, 280}},
        // Decoded 500 x 475, wider by 25: base = panel height 345; ratio = 1.0526316f,
        // 345 / ratio = 327.7 -> 345 x 327.
        {{1000, 950}, {443, 345}, 2, {500, 475}, {345, 327}},
        // Square 400 x 400: base = 443, too high, so 345 x (1 * 345).
        {{800, 800}, {443, 345}, 2, {400, 400}, {345, 345}},
        // Touching the panel edge is not "inside": 443 x 150 is fitted again, and with
        // ratio 443 / 150 = 2.9533334f (above the exact value) 443 / ratio = 149.99998 -> 149.
        {{886, 300}, {443, 345}, 2, {443, 150}, {443, 149}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitPreviewFast(c.full, c.panel), (PreviewFit{c.denominator, c.decoded, c.shown}))
            << c.full.width << " x " << c.full.height;
}

TEST(Fit, Screen) {
    const struct {
        PixelSize picture;
        PixelSize shown;
    } cases[] = {
        // ratio 1.3333334f: 1024 / ratio = 767.99998 -> 767.
        {{1600, 1200}, {1024, 767}},
        {{800, 600}, {800, 600}},
        // Wider than high: only the width is fitted, so the result is taller than the screen.
        {{2000, 1900}, {1024, 972}},
        // Portrait: screen high, width 768 * 0.6666667f = 512.00002 -> 512.
        {{1000, 1500}, {512, 768}},
        // Square: ratio 1 is not > 1, so the height is fitted.
        {{1000, 1000}, {768, 768}},
        // Only taller than the screen, but wider than high: the width is fitted,
        // 1024 / 1.1111112f = 921.6 -> 921.
        {{1000, 900}, {1024, 921}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitToScreen(c.picture, {1024, 768}), c.shown) << c.picture.width;
}
