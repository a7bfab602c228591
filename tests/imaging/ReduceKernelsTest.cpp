// The vector kernels of the reduction against the plain loops, byte for byte: every kernel the
// processor can run, not only the one ResizeBitmap picks.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/ReduceKernels.h"
#include "imaging/Stretch.h"

using namespace olmo;
using detail::ReduceKernel;

namespace {

std::vector<ReduceKernel> vectorKernels() {
    std::vector<ReduceKernel> kernels;
    for (const ReduceKernel k : detail::availableReduceKernels())
        if (k != ReduceKernel::plain) kernels.push_back(k);
    return kernels;
}

enum class Fill { random, extremes, white, black };

// Random bytes, or random 0s and 255s (the largest sums and the empty ones side by side), or
// one value throughout.
Bitmap picture(std::mt19937& rng, int w, int h, Fill fill) {
    Bitmap b(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) {
            int v = fill == Fill::white ? 255 : 0;
            if (fill == Fill::random) v = byte(rng);
            if (fill == Fill::extremes) v = byte(rng) < 128 ? 0 : 255;
            b.scanLine(y)[x] = static_cast<std::uint8_t>(v);
        }
    return b;
}

// Where a and b differ first, or "" when they hold the same pixels and padding.
std::string firstDifference(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height())
        return "sizes " + std::to_string(a.width()) + "x" + std::to_string(a.height()) + " and " +
               std::to_string(b.width()) + "x" + std::to_string(b.height());
    for (int y = 0; y < a.height(); ++y)
        for (std::size_t k = 0; k < a.stride(); ++k)
            if (a.scanLine(y)[k] != b.scanLine(y)[k])
                return "row " + std::to_string(y) + " byte " + std::to_string(k) + ": " +
                       std::to_string(a.scanLine(y)[k]) + " and " +
                       std::to_string(b.scanLine(y)[k]);
    return {};
}

struct Case {
    const char* what;
    PixelSize source, target;
    Fill fill = Fill::random;
};

// Reductions whose shapes reach every branch of the kernels: outputs of one block and of
// several, an odd count of outputs (the last one unpaired), rows whose end is read from a
// copy, rows too short for a single vector load, the 16-bit box sums at their limit and
// value counts that leave a remainder after the vectors.
const Case kCases[] = {
    {"factor just below 1", {100, 90}, {99, 89}},
    {"factor 1.5", {60, 45}, {40, 30}},
    {"photo-like, 9 pixels per output", {400, 300}, {44, 33}},
    {"widths not a multiple of the vectors", {103, 37}, {13, 7}},
    {"one output pixel", {45, 31}, {1, 1}},
    {"single row", {301, 1}, {17, 1}},
    {"single column", {1, 301}, {1, 17}},
    {"two pixels to one", {2, 2}, {1, 1}},
    {"rows shorter than a load", {5, 40}, {2, 9}},
    {"4000 -> 70 across", {4000, 6}, {70, 6}},
    {"3000 -> 52 down", {7, 3000}, {7, 52}},
    {"width only", {250, 9}, {31, 9}},
    {"height only", {9, 250}, {9, 31}},
    {"reduced across, enlarged down", {200, 5}, {23, 11}},
    {"256 pixels per output, all 255", {2560, 2}, {10, 1}, Fill::white},
    {"256 rows per output, all 255", {2, 2560}, {1, 10}, Fill::white},
    {"255 and 0 at random", {999, 97}, {111, 13}, Fill::extremes},
    {"all black", {99, 99}, {7, 7}, Fill::black},
    {"beyond 32-bit sums: the plain loop", {3000, 2}, {2, 1}, Fill::white},
};

TEST(ReduceKernels, WholePicturesMatchThePlainLoops) {
    std::mt19937 rng(21);
    for (const Case& c : kCases) {
        const Bitmap source = picture(rng, c.source.width, c.source.height, c.fill);
        const PlacedRect all{0, 0, c.target.width, c.target.height};
        const Bitmap plain = detail::resizeRegionWith(ReduceKernel::plain, source, c.target.width,
                                                      c.target.height, all);
        for (const ReduceKernel k : vectorKernels()) {
            const Bitmap fast =
                detail::resizeRegionWith(k, source, c.target.width, c.target.height, all);
            EXPECT_EQ(firstDifference(plain, fast), "")
                << c.what << ", kernel " << detail::reduceKernelName(k);
        }
    }
}

