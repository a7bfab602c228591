// The pixel loops of the filters are restructured for speed (flat byte loops, narrow
// accumulators, shifts for power-of-two divisors, fixed-point division by 100). These plain
// versions follow the formulas literally, one pixel and one channel at a time; the fast ones
// must agree byte for byte on random pictures of every small size, odd widths included.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "imaging/ColorFilters.h"

namespace olmo {
namespace {

int clamp255(long long v) {
    return v < 0 ? 0 : (v > 255 ? 255 : static_cast<int>(v));
}

std::uint8_t* px(Bitmap& b, int x, int y) {
    return b.scanLine(y) + 3 * x;
}
const std::uint8_t* px(const Bitmap& b, int x, int y) {
    return b.scanLine(y) + 3 * x;
}

void plainGrey(Bitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            std::uint8_t* p = px(b, x, y);
            const int s = 30 * p[2] + 59 * p[1] + 11 * p[0];
            const auto v = static_cast<std::uint8_t>(clamp255(
                static_cast<long long>(std::nearbyint(static_cast<long double>(s) / 100))));
            p[0] = p[1] = p[2] = v;
        }
}

void plainTone(Bitmap& b, std::uint8_t cb, std::uint8_t cr) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            std::uint8_t* p = px(b, x, y);
            const unsigned lum =
                (627049u * p[2] + 1231028u * p[1] + 239075u * p[0] + 1048576u) >> 21;
            const Rgb c = YCbCrToRGB(static_cast<std::uint8_t>(lum), cb, cr);
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
}

Bitmap plainEmboss(const Bitmap& s) {
    Bitmap r(s.width(), s.height());
    auto mean = [&](int x, int y) {
        const std::uint8_t* p = px(s, x, y);
        return (p[0] + p[1] + p[2]) / 3;
    };
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x) {
            const int x2 = x + 1 < s.width() ? x + 1 : x;
            const int y2 = y + 1 < s.height() ? y + 1 : y;
            const auto v = static_cast<std::uint8_t>(clamp255(mean(x2, y2) - mean(x, y) + 128));
            std::uint8_t* o = px(r, x, y);
            o[0] = o[1] = o[2] = v;
        }
    return r;
}

Bitmap plainConvolve(const Bitmap& s, const std::array<std::int16_t, 9>& k, int divisor, int bias) {
    Bitmap r(s.width(), s.height());
    const int w = s.width(), h = s.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                long long sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int sx = std::clamp(x + dx, 0, w - 1);
                        const int sy = std::clamp(y + dy, 0, h - 1);
                        sum += k[(dy + 1) * 3 + (dx + 1)] * px(s, sx, sy)[c];
                    }
                px(r, x, y)[c] = static_cast<std::uint8_t>(clamp255(sum / divisor + bias));
            }
    return r;
}

Bitmap randomBitmap(std::mt19937& rng, int w, int h) {
    Bitmap b(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int j = 0; j < 3 * w; ++j) b.scanLine(y)[j] = static_cast<std::uint8_t>(byte(rng));
    return b;
}

// Sizes 1 ... 40 in both directions, a few pictures each.
template <class Fn>
void forRandomPictures(Fn fn) {
    std::mt19937 rng(20261212);
    std::uniform_int_distribution<int> size(1, 40);
    for (int w = 1; w <= 40; ++w)
        for (int rep = 0; rep < 3; ++rep) fn(rng, randomBitmap(rng, w, size(rng)));
}

TEST(ColorFiltersReference, PixelFiltersMatchPlainVersions) {
    forRandomPictures([](std::mt19937&, const Bitmap& src) {
        Bitmap fast = src, plain = src;
        MakeGrayscale(fast);
        plainGrey(plain);
        ASSERT_TRUE(fast.samePixels(plain)) << "grey " << src.width() << "x" << src.height();

        fast = src;
        plain = src;
        ToneFilter(fast, kToneYellow);
        plainTone(plain, kToneYellow.cb, kToneYellow.cr);
        ASSERT_TRUE(fast.samePixels(plain)) << "tone " << src.width() << "x" << src.height();

        // Negative twice and a table through the flat row loop: the padding-sized tail of
        // odd widths must be handled like the rest.
        fast = src;
        MakeNegative(fast);
        MakeNegative(fast);
        ASSERT_TRUE(fast.samePixels(src)) << "negative " << src.width();

        ChannelTable t;
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
        fast = src;
        plain = src;
        ApplyChannelTable(fast, t);
        MakeNegative(plain);
        ASSERT_TRUE(fast.samePixels(plain)) << "table " << src.width();

        ASSERT_TRUE(Emboss(src).samePixels(plainEmboss(src)))
            << "emboss " << src.width() << "x" << src.height();
    });
}

TEST(ColorFiltersReference, ConvolutionMatchesPlainVersion) {
    // Kernels for each division path (1, a power of two, any other divisor) with narrow
    // (16-bit) and wide sums, and random ones.
    std::vector<ConvolutionKernel> kernels = {
        kSharpenKernel,
        {{1, 2, 1, 2, 4, 2, 1, 2, 1}, 16, 0},
        {{-1, 0, 1, -2, 0, 2, -1, 0, 1}, 1, 128},
        {{0, -1, 0, -1, 5, -1, 0, -1, 0}, 3, 7},
        {{-300, 500, -20, 1000, -32768, 32767, 7, -7, 1}, 255, 200},
        {{-300, 500, -20, 1000, -3000, 3000, 7, -7, 1}, 64, 100},
    };
    std::mt19937 krng(7);
    // Weights up to 14 keep every sum within 16 bits; up to 200 do not.
    std::uniform_int_distribution<int> narrow(-14, 14), wide(-200, 200), div(1, 255), bias(0, 255);
    for (int i = 0; i < 12; ++i) {
        ConvolutionKernel k;
        for (auto& w : k.weights) w = static_cast<std::int16_t>(i % 2 ? narrow(krng) : wide(krng));
        k.divisor = static_cast<std::uint8_t>(i < 6 ? 1 << i : div(krng));
        k.bias = static_cast<std::uint8_t>(bias(krng));
        kernels.push_back(k);
    }
    forRandomPictures([&](std::mt19937&, const Bitmap& src) {
        for (const auto& k : kernels) {
            ASSERT_TRUE(
                Convolve3x3(src, k).samePixels(plainConvolve(src, k.weights, k.divisor, k.bias)))
                << src.width() << "x" << src.height() << " divisor " << int(k.divisor);
        }
    });
}

}  // namespace
}  // namespace olmo
