/*
 * Checks the resize passes and the turn and mirror operations against small golden grids and a
 * plain reference resize compared byte for byte on random sizes. Grids are rows of hex pixels in
 * memory byte order, so a failing check prints both pictures as readable strings. Transposing a
 * bitmap lets every vertical pass be checked against its horizontal twin. Further checks cover
 * sums that outgrow 32 bits, refused sizes and destination shapes, padding bytes left at zero, and
 * observers being notified once for each operation and not at all for empty bitmaps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/Bitmap.h"
#include "imaging/Errors.h"
#include "imaging/Stretch.h"

using namespace olmo;

namespace {

using Grid = std::vector<std::string>;

// A 24-bit bitmap from rows of pixels written as "BBGGRR" (the bytes in memory order),
// separated by spaces.
Bitmap fromGrid(const Grid& rows) {
    // One vector of parsed values per row; each space-separated token is read as hexadecimal.
    std::vector<std::vector<unsigned>> px;
    for (const auto& row : rows) {
        std::istringstream in(row);
        std::string p;
        px.emplace_back();
        while (in >> p) px.back().push_back(static_cast<unsigned>(std::stoul(p, nullptr, 16)));
    }
    // The width comes from the first row's pixel count, so every row is expected to hold as many
    // tokens; an empty grid gives width and height 0.
    Bitmap b(px.empty() ? 0 : static_cast<int>(px[0].size()), static_cast<int>(px.size()));
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const unsigned v = px[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            std::uint8_t* q = b.scanLine(y) + 3 * x;
            // The first hex pair goes to byte 0, so "0A0BFF" stores 0x0A, 0x0B, 0xFF in that
            // memory order.
            q[0] = static_cast<std::uint8_t>(v >> 16);
            q[1] = static_cast<std::uint8_t>(v >> 8);
            q[2] = static_cast<std::uint8_t>(v);
        }
    return b;
}

Grid toGrid(const Bitmap& b) {
    Grid rows;
    for (int y = 0; y < b.height(); ++y) {
        std::string row;
        for (int x = 0; x < b.width(); ++x) {
            const std::uint8_t* q = b.scanLine(y) + 3 * x;
            char buf[8];
            // The inverse of fromGrid: bytes printed in memory order as uppercase hex, so a round
            // trip reproduces the grid text exactly.
            std::snprintf(buf, sizeof buf, "%02X%02X%02X", q[0], q[1], q[2]);
            // A space goes before every pixel except the first, matching the grid format.
            row += (x ? " " : "") + std::string(buf);
        }
        rows.push_back(row);
    }
    return rows;
}

// Only the 3 * w pixel bytes of each row are written; padding up to the stride keeps whatever the
// Bitmap constructor left there.
Bitmap randomBitmap(std::mt19937& rng, int w, int h) {
    Bitmap b(w, h);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(byte(rng));
    return b;
}

// Pixel (x, y) moves to (y, x), so a width change on the transposed bitmap runs the horizontal
// pass along what were columns.
Bitmap transposed(const Bitmap& b) {
    Bitmap t(b.height(), b.width());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            std::memcpy(t.scanLine(x) + 3 * y, b.scanLine(y) + 3 * x, 3);
    return t;
}

// The bytes from 3 * width up to the stride are row padding; a nonzero byte there means a pass
// wrote beyond a row's pixels or left padding unset after a shape change.
bool paddingIsZero(const Bitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (std::size_t k = 3 * static_cast<std::size_t>(b.width()); k < b.stride(); ++k)
            if (b.scanLine(y)[k] != 0) return false;
    return true;
}

// Taking the bitmap by value keeps the caller's copy intact, since ResizeBitmap changes its
// argument in place.
Bitmap resized(Bitmap b, int w, int h) {
    ResizeBitmap(b, w, h);
    return b;
}

// The resize written out plainly, one pass after the other, straight from the definition:
// 64-bit sums, one division per channel, per-pixel weights. ResizeBitmap must match it byte
// for byte.
namespace reference {

// With horizontal set, line is a row and i a column; otherwise line is a column and i a row. This
// lets one enlarge and one reduce serve both axes.
std::uint8_t at(const Bitmap& b, bool horizontal, int line, int i, int c) {
    return horizontal ? b.scanLine(line)[3 * i + c] : b.scanLine(i)[3 * line + c];
}
// The cast keeps only the low byte of v, so callers bring v into 0..255 first where that matters.
void put(Bitmap& b, bool horizontal, int line, int i, int c, long long v) {
    (horizontal ? b.scanLine(line)[3 * i + c] : b.scanLine(i)[3 * line + c]) =
        static_cast<std::uint8_t>(v);
}

// Output i maps to source position x = i (S - 1) / (D - 1), so the first and last outputs land
// exactly on the first and last source pixels. This runs only when D > S, so D - 1 is at least 1.
// For 4 -> 8, x = 3i / 7.
void enlarge(const Bitmap& src, Bitmap& dst, bool horizontal) {
    const int S = horizontal ? src.width() : src.height();
    const int D = horizontal ? dst.width() : dst.height();
    const int lines = horizontal ? src.height() : src.width();
    for (int line = 0; line < lines; ++line)
        for (int i = 0; i < D; ++i) {
            const long double x = static_cast<long double>(static_cast<long long>(i) * (S - 1)) /
                                  static_cast<long double>(D - 1);
            // d is the source pixel at or left of x and f the fraction past it; a = f + 1 is x
            // measured from pixel d - 1, the first of the four cubic taps.
            const long long d = static_cast<long long>(x);
            const long double f = x - d, a = f + 1;
            // Cubic interpolation weights through taps at 0, 1, 2 and 3, evaluated at a and scaled
            // by 65536. The cast truncates toward zero, so adding 0.5 does not round negative
            // weights to nearest: CubicInsideLinearAtTheEdgesAndClamped expects -3820 where
            // ordinary rounding gives -3821.
            const long long w[4] = {
                static_cast<long long>((a - 1) * 65536 * (a - 2) * (a - 3) / -6 + 0.5L),
                static_cast<long long>(a * 65536 * (a - 2) * (a - 3) / 2 + 0.5L),
                static_cast<long long>(a * 65536 * (a - 1) * (a - 3) / -2 + 0.5L),
                static_cast<long long>(a * 65536 * (a - 1) * (a - 2) / 6 + 0.5L)};
            for (int c = 0; c < 3; ++c) {
                long long v;
                // With one source pixel, x is always 0, and d == S - 1 only at the last output;
                // both copy the last pixel without blending.
                if (S == 1 || d == S - 1) {
                    v = at(src, horizontal, line, S - 1, c);
                } else if (d != 0 && d < S - 2) {
                    // Cubic only when taps d - 1 through d + 2 all exist; with d == 0 or d == S -
                    // 2 a tap would fall outside the line.
                    long long sum = 0;
                    for (int k = 0; k < 4; ++k)
                        sum += w[k] * at(src, horizontal, line, static_cast<int>(d) - 1 + k, c);
                    // Negative weights can push the sum below 0 or above 255 * 65536; clamping
                    // before the shift saturates the byte instead of wrapping it.
                    v = std::clamp(sum, 0LL, 255LL * 65536) >> 16;
                } else {
                    // Edge intervals use a linear blend in long double, rounded by adding 0.5 and
                    // truncating; the extended precision decides cases like 18 versus 19 in
                    // LinearBlendIsEvaluatedAsWrittenInExtendedPrecision.
                    const long double p0 = at(src, horizontal, line, static_cast<int>(d), c);
                    const long double p1 = at(src, horizontal, line, static_cast<int>(d) + 1, c);
                    v = static_cast<long long>(p0 * (1 - f) + p1 * f + 0.5L);
                }
                put(dst, horizontal, line, i, c, v);
            }
        }
}

// Each output averages a span of S / D source pixels; spans start and end at fractional
// boundaries, so a split pixel counts partly in two outputs.
void reduce(const Bitmap& src, Bitmap& dst, bool horizontal) {
    const int S = horizontal ? src.width() : src.height();
    const int D = horizontal ? dst.width() : dst.height();
    const int lines = horizontal ? src.height() : src.width();
    // scale is the span length S / D in 16.16 fixed point, rounded half up; dividing a weighted
    // sum by it gives the mean. For 3 -> 2 it is 98304.
    const long long scale = static_cast<long long>(
        static_cast<long double>(static_cast<long long>(S) << 16) / D + 0.5L);
    // D + 1 boundaries, from 0 up to S, each split into a whole pixel index q and a 16-bit
    // fraction r.
    std::vector<long long> q(D + 1), r(D + 1);
    for (int i = 0; i <= D; ++i) {
        // Example 3 -> 2: boundaries 0, 1.5, 3 give q = 0, 1, 3 and r = 0, 32768, 0; the last
        // boundary is always S with no fraction.
        const long double x = static_cast<long double>(static_cast<long long>(i) * S) / D;
        q[i] = static_cast<long long>(x);
        r[i] = static_cast<long long>((x - q[i]) * 65536);
    }
    for (int line = 0; line < lines; ++line)
        for (int c = 0; c < 3; ++c) {
            // carry is the weight left for pixel d after the previous output took its share; the
            // first output starts with a whole pixel.
            long long carry = 65536, d = 0;
            for (int i = 0; i < D; ++i) {
                // Pixel d contributes carry, pixels strictly between d and the next boundary
                // contribute 65536 each, and the split pixel q[i + 1] contributes its fraction r.
                // Sums are kept in 64 bits because large ratios exceed 32 bits.
                long long sum = carry != 0 ? carry * at(src, horizontal, line, d, c) : 0;
                for (long long j = d + 1; j < q[i + 1]; ++j)
                    sum += 65536 * at(src, horizontal, line, static_cast<int>(j), c);
                if (r[i + 1] != 0)
                    sum += r[i + 1] * at(src, horizontal, line, static_cast<int>(q[i + 1]), c);
                // Integer division truncates: blue 10, 20, 30 at 3 -> 2 give 1310720 / 98304 =
                // 13.3, stored as 13.
                put(dst, horizontal, line, i, c, sum / scale);
                // The next output takes the rest of the split pixel; when r is 0, it takes pixel
                // q[i + 1] whole.
                carry = 65536 - r[i + 1];
                d = q[i + 1];
            }
        }
}

// Width first, then height, each only when that side changes, enlarging or reducing by comparing
// sizes, the order ResizeBitmap is required to reproduce.
Bitmap resize(Bitmap b, int w, int h) {
    if (w != b.width()) {
        Bitmap t(w, b.height());
        (w > b.width() ? enlarge : reduce)(b, t, true);
        b = std::move(t);
    }
    if (h != b.height()) {
        Bitmap t(b.width(), h);
        (h > b.height() ? enlarge : reduce)(b, t, false);
        b = std::move(t);
    }
    return b;
}

}  // namespace reference

}  // namespace

TEST(ReduceWidth, AveragesWholePixels) {
    // 4 -> 2: scale = Trunc(4 * 65536 / 2 + 0.5) = 131072, boundaries 0, 2, 4 with no
    // fraction, so each output is (65536 * (p0 + p1)) / 131072 = (p0 + p1) div 2:
    // blue 10,20 -> 15 and 30,40 -> 35; green 11,20 -> 15 and 31,40 -> 35; red 255,254 -> 254
    // and 0,1 -> 0.
    EXPECT_EQ(toGrid(resized(fromGrid({"0A0BFF 1414FE 1E1F00 282801"}), 2, 1)),
              Grid({"0F0FFE 232300"}));
}

TEST(ReduceWidth, CarriesTheSplitPixelIntoTheNextOutput) {
    // 3 -> 2: scale = Trunc(3 * 65536 / 2 + 0.5) = 98304; boundaries 0, 1.5, 3 give
    // q = 0, 1, 3 and r = 0, 32768, 0. Output 0 = (65536 p0 + 32768 p1) / 98304, output 1
    // carries 65536 - 32768 of the middle pixel: (32768 p1 + 65536 p2) / 98304.
    // Blue 10, 20, 30: 1310720 / 98304 = 13.3 -> 13 and 2621440 / 98304 = 26.7 -> 26.
    // Green 255 everywhere stays 255; red 0, 3, 0 gives 98304 / 98304 = 1 twice.
    EXPECT_EQ(toGrid(resized(fromGrid({"0AFF00 14FF03 1EFF00"}), 2, 1)), Grid({"0DFF01 1AFF01"}));
}

TEST(ReduceHeight, MatchesTheGoldenColumns) {
    // The two width cases above, turned into columns.
    EXPECT_EQ(toGrid(resized(fromGrid({"0A0BFF", "1414FE", "1E1F00", "282801"}), 1, 2)),
              Grid({"0F0FFE", "232300"}));
    EXPECT_EQ(toGrid(resized(fromGrid({"0AFF00", "14FF03", "1EFF00"}), 1, 2)),
              Grid({"0DFF01", "1AFF01"}));
}

// 900 bytes is exactly the 300 pixels of the row; pixel 123 is then zeroed in both the row and the
// column.
TEST(Reduce, LargeRatiosDoNotOverflowTheSums) {
    // 300 -> 1: one output weighs 300 * 65536 * 255, more than 32 bits hold. With 299 pixels
    // of 255 and one of 0 the mean is 299 * 255 / 300 = 254.15 -> 254.
    Bitmap row(300, 1), column(1, 300);
    std::memset(row.scanLine(0), 255, 900);
    for (int y = 0; y < 300; ++y) std::memset(column.scanLine(y), 255, 3);
    std::memset(row.scanLine(0) + 3 * 123, 0, 3);
    std::memset(column.scanLine(123), 0, 3);
    EXPECT_EQ(toGrid(resized(row, 1, 1)), Grid({"FEFEFE"}));
    EXPECT_EQ(toGrid(resized(column, 1, 1)), Grid({"FEFEFE"}));
    // 2^17 -> 1 overflows even a 32-bit scale times 255.
    Bitmap wide(1 << 17, 1);
    // 200 fills every byte of the row, so the 1-pixel mean is 200, C8 in hex; this needs 64-bit
    // scale products.
    std::memset(wide.scanLine(0), 200, wide.stride());
    EXPECT_EQ(toGrid(resized(wide, 1, 1)), Grid({"C8C8C8"}));
}

TEST(EnlargeWidth, TwoPixelsGiveLinearBlends) {
    // 2 -> 5: x = i / 4, so f = 0, 0.25, 0.5, 0.75 and the last column copies pixel 1.
    // Blue 0 -> 255: Trunc(255 f + 0.5) = 0, 64 (64.25), 128, 191 (191.75), 255.
    // Green 100 -> 10: 100, 78 (75 + 2.5 + 0.5), 55 (50 + 5 + 0.5), 33 (25 + 7.5 + 0.5), 10.
    // Red 255 -> 255 stays 255 (255.5 truncates).
    EXPECT_EQ(toGrid(resized(fromGrid({"0064FF FF0AFF"}), 5, 1)),
              Grid({"0064FF 404EFF 8037FF BF21FF FF0AFF"}));
}

TEST(EnlargeWidth, CubicInsideLinearAtTheEdgesAndClamped) {
    // 4 -> 8: x = 3i / 7. Columns 1, 2 (d = 0) and 5, 6 (d = 2 = S - 2) are linear, 3 and 4
    // (d = 1) cubic, 7 copies the last pixel.
    // Column 3: a = 9/7, weights Trunc(w + 0.5) = -3820, 51588, 20635, -2865 (ordinary
    // rounding would give -3821 and -2866). Red 0, 0, 50, 17: 50 * 20635 - 17 * 2865 =
    // 983045 -> 15 (with -2866 it would be 983028 -> 14).
    // Column 4: a = 12/7, weights -2865, 20635, 51588, -3820: red 2579400 - 64940 -> 38.
    // Blue 255, 0, 0, 255 sums below 0 -> 0; green 0, 255, 255, 0 gives 255 * 72223 above
    // 255 * 65536 -> 255 (unclamped it would wrap to 30).
    // Linear, f = 3/7, 6/7, 1/7, 4/7: blue 146, 36, 36, 146; green 109, 219, 219, 109; red
    // 0, 0, Trunc(50 * 6/7 + 17/7 + 0.5) = 45, Trunc(50 * 3/7 + 17 * 4/7 + 0.5) = 31.
    const Grid expected = {"FF0000 926D00 24DB00 00FF0F 00FF26 24DB2D 926D1F FF0011"};
    const Bitmap source = fromGrid({"FF0000 00FF00 00FF32 FF0011"});
    EXPECT_EQ(toGrid(resized(source, 8, 1)), expected);
    // The vertical pass treats rows the same way.
    EXPECT_EQ(toGrid(transposed(resized(transposed(source), 1, 8))), expected);
}

TEST(EnlargeWidth, LinearBlendIsEvaluatedAsWrittenInExtendedPrecision) {
    // The blend is Trunc(p0 (1 - f) + p1 f + 0.5) in 80-bit arithmetic. For these the exact
    // value is a whole number but the extended sum lands just below it:
    // 2 -> 7, column 5, f = 5/6, pixels 1 and 22: exactly 19.0, extended gives 18.
    // 2 -> 11, column 1, f = 1/10, pixels 3 and 8: exactly 4.0, extended gives 3.
    // (Double precision, or p0 + (p1 - p0) f, gives 19 and 4.)
    Bitmap a = resized(fromGrid({"010101 161616"}), 7, 1);
    EXPECT_EQ(a.scanLine(0)[3 * 5], 18);
    Bitmap b = resized(fromGrid({"030303 080808"}), 11, 1);
    EXPECT_EQ(b.scanLine(0)[3 * 1], 3);
}

// 2x1 -> 2x3 enlarges a height of 1 and 1x2 -> 3x2 a width of 1; both take the copy branch, so
// every output repeats the single source line.
TEST(Enlarge, SingleRowOrColumnIsRepeated) {
    EXPECT_EQ(toGrid(resized(fromGrid({"102030 405060"}), 2, 3)),
              Grid({"102030 405060", "102030 405060", "102030 405060"}));
    EXPECT_EQ(toGrid(resized(fromGrid({"102030", "405060"}), 3, 2)),
              Grid({"102030 102030 102030", "405060 405060 405060"}));
}

TEST(EnlargeHeight, TwoRowsGiveTheRoundedAverageBetween) {
    // 2 -> 3: y = 0, 0.5, 1. Middle row Trunc(p0 / 2 + p1 / 2 + 0.5): 0,255 -> 128;
    // 10,21 -> 16; 255,254 -> 255.
    EXPECT_EQ(toGrid(resized(fromGrid({"000AFF", "FF15FE"}), 1, 3)),
              Grid({"000AFF", "8010FF", "FF15FE"}));
}

TEST(ResizeBitmap, MixedAxesAndSameSize) {
    // Width reduced (4 -> 2) and height enlarged (1 -> 2) in one call.
    EXPECT_EQ(toGrid(resized(fromGrid({"0A0BFF 1414FE 1E1F00 282801"}), 2, 2)),
              Grid({"0F0FFE 232300", "0F0FFE 232300"}));
    // With both sides unchanged no pass runs, so the pixels come back unchanged.
    std::mt19937 rng(7);
    const Bitmap b = randomBitmap(rng, 5, 3);
    EXPECT_TRUE(resized(b, 5, 3).samePixels(b));
}

// Pixel 0 keeps index 0 and pixel 1 gets index 1. Even at the same size the bitmap becomes 24-bit
// without a palette, and each entry's first three values appear in memory byte order.
TEST(ResizeBitmap, ConvertsIndexedPicturesFirst) {
    Bitmap b(2, 1, PixelFormat::pf8bit);
    b.setPalette({{1, 2, 3, 0}, {4, 5, 6, 0}});
    b.scanLine(0)[1] = 1;
    ResizeBitmap(b, 2, 1);
    EXPECT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
    EXPECT_TRUE(b.palette().empty());
    EXPECT_EQ(toGrid(b), Grid({"010203 040506"}));
}

// Every size with a side at or below zero, even with a valid other side such as 3 x 0, throws
// before touching pixels or notifying observers. The passes called directly refuse empty
// destinations the same way.
TEST(ResizeBitmap, ZeroTargetRaisesAndLeavesTheBitmap) {
    const Bitmap original = fromGrid({"010203 040506", "070809 0A0B0C"});
    for (auto [w, h] : {std::pair{0, 2}, {2, 0}, {0, 0}, {3, 0}, {-1, 2}}) {
        Bitmap b = original;
        int notified = 0;
        b.addObserver([&] { ++notified; });
        EXPECT_THROW(ResizeBitmap(b, w, h), ImageMathError) << w << " x " << h;
        EXPECT_TRUE(b.samePixels(original));
        EXPECT_EQ(notified, 0);
    }
    Bitmap src = original, dst(0, 2);
    EXPECT_THROW(ReduceWidth(src, dst), ImageMathError);
    Bitmap dst2(2, 0);
    EXPECT_THROW(ReduceHeight(src, dst2), ImageMathError);
}

// A pass's destination may differ from the source only along its own axis and in its own
// direction; a change on the other axis too is refused. The last two calls show valid shapes pass.
TEST(Passes, RejectDestinationsOfTheWrongShape) {
    const Bitmap src(4, 4);
    Bitmap wider(6, 4), narrower(2, 4), taller(4, 6), lower(4, 2), other(6, 5);
    EXPECT_THROW(ReduceWidth(src, wider), std::invalid_argument);
    EXPECT_THROW(EnlargeWidth(src, narrower), std::invalid_argument);
    EXPECT_THROW(ReduceHeight(src, taller), std::invalid_argument);
    EXPECT_THROW(EnlargeHeight(src, lower), std::invalid_argument);
    EXPECT_THROW(EnlargeWidth(src, other), std::invalid_argument);
    EnlargeWidth(src, wider);
    ReduceHeight(src, lower);
}

// Clockwise turns the bottom-left pixel to the top-left; MirrorHorizontal reverses each row and
// MirrorVertical the row order.
TEST(Turns, GoldenThreeByTwo) {
    const Bitmap b = fromGrid({"000001 000002 000003", "000004 000005 000006"});
    Bitmap cw = b, ccw = b, half = b, mh = b, mv = b;
    Rotate90(cw, true);
    EXPECT_EQ(toGrid(cw), Grid({"000004 000001", "000005 000002", "000006 000003"}));
    Rotate90(ccw, false);
    EXPECT_EQ(toGrid(ccw), Grid({"000003 000006", "000002 000005", "000001 000004"}));
    Rotate180(half);
    EXPECT_EQ(toGrid(half), Grid({"000006 000005 000004", "000003 000002 000001"}));
    MirrorHorizontal(mh);
    EXPECT_EQ(toGrid(mh), Grid({"000003 000002 000001", "000006 000005 000004"}));
    MirrorVertical(mv);
    EXPECT_EQ(toGrid(mv), Grid({"000004 000005 000006", "000001 000002 000003"}));
    // An odd height turns the middle row within itself.
    Bitmap odd = fromGrid({"000001 000002", "000003 000004", "000005 000006"});
    Rotate180(odd);
    EXPECT_EQ(toGrid(odd), Grid({"000006 000005", "000004 000003", "000002 000001"}));
}

// Side lengths from 1 to 70 give many row strides. A turn swaps width and height, so the padding
// must be zero under the new stride, and each pair of operations that should cancel must restore
// the original pixels.
TEST(Turns, ComposeToIdentityOnRandomSizes) {
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> side(1, 70);
    for (int n = 0; n < 40; ++n) {
        const Bitmap b = randomBitmap(rng, side(rng), side(rng));
        Bitmap t = b;
        Rotate90(t, true);
        EXPECT_EQ(t.width(), b.height());
        EXPECT_TRUE(paddingIsZero(t));
        Rotate90(t, false);
        EXPECT_TRUE(t.samePixels(b));
        Bitmap twice = b, half = b;
        Rotate90(twice, true);
        Rotate90(twice, true);
        Rotate180(half);
        EXPECT_TRUE(twice.samePixels(half));
        MirrorHorizontal(half);
        MirrorVertical(half);
        EXPECT_TRUE(half.samePixels(b));  // both mirrors undo the half turn
        Bitmap m = b;
        MirrorHorizontal(m);
        MirrorHorizontal(m);
        EXPECT_TRUE(m.samePixels(b));
    }
    // A single row mirrored vertically stays as it was.
    Bitmap one = fromGrid({"010203 040506 070809"});
    MirrorVertical(one);
    EXPECT_EQ(toGrid(one), Grid({"010203 040506 070809"}));
}

// Sizes from 1 to 40 resized to 1 to 90 cover enlargement, reduction and mixes on each axis;
// padding stays zero after every shape change.
TEST(Resize, RandomSizesStayInsideTheirRows) {
    // Under the sanitizer build this also proves that no pass reads or writes past a row.
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> side(1, 40), target(1, 90);
    for (int n = 0; n < 300; ++n) {
        const int w = side(rng), h = side(rng), tw = target(rng), th = target(rng);
        Bitmap b = randomBitmap(rng, w, h);
        ResizeBitmap(b, tw, th);
        ASSERT_EQ(b.width(), tw);
        ASSERT_EQ(b.height(), th);
        EXPECT_TRUE(paddingIsZero(b)) << w << "x" << h << " -> " << tw << "x" << th;
    }
}

// Random sizes against the reference resize, then fixed cases with very large ratios, a mixed
// enlargement and reduction, and a photo-like reduction.
TEST(Resize, MatchesThePlainReferenceOnRandomImages) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> side(1, 48), target(1, 120);
    for (int n = 0; n < 150; ++n) {
        const int w = side(rng), h = side(rng), tw = target(rng), th = target(rng);
        const Bitmap b = randomBitmap(rng, w, h);
        ASSERT_TRUE(resized(b, tw, th).samePixels(reference::resize(b, tw, th)))
            << w << "x" << h << " -> " << tw << "x" << th;
    }
    // Large ratios, where the sums need more than 32 bits, and a photo-like reduction.
    for (auto [w, h, tw, th] :
         {std::array{700, 3, 2, 2}, std::array{3, 700, 2, 3}, std::array{400, 300, 44, 33},
          std::array{5, 4, 160, 3}, std::array{1500, 2, 1, 2}}) {
        const Bitmap b = randomBitmap(rng, w, h);
        EXPECT_TRUE(resized(b, tw, th).samePixels(reference::resize(b, tw, th)))
            << w << "x" << h << " -> " << tw << "x" << th;
    }
}

// Transposing, changing the height to t and transposing back must equal changing the width to t
// directly.
TEST(Resize, VerticalPassesMatchTheHorizontalOnes) {
    // Each vertical pass is its horizontal twin along the other axis.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> side(1, 30);
    for (int n = 0; n < 60; ++n) {
        const int w = side(rng), h = side(rng), t = side(rng);
        const Bitmap b = randomBitmap(rng, w, h);
        EXPECT_TRUE(transposed(resized(transposed(b), h, t)).samePixels(resized(b, t, h)))
            << w << "x" << h << " -> width " << t;
    }
}

// Each operation on a 3 x 4 bitmap notifies its observer exactly once, a same-size resize
// included; on an empty bitmap it changes nothing and notifies nobody.
TEST(Operations, NotifyOnceAndLeaveEmptyBitmapsAlone) {
    struct Op {
        const char* name;
        void (*run)(Bitmap&);
    };
    const Op ops[] = {
        {"resize", [](Bitmap& b) { ResizeBitmap(b, 7, 2); }},
        {"same size", [](Bitmap& b) { ResizeBitmap(b, b.width(), b.height()); }},
        {"mirror h", [](Bitmap& b) { MirrorHorizontal(b); }},
        {"mirror v", [](Bitmap& b) { MirrorVertical(b); }},
        {"rotate cw", [](Bitmap& b) { Rotate90(b, true); }},
        {"rotate ccw", [](Bitmap& b) { Rotate90(b, false); }},
        {"rotate 180", [](Bitmap& b) { Rotate180(b); }},
    };
    for (const Op& op : ops) {
        Bitmap b(3, 4);
        int notified = 0;
        b.addObserver([&] { ++notified; });
        op.run(b);
        EXPECT_EQ(notified, 1) << op.name;
        Bitmap empty;
        int emptyNotified = 0;
        empty.addObserver([&] { ++emptyNotified; });
        op.run(empty);
        EXPECT_TRUE(empty.isEmpty()) << op.name;
        EXPECT_EQ(emptyNotified, 0) << op.name;
    }
}