TEST(ReduceKernels, RegionsAtTheEdgesMatchThePlainLoops) {
    std::mt19937 rng(22);
    const Bitmap source = picture(rng, 211, 157, Fill::random);
    const PixelSize target{47, 23};
    const PlacedRect regions[] = {
        {0, 0, 1, 1},     {46, 22, 47, 23}, {0, 0, 47, 1},   {0, 22, 47, 23},  {46, 0, 47, 23},
        {40, 17, 47, 23}, {1, 1, 46, 22},   {13, 5, 30, 18}, {-5, -5, 60, 40},
    };
    for (const PlacedRect& r : regions) {
        const Bitmap plain =
            detail::resizeRegionWith(ReduceKernel::plain, source, target.width, target.height, r);
        for (const ReduceKernel k : vectorKernels())
            EXPECT_EQ(firstDifference(plain, detail::resizeRegionWith(k, source, target.width,
                                                                      target.height, r)),
                      "")
                << "region " << r.left << "," << r.top << " - " << r.right << "," << r.bottom
                << ", kernel " << detail::reduceKernelName(k);
    }
}

TEST(ReduceKernels, RandomShapesMatchThePlainLoops) {
    std::mt19937 rng(23);
    std::uniform_int_distribution<int> side(1, 90);
    for (int n = 0; n < 200; ++n) {
        const int w = side(rng), h = side(rng);
        const int tw = std::uniform_int_distribution<int>(1, w)(rng);
        const int th = std::uniform_int_distribution<int>(1, h)(rng);
        const Bitmap source = picture(rng, w, h, n % 4 == 0 ? Fill::extremes : Fill::random);
        const PlacedRect all{0, 0, tw, th};
        const Bitmap plain = detail::resizeRegionWith(ReduceKernel::plain, source, tw, th, all);
        for (const ReduceKernel k : vectorKernels())
            ASSERT_EQ(firstDifference(plain, detail::resizeRegionWith(k, source, tw, th, all)), "")
                << w << "x" << h << " -> " << tw << "x" << th << ", kernel "
                << detail::reduceKernelName(k);
    }
}

// The division of the kernels (a floating-point product) against integer division, at the
// sums where a rounding error would show: whole multiples of the divisor and their
// neighbours, for divisors from just above 1.0 to the largest a 32-bit reduction has.
TEST(ReduceKernels, DivisionIsExactAtEveryMultipleOfTheScale) {
    const std::uint32_t scales[] = {65537, 98304, 131071, 591131, 3737373, 16777259, 16842751};
    for (const std::uint32_t scale : scales) {
        std::vector<std::uint32_t> sums;
        for (std::uint64_t k = 0; k <= 257; ++k)
            for (const std::int64_t d : {-1, 0, 1}) {
                const std::int64_t n = static_cast<std::int64_t>(k * scale) + d;
                if (n >= 0 && n < (std::int64_t{1} << 32))
                    sums.push_back(static_cast<std::uint32_t>(n));
            }
        sums.push_back(0xFFFFFFFFu);
        // Each sum n as 65536 * box + w1 * next with next = 1, the start term 0.
        const std::size_t count = sums.size();
        std::vector<std::uint16_t> box(count), w0(count, 0), w1(count);
        std::vector<std::uint8_t> first(count, 0), next(count, 1);
        for (std::size_t i = 0; i < count; ++i) {
            box[i] = static_cast<std::uint16_t>(sums[i] >> 16);
            w1[i] = static_cast<std::uint16_t>(sums[i] & 0xFFFF);
        }
        for (const ReduceKernel k : vectorKernels()) {
            std::vector<std::uint8_t> out(count);
            detail::finishBoxes(k, box.data(), first.data(), w0.data(), next.data(), w1.data(),
                                count, scale, 1.0 / scale, out.data());
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(out[i], static_cast<std::uint8_t>(sums[i] / scale))
                    << "sum " << sums[i] << " / " << scale << ", kernel "
                    << detail::reduceKernelName(k);
        }
    }
}

}  // namespace
