#include "imaging/Stretch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imaging/Errors.h"
#include "imaging/ReduceKernels.h"

namespace olmo {

namespace {

using detail::ReduceKernel;

constexpr std::int32_t kOne = 65536;            // 1.0 in 16.16 fixed point
constexpr std::int32_t kCubicMax = 255 * kOne;  // largest cubic sum kept

// ---------------------------------------------------------------------------------------
// Enlargement tables

// Source position of one destination column (or row): the integer part d, the fraction f
// for the linear stretches and the four cubic weights for the samples d - 1 .. d + 2.
struct EnlargeTap {
    int d = 0;
    long double f = 0;
    std::int32_t w[4] = {0, 0, 0, 0};
};

// Trunc(value + 0.5), truncating toward zero: a negative weight is not rounded to nearest.
std::int32_t weightOf(long double value) {
    return static_cast<std::int32_t>(value + 0.5L);
}

// The taps of destination positions first .. first + count - 1 of an enlargement from
// source to destination; each tap depends on its own position only.
std::vector<EnlargeTap> enlargeTaps(int source, int destination, int first, int count) {
    std::vector<EnlargeTap> taps(static_cast<std::size_t>(count));
    const long double span = static_cast<long double>(destination - 1);
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        const std::int64_t num = static_cast<std::int64_t>(i) * (source - 1);
        const long double x = static_cast<long double>(num) / span;
        const auto d = static_cast<std::int64_t>(x);
        EnlargeTap& t = taps[static_cast<std::size_t>(k)];
        t.d = static_cast<int>(d);
        t.f = x - static_cast<long double>(d);
        // Cubic Lagrange weights through the sample positions 0, 1, 2, 3, taken at a.
        const long double a = t.f + 1.0L;
        t.w[0] = weightOf((a - 1) * 65536.0L * (a - 2) * (a - 3) / -6.0L);
        t.w[1] = weightOf(a * 65536.0L * (a - 2) * (a - 3) / 2.0L);
        t.w[2] = weightOf(a * 65536.0L * (a - 1) * (a - 3) / -2.0L);
        t.w[3] = weightOf(a * 65536.0L * (a - 1) * (a - 2) / 6.0L);
    }
    return taps;
}

// Linear blend of two channel values, evaluated as written in extended precision.
inline std::uint8_t blend(unsigned p0, unsigned p1, long double f, long double g) {
    return static_cast<std::uint8_t>(static_cast<int>(static_cast<long double>(p0) * g +
                                                      static_cast<long double>(p1) * f + 0.5L));
}

inline std::uint8_t cubicByte(std::int32_t sum) {
    return static_cast<std::uint8_t>(std::clamp(sum, 0, kCubicMax) >> 16);
}

void clearPadding(Bitmap& b) {
    const std::size_t used = 3 * static_cast<std::size_t>(b.width());
    if (used == b.stride()) return;
    for (int y = 0; y < b.height(); ++y) std::memset(b.scanLine(y) + used, 0, b.stride() - used);
}

// One row of width source -> taps.size() pixels, the destination pixels the taps were made for.
void enlargeRow(const std::uint8_t* s, std::uint8_t* o, int source,
                const std::vector<EnlargeTap>& taps) {
    const int destination = static_cast<int>(taps.size());
    if (source == 1) {
        // A single column has no neighbour to interpolate with: repeat it.
        for (int i = 0; i < destination; ++i, o += 3) std::memcpy(o, s, 3);
        return;
    }
    for (int i = 0; i < destination; ++i, o += 3) {
        const EnlargeTap& t = taps[static_cast<std::size_t>(i)];
        const int d = t.d;
        if (d != 0 && d < source - 2) {
            const std::uint8_t* p = s + 3 * (d - 1);
            for (int c = 0; c < 3; ++c) {
                const std::int32_t sum =
                    t.w[0] * p[c] + t.w[1] * p[c + 3] + t.w[2] * p[c + 6] + t.w[3] * p[c + 9];
                o[c] = cubicByte(sum);
            }
        } else if (d < source - 1) {
            const std::uint8_t* p = s + 3 * d;
            const long double g = 1.0L - t.f;
            for (int c = 0; c < 3; ++c) o[c] = blend(p[c], p[c + 3], t.f, g);
        } else {
            std::memcpy(o, s + 3 * (source - 1), 3);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Reduction tables

// Boundaries i * S / D: integer part q and 16-bit fraction r, for the destination pixels
// first .. first + count - 1 (boundaries first .. first + count), plus the divisor that turns
// a weighted sum back into a byte. Destination pixel i starts at boundary i with the weight
// 1.0 - r[i] and ends at boundary i + 1, so each pixel depends on its own boundaries only.
struct ReduceTable {
    int source = 0;
    int destination = 0;
    int first = 0;
    std::vector<int> q;
    std::vector<std::uint32_t> r;
    std::uint64_t scale = 0;
    // The most source pixels from the first one of a destination pixel to the next one's.
    int widest = 0;
    // True when every sum of one destination pixel stays below 2^32.
    bool fits32 = false;
};

ReduceTable reduceTable(int source, int destination, int first, int count) {
    if (destination <= 0) throw ImageMathError("Division by zero: reduction to a size of 0");
    ReduceTable t;
    t.source = source;
    t.destination = destination;
    t.first = first;
    const std::int64_t scaled = static_cast<std::int64_t>(source) << 16;
    t.scale = static_cast<std::uint64_t>(static_cast<long double>(scaled) / destination + 0.5L);
    t.q.resize(static_cast<std::size_t>(count) + 1);
    t.r.resize(static_cast<std::size_t>(count) + 1);
    int widest = 0;
    for (std::size_t k = 0; k <= static_cast<std::size_t>(count); ++k) {
        const std::int64_t i = first + static_cast<std::int64_t>(k);
        const long double x = static_cast<long double>(i * source) / destination;
        const auto q = static_cast<std::int64_t>(x);
        t.q[k] = static_cast<int>(q);
        t.r[k] = static_cast<std::uint32_t>((x - static_cast<long double>(q)) * 65536.0L);
        if (k > 0) widest = std::max(widest, t.q[k] - t.q[k - 1]);
    }
    t.widest = widest;
    // A destination pixel covers at most widest + 1 source pixels, each weighing at most 1.0.
    t.fits32 = (static_cast<std::uint64_t>(widest) + 1) * 255u * kOne < (std::uint64_t{1} << 32);
    return t;
}

// Exact truncating division by the reduction scale d, done with multiplications.
// Sums below 2^32 use q = (n * M) >> 64 with M = floor(2^64 / d) + 1, exact because n * d <
// 2^64 (the error n * (M * d - 2^64) / (d * 2^64) stays below 1 / d). Larger sums start
// from the floating-point reciprocal, which is off by at most one for the quotients that
// occur (0 .. 255), and correct it.
class Divider {
    __extension__ using Wide = unsigned __int128;

public:
    explicit Divider(std::uint64_t d)
        : m_d(static_cast<std::int64_t>(d)),
          m_magic(static_cast<std::uint64_t>(~std::uint64_t{0} / d + 1)),
          m_inverse(1.0 / static_cast<double>(d)) {}
    std::uint8_t operator()(std::uint32_t n) const {
        return static_cast<std::uint8_t>((static_cast<Wide>(n) * m_magic) >> 64);
    }
    std::uint8_t operator()(std::uint64_t value) const {
        const auto n = static_cast<std::int64_t>(value);  // n < 2^62
        auto q = static_cast<std::int64_t>(static_cast<double>(n) * m_inverse);
        if (q * m_d > n)
            --q;
        else if ((q + 1) * m_d <= n)
            ++q;
        return static_cast<std::uint8_t>(q);
    }

private:
    std::int64_t m_d;
    std::uint64_t m_magic;
    double m_inverse;
};

// Adds the blue, green and red bytes of pixels j0 .. j1 - 1 of a row of `width` pixels.
// Two pixels at a time: one 8-byte load holds B0 G0 R0 B1 G1 R1; the even bytes (B0, R0,
// G1) and the odd bytes (G0, B1, R1) go into the 16-bit lanes of two accumulators, which
// hold up to 257 additions of 255 each and are emptied every 256 pairs. The 8-byte load
// reaches 2 bytes into the pixel after the pair, so the last pixel of the row is never the
// second one of a pair.
template <typename Sum>
inline void addPixels(const std::uint8_t* s, int j0, int j1, int width, Sum& b, Sum& g, Sum& r) {
    constexpr std::uint64_t kLanes = 0x000000FF00FF00FFull;
    int j = j0;
    const int pairsEnd = std::min(j1, width - 1);
    while (j + 1 < pairsEnd) {
        const int chunkEnd = std::min(pairsEnd - 1, j + 2 * 256);
        std::uint64_t even = 0, odd = 0;
        for (; j < chunkEnd; j += 2) {
            std::uint64_t v;
            std::memcpy(&v, s + 3 * j, 8);
            even += v & kLanes;
            odd += (v >> 8) & kLanes;
        }
        b += static_cast<Sum>((even & 0xFFFF) + ((odd >> 16) & 0xFFFF));
        g += static_cast<Sum>(((even >> 32) & 0xFFFF) + (odd & 0xFFFF));
        r += static_cast<Sum>(((even >> 16) & 0xFFFF) + ((odd >> 32) & 0xFFFF));
    }
    for (; j < j1; ++j) {
        const std::uint8_t* p = s + 3 * j;
        b += p[0];
        g += p[1];
        r += p[2];
    }
}

template <typename Sum>
void reduceRow(const std::uint8_t* s, std::uint8_t* o, const ReduceTable& t) {
    const std::size_t count = t.q.size() - 1;
    const int source = t.source;
    const Divider divide(t.scale);
    Sum carry = kOne - t.r[0];
    int d = t.q[0];
    for (std::size_t i = 0; i < count; ++i, o += 3) {
        const int q = t.q[i + 1];
        const Sum r = t.r[i + 1];
        const std::uint8_t* p = s + 3 * d;
        Sum b = carry * p[0], g = carry * p[1], red = carry * p[2];
        // Whole pixels weigh 1.0 each: add them up first, then weigh the total.
        Sum wb = 0, wg = 0, wr = 0;
        addPixels(s, d + 1, q, source, wb, wg, wr);
        b += wb << 16;
        g += wg << 16;
        red += wr << 16;
        if (r != 0) {
            const std::uint8_t* pq = s + 3 * q;
            b += r * pq[0];
            g += r * pq[1];
            red += r * pq[2];
        }
        o[0] = divide(b);
        o[1] = divide(g);
        o[2] = divide(red);
        carry = kOne - r;
        d = q;
    }
}

// The width reduction of rows by a vector kernel (ReduceKernels.h), for tables whose sums fit
// 32 bits. Holds the per-value weights the kernel reads and its scratch rows.
class VectorRowReducer {
public:
    VectorRowReducer(const ReduceTable& t, ReduceKernel kernel)
        : m_table(t), m_kernel(kernel), m_count(static_cast<int>(t.q.size()) - 1) {
        const auto values = 3 * static_cast<std::size_t>(m_count);
        const detail::BoxBlocks blocks = detail::boxBlocks(kernel);
        m_blocks = std::max(1, (t.widest + blocks.pixels - 1) / blocks.pixels);
        // Outputs whose block loads stay inside the row read it in place; the last few read a
        // copy of the row's end with room after it.
        const int lastBlock = blocks.pixels * (m_blocks - 1);
        m_inPlace = 0;
        while (m_inPlace < m_count &&
               3 * (t.q[static_cast<std::size_t>(m_inPlace)] + lastBlock) + blocks.bytes <=
                   3 * t.source)
            ++m_inPlace;
        const int tailPixels = t.source - t.q[static_cast<std::size_t>(m_inPlace)];
        m_tail.assign(3 * static_cast<std::size_t>(tailPixels + lastBlock) + blocks.bytes, 0);
        m_weights.assign(values + 3 + kSlack, 0);
        for (std::size_t k = 0; k < values + 3; ++k)
            m_weights[k] = static_cast<std::uint16_t>(t.r[k / 3]);
        m_box.assign(values + kSlack, 0);
        m_first.assign(values + 3 + kSlack, 0);
        m_scale = static_cast<std::uint32_t>(t.scale);
        m_inverse = 1.0 / static_cast<double>(t.scale);
    }

    void run(const std::uint8_t* s, std::uint8_t* o) {
        const ReduceTable& t = m_table;
        const int* q = t.q.data();
        detail::boxSums(m_kernel, s, 0, q, m_inPlace, m_blocks, m_box.data(), m_first.data());
        if (m_inPlace < m_count) {
            const int from = q[m_inPlace];
            std::memcpy(m_tail.data(), s + 3 * static_cast<std::size_t>(from),
                        3 * static_cast<std::size_t>(t.source - from));
            detail::boxSums(m_kernel, m_tail.data(), from, q + m_inPlace, m_count - m_inPlace,
                            m_blocks, m_box.data() + 3 * m_inPlace, m_first.data() + 3 * m_inPlace);
        }
        // The last output's end: the pixel it shares with the next one, if any.
        std::uint8_t* end = m_first.data() + 3 * m_count;
        if (t.r.back() != 0)
            std::memcpy(end, s + 3 * static_cast<std::size_t>(q[m_count]), 3);
        else
            std::memset(end, 0, 3);
        detail::finishBoxes(m_kernel, m_box.data(), m_first.data(), m_weights.data(),
                            m_first.data() + 3, m_weights.data() + 3,
                            3 * static_cast<std::size_t>(m_count), m_scale, m_inverse, o);
    }

private:
    static constexpr std::size_t kSlack = 16;  // the kernels' stores reach past their values
    const ReduceTable& m_table;
    ReduceKernel m_kernel;
    int m_count;
    int m_blocks = 1;
    int m_inPlace = 0;
    std::uint32_t m_scale = 0;
    double m_inverse = 0;
    std::vector<std::uint16_t> m_weights;
    std::vector<std::uint16_t> m_box;
    std::vector<std::uint8_t> m_first;
    std::vector<std::uint8_t> m_tail;
};

// ---------------------------------------------------------------------------------------
// The passes over whole bitmaps. ResizeBitmap runs the width pass row by row as the height
// pass asks for rows, so the intermediate picture is never stored whole; the bytes are the
// same as those of the two passes run one after the other.

// The width pass of one row, enlarging or reducing, for the destination columns first ..
// first + count - 1 of a row `destination` pixels wide.
class WidthPass {
public:
    WidthPass(int source, int destination, int first, int count, ReduceKernel kernel)
        : m_source(source), m_count(count), m_enlarge(destination > source) {
        if (m_enlarge) {
            m_taps = enlargeTaps(source, destination, first, count);
            return;
        }
        m_reduce = reduceTable(source, destination, first, count);
        if (m_reduce.fits32 && kernel != ReduceKernel::plain) m_vector.emplace(m_reduce, kernel);
    }
    WidthPass(const WidthPass&) = delete;  // m_vector refers to m_reduce
    WidthPass& operator=(const WidthPass&) = delete;
    int count() const { return m_count; }
    void run(const std::uint8_t* s, std::uint8_t* o) {
        if (m_enlarge)
            enlargeRow(s, o, m_source, m_taps);
        else if (m_vector)
            m_vector->run(s, o);
        else if (m_reduce.fits32)
            reduceRow<std::uint32_t>(s, o, m_reduce);
        else
            reduceRow<std::uint64_t>(s, o, m_reduce);
    }

private:
    int m_source;
    int m_count;
    bool m_enlarge;
    std::vector<EnlargeTap> m_taps;
    ReduceTable m_reduce;
    std::optional<VectorRowReducer> m_vector;
};

// The rows the height pass reads: columns left .. left + width - 1 of a bitmap's own rows,
// or the columns a width pass makes, made on demand. Rows are asked for in increasing
// windows of at most four; the last four made stay valid.
class RowSource {
public:
    RowSource(const Bitmap& bitmap, WidthPass* pass, int left, int width)
        : m_bitmap(bitmap), m_pass(pass), m_left(left), m_width(width) {
        if (m_pass)
            for (auto& slot : m_slots) slot.resize(3 * static_cast<std::size_t>(width));
    }
    int height() const { return m_bitmap.height(); }
    std::size_t bytes() const { return 3 * static_cast<std::size_t>(m_width); }
    const std::uint8_t* row(int y) {
        if (!m_pass) return m_bitmap.scanLine(y) + 3 * static_cast<std::size_t>(m_left);
        const std::size_t slot = static_cast<std::size_t>(y) % kSlots;
        if (m_made[slot] != y) {
            m_pass->run(m_bitmap.scanLine(y), m_slots[slot].data());
            m_made[slot] = y;
        }
        return m_slots[slot].data();
    }

private:
    static constexpr std::size_t kSlots = 4;
    const Bitmap& m_bitmap;
    WidthPass* m_pass;
    int m_left;
    int m_width;
    std::vector<std::uint8_t> m_slots[kSlots];
    int m_made[kSlots] = {-1, -1, -1, -1};
};

// The destination `area` of a picture `full` large. dst is area's size; the passes fill
// exactly the pixels the whole destination has there.
struct Area {
    PixelSize full;
    int left = 0;
    int top = 0;
    ReduceKernel kernel = ReduceKernel::plain;
};

void widthPassInto(const Bitmap& src, Bitmap& dst, const Area& area) {
    WidthPass pass(src.width(), area.full.width, area.left, dst.width(), area.kernel);
    for (int y = 0; y < dst.height(); ++y) pass.run(src.scanLine(area.top + y), dst.scanLine(y));
    clearPadding(dst);
}

void enlargeHeightInto(RowSource& rows, Bitmap& dst, const Area& area) {
    const int source = rows.height();
    const auto taps = enlargeTaps(source, area.full.height, area.top, dst.height());
    const std::size_t n = rows.bytes();
    for (int i = 0; i < dst.height(); ++i) {
        const EnlargeTap& t = taps[static_cast<std::size_t>(i)];
        const int c = t.d;
        std::uint8_t* __restrict o = dst.scanLine(i);
        if (c == source - 1) {
            std::memcpy(o, rows.row(c), n);
        } else if (c != 0 && c != source - 2) {
            const std::uint8_t* __restrict r0 = rows.row(c - 1);
            const std::uint8_t* __restrict r1 = rows.row(c);
            const std::uint8_t* __restrict r2 = rows.row(c + 1);
            const std::uint8_t* __restrict r3 = rows.row(c + 2);
            const std::int32_t w0 = t.w[0], w1 = t.w[1], w2 = t.w[2], w3 = t.w[3];
            for (std::size_t k = 0; k < n; ++k)
                o[k] = cubicByte(w0 * r0[k] + w1 * r1[k] + w2 * r2[k] + w3 * r3[k]);
        } else {
            const std::uint8_t* r0 = rows.row(c);
            const std::uint8_t* r1 = rows.row(c + 1);
            const long double g = 1.0L - t.f;
            for (std::size_t k = 0; k < n; ++k) o[k] = blend(r0[k], r1[k], t.f, g);
        }
    }
    clearPadding(dst);
}

template <typename Sum>
void reduceHeightRows(RowSource& rows, const ReduceTable& t, Bitmap& dst) {
    const std::size_t n = rows.bytes();
    const int last = t.destination - 1 - t.first;
    const Divider divide(t.scale);
    std::vector<Sum> acc(n);
    std::vector<Sum> whole(n);
    Sum carry = kOne - t.r[0];
    int c = t.q[0];
    for (int f = 0; f < dst.height(); ++f) {
        const int end = t.q[static_cast<std::size_t>(f) + 1];
        const Sum h = t.r[static_cast<std::size_t>(f) + 1];
        Sum* __restrict a = acc.data();
        Sum* __restrict w = whole.data();
        const std::uint8_t* __restrict rc = rows.row(c);
        for (std::size_t k = 0; k < n; ++k) a[k] = carry * rc[k];
        std::fill(whole.begin(), whole.end(), Sum{0});
        // Whole rows weigh 1.0 each: add them up first, then weigh the total.
        for (int row = c + 1; row < end; ++row) {
            const std::uint8_t* __restrict rr = rows.row(row);
            for (std::size_t k = 0; k < n; ++k) w[k] += rr[k];
        }
        for (std::size_t k = 0; k < n; ++k) a[k] += w[k] << 16;
        if (f != last && h != 0) {
            const std::uint8_t* __restrict re = rows.row(end);
            for (std::size_t k = 0; k < n; ++k) a[k] += h * re[k];
        }
        std::uint8_t* o = dst.scanLine(f);
        for (std::size_t k = 0; k < n; ++k) o[k] = divide(a[k]);
        carry = kOne - h;
        c = end;
    }
    clearPadding(dst);
}

// reduceHeightRows<std::uint32_t> by a vector kernel: the rows each output covers are added
// in 16 bits, then weighed and divided as ReduceKernels.h describes.
void reduceHeightVector(RowSource& rows, const ReduceTable& t, Bitmap& dst, ReduceKernel kernel) {
    constexpr std::size_t kSlack = 16;
    const std::size_t n = rows.bytes();
    const int last = t.destination - 1 - t.first;
    const auto scale = static_cast<std::uint32_t>(t.scale);
    const double inverse = 1.0 / static_cast<double>(t.scale);
    std::vector<std::uint16_t> box(n + kSlack), w0(n), w1(n);
    // The first row may leave the row source's window before it is weighed: keep a copy.
    std::vector<std::uint8_t> first(n + kSlack);
    for (int f = 0; f < dst.height(); ++f) {
        const int c = t.q[static_cast<std::size_t>(f)];
        const int end = t.q[static_cast<std::size_t>(f) + 1];
        const std::uint8_t* rc = rows.row(c);
        std::memcpy(first.data(), rc, n);
        detail::startBoxes(kernel, rc, box.data(), n);
        for (int row = c + 1; row < end; ++row)
            detail::addToBoxes(kernel, rows.row(row), box.data(), n);
        const bool split = f != last && t.r[static_cast<std::size_t>(f) + 1] != 0;
        const std::uint8_t* next = split ? rows.row(end) : first.data();
        std::fill(w0.begin(), w0.end(),
                  static_cast<std::uint16_t>(t.r[static_cast<std::size_t>(f)]));
        std::fill(w1.begin(), w1.end(),
                  static_cast<std::uint16_t>(split ? t.r[static_cast<std::size_t>(f) + 1] : 0));
        detail::finishBoxes(kernel, box.data(), first.data(), w0.data(), next, w1.data(), n, scale,
                            inverse, dst.scanLine(f));
    }
    clearPadding(dst);
}

void reduceHeightInto(RowSource& rows, Bitmap& dst, const Area& area) {
    const ReduceTable t = reduceTable(rows.height(), area.full.height, area.top, dst.height());
    if (t.fits32 && area.kernel != ReduceKernel::plain)
        reduceHeightVector(rows, t, dst, area.kernel);
    else if (t.fits32)
        reduceHeightRows<std::uint32_t>(rows, t, dst);
    else
        reduceHeightRows<std::uint64_t>(rows, t, dst);
}

void heightPassInto(RowSource& rows, Bitmap& dst, const Area& area) {
    if (area.full.height > rows.height())
        enlargeHeightInto(rows, dst, area);
    else
        reduceHeightInto(rows, dst, area);
}

// The area of src resized to area.full, into dst (24-bit, the area's size). An axis whose
// size does not change is copied.
void resizeInto(const Bitmap& src, Bitmap& dst, const Area& area) {
    const bool sameWidth = area.full.width == src.width();
    if (area.full.height == src.height()) {
        if (!sameWidth) {
            widthPassInto(src, dst, area);
            return;
        }
        const std::size_t n = 3 * static_cast<std::size_t>(dst.width());
        for (int y = 0; y < dst.height(); ++y)
            std::memcpy(dst.scanLine(y), src.scanLine(area.top + y) + 3 * area.left, n);
        clearPadding(dst);
        return;
    }
    std::optional<WidthPass> pass;
    if (!sameWidth) pass.emplace(src.width(), area.full.width, area.left, dst.width(), area.kernel);
    RowSource rows(src, pass ? &*pass : nullptr, area.left, dst.width());
    heightPassInto(rows, dst, area);
}
// ---------------------------------------------------------------------------------------

void require24(const Bitmap& b, const char* what) {
    if (b.pixelFormat() != PixelFormat::pf24bit)
        throw ImageContractError(std::string(what) + ": 24-bit bitmaps only");
}

void checkPass(const Bitmap& src, const Bitmap& dst, bool horizontal, bool enlarge,
               const char* what) {
    require24(src, what);
    require24(dst, what);
    const int s = horizontal ? src.width() : src.height();
    const int d = horizontal ? dst.width() : dst.height();
    const bool sameOther = horizontal ? src.height() == dst.height() : src.width() == dst.width();
    if (!enlarge && d == 0 && s > 0)
        throw ImageMathError("Division by zero: reduction to a size of 0");
    if (!sameOther || (enlarge ? !(d > s && s > 0) : !(d < s && d > 0)))
        throw ImageContractError(std::string(what) + ": destination size does not fit");
}

inline void swapPixel(std::uint8_t* a, std::uint8_t* b) {
    std::swap(a[0], b[0]);
    std::swap(a[1], b[1]);
    std::swap(a[2], b[2]);
}

void reverseRow(std::uint8_t* row, int width) {
    for (int j = 0, k = width - 1; j < k; ++j, --k) swapPixel(row + 3 * j, row + 3 * k);
}

}  // namespace

void ResizeBitmap(Bitmap& bitmap, int width, int height) {
    if (bitmap.isEmpty()) return;
    // Check both axes before anything changes, so a failed call leaves the bitmap intact.
    if ((width != bitmap.width() && width <= 0) || (height != bitmap.height() && height <= 0))
        throw ImageMathError("Division by zero: cannot resize to " + std::to_string(width) + " x " +
                             std::to_string(height));
    bitmap.convertTo24();
    if (width == bitmap.width() && height == bitmap.height()) {
        bitmap.changed();
        return;
    }
    Bitmap result = Bitmap::uninitialized(width, height);
    resizeInto(bitmap, result, Area{{width, height}, 0, 0, detail::fastestReduceKernel()});
    bitmap = std::move(result);
    bitmap.changed();
}

Bitmap ResizeBitmapRegion(const Bitmap& source, int width, int height, PlacedRect region) {
    return detail::resizeRegionWith(detail::fastestReduceKernel(), source, width, height, region);
}

Bitmap detail::resizeRegionWith(ReduceKernel kernel, const Bitmap& source, int width, int height,
                                PlacedRect region) {
    if (source.isEmpty()) return {};
    require24(source, "ResizeBitmapRegion");
    if ((width != source.width() && width <= 0) || (height != source.height() && height <= 0))
        throw ImageMathError("Division by zero: cannot resize to " + std::to_string(width) + " x " +
                             std::to_string(height));
    const int left = std::max(region.left, 0);
    const int top = std::max(region.top, 0);
    const int right = std::min(region.right, width);
    const int bottom = std::min(region.bottom, height);
    if (right <= left || bottom <= top) return {};
    Bitmap result = Bitmap::uninitialized(right - left, bottom - top);
    resizeInto(source, result, Area{{width, height}, left, top, kernel});
    return result;
}

void EnlargeWidth(const Bitmap& source, Bitmap& destination) {
    checkPass(source, destination, true, true, "EnlargeWidth");
    widthPassInto(
        source, destination,
        Area{{destination.width(), destination.height()}, 0, 0, detail::fastestReduceKernel()});
    destination.changed();
}

void ReduceWidth(const Bitmap& source, Bitmap& destination) {
    checkPass(source, destination, true, false, "ReduceWidth");
    widthPassInto(
        source, destination,
        Area{{destination.width(), destination.height()}, 0, 0, detail::fastestReduceKernel()});
    destination.changed();
}

void EnlargeHeight(const Bitmap& source, Bitmap& destination) {
    checkPass(source, destination, false, true, "EnlargeHeight");
    RowSource rows(source, nullptr, 0, source.width());
    heightPassInto(
        rows, destination,
        Area{{destination.width(), destination.height()}, 0, 0, detail::fastestReduceKernel()});
    destination.changed();
}

void ReduceHeight(const Bitmap& source, Bitmap& destination) {
    checkPass(source, destination, false, false, "ReduceHeight");
    RowSource rows(source, nullptr, 0, source.width());
    heightPassInto(
        rows, destination,
        Area{{destination.width(), destination.height()}, 0, 0, detail::fastestReduceKernel()});
    destination.changed();
}

void MirrorHorizontal(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    bitmap.convertTo24();
    for (int y = 0; y < bitmap.height(); ++y) reverseRow(bitmap.scanLine(y), bitmap.width());
    bitmap.changed();
}

void MirrorVertical(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    bitmap.convertTo24();
    const std::size_t stride = bitmap.stride();
    std::vector<std::uint8_t> buffer(stride);
    for (int i = 0, j = bitmap.height() - 1; i < j; ++i, --j) {
        std::memcpy(buffer.data(), bitmap.scanLine(i), stride);
        std::memcpy(bitmap.scanLine(i), bitmap.scanLine(j), stride);
        std::memcpy(bitmap.scanLine(j), buffer.data(), stride);
    }
    bitmap.changed();
}

void Rotate90(Bitmap& bitmap, bool clockwise) {
    if (bitmap.isEmpty()) return;
    bitmap.convertTo24();
    const int w = bitmap.width();
    const int h = bitmap.height();
    Bitmap result = Bitmap::uninitialized(h, w);
    std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int j = 0; j < h; ++j) rows[static_cast<std::size_t>(j)] = bitmap.scanLine(j);
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    // Work in square tiles so that the column walk through the old rows stays in cache.
    constexpr int kTile = 16;
    for (int i0 = 0; i0 < w; i0 += kTile) {
        const int i1 = std::min(w, i0 + kTile);
        for (int j0 = 0; j0 < h; j0 += kTile) {
            const int j1 = std::min(h, j0 + kTile);
            for (int i = i0; i < i1; ++i) {
                // Clockwise: result (h - 1 - j, i) = old (i, j); anticlockwise: result (j, i) =
                // old (w - 1 - i, j). Walk down the old column, along the result row.
                const int oldX = clockwise ? i : w - 1 - i;
                const std::uint8_t* p = rows[static_cast<std::size_t>(j0)] + 3 * oldX;
                std::uint8_t* q = result.scanLine(i) + 3 * (clockwise ? h - 1 - j0 : j0);
                const std::ptrdiff_t step = clockwise ? -3 : 3;
                for (int j = j0; j < j1; ++j, p += stride, q += step) {
                    q[0] = p[0];
                    q[1] = p[1];
                    q[2] = p[2];
                }
            }
        }
    }
    clearPadding(result);
    bitmap = std::move(result);
    bitmap.changed();
}

void Rotate180(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    bitmap.convertTo24();
    const int w = bitmap.width();
    const int h = bitmap.height();
    std::vector<std::uint8_t*> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) rows[static_cast<std::size_t>(y)] = bitmap.scanLine(y);
    // Each pixel (x, y) is exchanged with (w - 1 - x, h - 1 - y) exactly once.
    for (int y = 0, z = h - 1; y < z; ++y, --z) {
        std::uint8_t* a = rows[static_cast<std::size_t>(y)];
        std::uint8_t* b = rows[static_cast<std::size_t>(z)];
        for (int x = 0; x < w; ++x) swapPixel(a + 3 * x, b + 3 * (w - 1 - x));
    }
    if (h % 2 == 1) reverseRow(rows[static_cast<std::size_t>(h / 2)], w);
    bitmap.changed();
}

void StretchNearest(const Bitmap& source, Bitmap& target, int left, int top, int width,
                    int height) {
    if (target.pixelFormat() != PixelFormat::pf24bit)
        throw ImageContractError("a stretch needs a 24-bit target");
    if (source.isEmpty() || target.isEmpty() || width <= 0 || height <= 0) return;

    const Bitmap* src = &source;
    Bitmap converted;
    if (source.pixelFormat() != PixelFormat::pf24bit) {
        converted = source;
        converted.convertTo24();
        src = &converted;
    }
    const std::int64_t sw = src->width(), sh = src->height();
    const std::int64_t dw = width, dh = height;
    // The part of dest that lies inside the target.
    const std::int64_t x0 = std::max<std::int64_t>(left, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{left} + dw, target.width());
    const std::int64_t y0 = std::max<std::int64_t>(top, 0);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{top} + dh, target.height());
    if (x0 >= x1 || y0 >= y1) return;

    std::vector<std::size_t> sourceOffset(static_cast<std::size_t>(x1 - x0));
    for (std::int64_t x = x0; x < x1; ++x)
        sourceOffset[static_cast<std::size_t>(x - x0)] =
            static_cast<std::size_t>((x - left) * sw / dw) * 3;
    for (std::int64_t y = y0; y < y1; ++y) {
        const std::uint8_t* s = src->scanLine(static_cast<int>((y - top) * sh / dh));
        std::uint8_t* d = target.scanLine(static_cast<int>(y)) + x0 * 3;
        for (const std::size_t offset : sourceOffset) {
            d[0] = s[offset];
            d[1] = s[offset + 1];
            d[2] = s[offset + 2];
            d += 3;
        }
    }
}

}  // namespace olmo
