#include "imaging/ColorFilters.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace olmo {

namespace {

// Round half to even (the default rounding mode) of an extended value, then clamp to a byte.
// NaN gives 0 rather than an undefined conversion.
std::uint8_t roundClamp(long double x) {
    const long double r = std::nearbyint(x);
    if (!(r > 0)) return 0;
    if (r > 255) return 255;
    return static_cast<std::uint8_t>(r);
}

std::uint8_t clampByte(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// 255 * (i / 255)^e for every i, in extended precision; 0 to a positive power is 0.
ChannelTable powerTable(long double e) {
    ChannelTable t{};
    for (int i = 0; i < 256; ++i) {
        const long double base = static_cast<long double>(i) / 255.0L;
        const long double p = (i == 0 && e > 0) ? 0.0L : std::pow(base, e);
        t[i] = roundClamp(255.0L * p);
    }
    return t;
}

bool isIdentity(const ChannelTable& t) {
    for (int i = 0; i < 256; ++i)
        if (t[i] != i) return false;
    return true;
}

// Brings a bitmap to 24 bits; returns whether its format changed.
bool to24(Bitmap& bitmap) {
    if (bitmap.pixelFormat() == PixelFormat::pf24bit) return false;
    bitmap.convertTo24();
    return true;
}

std::size_t rowBytes(const Bitmap& bitmap) {
    return static_cast<std::size_t>(bitmap.width()) * 3;
}

// The same table for every channel of a row of w pixels.
void tableRow(std::uint8_t* p, int w, const std::uint8_t* t) {
    for (int x = 0; x < w; ++x, p += 3) {
        const std::uint8_t b = t[p[0]], g = t[p[1]], r = t[p[2]];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
}

// Runs fn(row pointer, pixel count) over every row of a 24-bit bitmap, top to bottom.
template <class Fn>
void forEachRow(Bitmap& bitmap, Fn fn) {
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) fn(bitmap.scanLine(y), w);
}

// Per-channel terms of a weighted sum kr R + kg G + kb B + add, so that a pixel's sum is three
// look-ups and two additions (no multiplication in the pixel loop). add rides on blue.
struct WeightTables {
    std::array<std::uint32_t, 256> r, g, b;
};

WeightTables weightTables(std::uint32_t kr, std::uint32_t kg, std::uint32_t kb, std::uint32_t add) {
    WeightTables t;
    for (std::uint32_t i = 0; i < 256; ++i) {
        t.r[i] = kr * i;
        t.g[i] = kg * i;
        t.b[i] = kb * i + add;
    }
    return t;
}

// Every pixel becomes colourOf(sum) (blue | green << 8 | red << 16) of its weighted sum.
template <class Fn>
void mapBySum(Bitmap& bitmap, const WeightTables& t, Fn colourOf) {
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* p = bitmap.scanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            const std::uint32_t c = colourOf(t.b[p[0]] + t.g[p[1]] + t.r[p[2]]);
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c >> 16);
        }
    }
}

// Round(s / 100) with halves to even for every s = 30R + 59G + 11B (0 ... 25500): n = s + 50
// rounds halves up, and a tie (n a multiple of 100) that landed on an odd value goes one down.
const std::array<std::uint8_t, 25501>& greyOfSum() {
    static const std::array<std::uint8_t, 25501> table = [] {
        std::array<std::uint8_t, 25501> t{};
        for (std::uint32_t s = 0; s < t.size(); ++s) {
            const std::uint32_t n = s + 50;
            const std::uint32_t q = n / 100;
            t[s] = static_cast<std::uint8_t>(n % 100 == 0 && (q & 1u) ? q - 1 : q);
        }
        return t;
    }();
    return table;
}

// Luminance weights of the colour tones: 21 fractional bits, adding up to 2^21.
constexpr std::uint32_t kToneWeightR = 627049;
constexpr std::uint32_t kToneWeightG = 1231028;
constexpr std::uint32_t kToneWeightB = 239075;

}  // namespace

void ApplyChannelTable(Bitmap& bitmap, const ChannelTable& table) {
    const ChannelTable t = table;
    if (bitmap.isEmpty()) return;
    const bool converted = to24(bitmap);
    if (!converted && isIdentity(t)) return;
    forEachRow(bitmap, [&t](std::uint8_t* p, int w) { tableRow(p, w, t.data()); });
    bitmap.changed();
}

void AdjustGamma(Bitmap& bitmap, double gamma) {
    if (std::isnan(gamma)) return;
    // The exponent is an extended quotient stored as a double.
    const double e = static_cast<double>(static_cast<long double>(gamma) / 2.2L);
    ApplyChannelTable(bitmap, powerTable(e));
}

void AdjustBrightness(Bitmap& bitmap, int offset) {
    if (offset == 0 || offset < -255 || offset > 255) return;
    ChannelTable t{};
    for (int i = 0; i < 256; ++i) t[i] = clampByte(i + offset);
    ApplyChannelTable(bitmap, t);
}

void AdjustContrast(Bitmap& bitmap, int amount) {
    if (amount == 0 || amount < -100 || amount > 100) return;
    const double k = static_cast<double>(static_cast<long double>(amount) / 100.0L);
    ChannelTable t{};
    for (int i = 0; i < 256; ++i) {
        const long double x = (static_cast<long double>(i) - 127.5L) * static_cast<long double>(k) +
                              static_cast<long double>(i);
        t[i] = roundClamp(x);
    }
    ApplyChannelTable(bitmap, t);
}

void Solarize(Bitmap& bitmap) {
    ChannelTable t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i <= 127 ? i : 255 - i);
    ApplyChannelTable(bitmap, t);
}

void MakeNegative(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    to24(bitmap);
    const std::size_t n = rowBytes(bitmap);
    forEachRow(bitmap, [&](std::uint8_t* p, int) {
        std::size_t j = 0;
        for (; j + 8 <= n; j += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + j, 8);
            v = ~v;
            std::memcpy(p + j, &v, 8);
        }
        for (; j < n; ++j) p[j] = static_cast<std::uint8_t>(~p[j]);
    });
    bitmap.changed();
}

void MakeGrayscale(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    to24(bitmap);
    const std::uint8_t* grey = greyOfSum().data();
    mapBySum(bitmap, weightTables(30, 59, 11, 0),
             [grey](std::uint32_t s) { return grey[s] * 0x010101u; });
    bitmap.changed();
}

void MakeSepia(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    // Reading a palettised or 16-bit row as 24-bit pixels would run past its end: convert.
    to24(bitmap);
    const ChannelTable tr = powerTable(0.75L);
    const ChannelTable tb = powerTable(1.33L);
    // Blue, green, red of each Y as one word.
    std::array<std::uint32_t, 256> colour{};
    for (std::uint32_t i = 0; i < 256; ++i) colour[i] = tb[i] | (i << 8) | (tr[i] << 16);
    // Y = (77 R + 150 G + 29 B + 128) >> 8, at most (256 * 255 + 128) >> 8 = 255.
    mapBySum(bitmap, weightTables(77, 150, 29, 128),
             [&colour](std::uint32_t s) { return colour[s >> 8]; });
    bitmap.changed();
}

void AdjustRGB(Bitmap& bitmap, int dr, int dg, int db) {
    if (dr == 0 && dg == 0 && db == 0) return;
    for (int d : {dr, dg, db})
        if (d < -255 || d > 255) return;
    if (bitmap.isEmpty()) return;
    to24(bitmap);
    ChannelTable tr{}, tg{}, tb{};
    for (int i = 0; i < 256; ++i) {
        tr[i] = clampByte(i + dr);
        tg[i] = clampByte(i + dg);
        tb[i] = clampByte(i + db);
    }
    forEachRow(bitmap, [&](std::uint8_t* p, int w) {
        for (int x = 0; x < w; ++x, p += 3) {
            const std::uint8_t b = tb[p[0]], g = tg[p[1]], r = tr[p[2]];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    });
    bitmap.changed();
}

Rgb YCbCrToRGB(std::uint8_t y, std::uint8_t cb, std::uint8_t cr) {
    // With byte inputs every term stays well inside 32 bits.
    const std::int32_t Y = static_cast<std::int32_t>(y) * (1 << 21);
    const std::int32_t Cb = cb, Cr = cr;
    const std::int32_t r = Y + 2940207 * Cr - 373827830;
    const std::int32_t g = Y - 721706 * Cb - 1497652 * Cr + 284016801;
    const std::int32_t b = Y + 3716153 * Cb - 472760975;
    auto channel = [](std::int32_t v) -> std::uint8_t {
        if (v < 0) return 0;
        const std::int32_t c = v >> 21;
        return static_cast<std::uint8_t>(c > 255 ? 255 : c);
    };
    return {channel(r), channel(g), channel(b)};
}

void ToneFilter(Bitmap& bitmap, std::uint8_t cb, std::uint8_t cr) {
    if (bitmap.isEmpty()) return;
    // As for sepia: a row that is not 24-bit must not be read as one.
    to24(bitmap);
    std::array<std::uint32_t, 256> colour{};
    for (int i = 0; i < 256; ++i) {
        const Rgb c = YCbCrToRGB(static_cast<std::uint8_t>(i), cb, cr);
        colour[i] = c.blue | (c.green << 8) | (static_cast<std::uint32_t>(c.red) << 16);
    }
    // The weights add up to 2^21: Y is 0 ... 255.
    mapBySum(bitmap, weightTables(kToneWeightR, kToneWeightG, kToneWeightB, 1048576u),
             [&colour](std::uint32_t s) { return colour[s >> 21]; });
    bitmap.changed();
}

Bitmap Emboss(Bitmap&& source) {
    if (source.isEmpty()) return std::move(source);
    const int w = source.width(), h = source.height();
    // The relief is written over the source: row y is replaced only after the means of
    // rows y and y + 1, all that row y's result needs, have been taken. Both allocations
    // (the means, then the 24-bit conversion) come before any change to the source, so
    // when one fails the caller's bitmap is exactly as it was.
    // (R + G + B) div 3 of each pixel of the current row and of the row below, each
    // source row's means computed once.
    std::vector<std::uint8_t> means(2 * static_cast<std::size_t>(w));
    source.convertTo24();
    std::uint8_t* cur = means.data();
    std::uint8_t* next = cur + w;
    auto meanRow = [w](const std::uint8_t* p, std::uint8_t* m) {
        for (int x = 0; x < w; ++x, p += 3)
            m[x] = static_cast<std::uint8_t>((static_cast<unsigned>(p[0]) + p[1] + p[2]) / 3u);
    };
    meanRow(source.scanLine(0), cur);
    for (int y = 0; y < h; ++y) {
        // The last row compares within itself.
        const std::uint8_t* below = cur;
        if (y + 1 < h) {
            meanRow(source.scanLine(y + 1), next);
            below = next;
        }
        std::uint8_t* out = source.scanLine(y);
        // One 32-bit store per pixel: its fourth byte is overwritten by the next pixel, so
        // only the last pixel of the row is written byte by byte.
        for (int x = 0; x + 1 < w; ++x, out += 3) {
            const std::uint32_t v = clampByte(below[x + 1] - cur[x] + 128) * 0x01010101u;
            std::memcpy(out, &v, 4);
        }
        const auto v = clampByte(below[w - 1] - cur[w - 1] + 128);
        out[0] = v;
        out[1] = v;
        out[2] = v;
        std::swap(cur, next);
    }
    return std::move(source);
}

namespace {

// Truncating signed division by the kernel's divisor, specialised so the pixel loop has no
// run-time division.
struct DivideByOne {
    std::int32_t operator()(std::int32_t s) const { return s; }
#if defined(__SSE2__)
    __m128i vec(__m128i s) const {
        return s;
    }
#endif
};
struct DivideByShift {
    int shift;
    std::int32_t operator()(std::int32_t s) const {
        // Arithmetic shift rounds toward minus infinity; adding divisor - 1 to a negative sum
        // first makes it truncate toward zero.
        const std::int32_t bias = (s >> 31) & ((1 << shift) - 1);
        return (s + bias) >> shift;
    }
#if defined(__SSE2__)
    // The same on eight 16-bit sums.
    __m128i vec(__m128i s) const {
        const __m128i mask = _mm_set1_epi16(static_cast<short>((1 << shift) - 1));
        s = _mm_add_epi16(s, _mm_and_si128(_mm_srai_epi16(s, 15), mask));
        return _mm_sra_epi16(s, _mm_cvtsi32_si128(shift));
    }
#endif
};
struct DivideGeneral {
    double divisor;
    // |s| < 2^27 and divisor <= 255: the double quotient of a non-integral result stays at
    // least 1/255 away from the next integer, so truncating it is exact.
    std::int32_t operator()(std::int32_t s) const {
        return static_cast<std::int32_t>(static_cast<double>(s) / divisor);
    }
#if defined(__SSE2__)
    // Eight 16-bit sums through single precision: with |s| <= 32767 the quotient's rounding
    // error stays below 2^-10, less than the 1/255 that separates a non-integral quotient
    // from the next integer, so truncation gives the exact result here too.
    __m128i vec(__m128i s) const {
        const __m128 d = _mm_set1_ps(static_cast<float>(divisor));
        const __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(s, s), 16);
        const __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(s, s), 16);
        const __m128i qlo = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(lo), d));
        const __m128i qhi = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(hi), d));
        return _mm_packs_epi32(qlo, qhi);
    }
#endif
};

#if defined(__SSE2__)
// Interior bytes 3 ... end - 1 of a row, sixteen at a time on 16-bit lanes; only for kernels
// whose sums fit in 16 bits. Returns the first byte left for the scalar loop. The loads reach
// at most end + 2, inside the row.
template <class Div>
std::ptrdiff_t convolveInteriorSse2(const std::uint8_t* up, const std::uint8_t* mid,
                                    const std::uint8_t* down, std::uint8_t* out, std::ptrdiff_t end,
                                    const std::array<std::int16_t, 9>& k, Div div, int bias) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i k0 = _mm_set1_epi16(k[0]), k1 = _mm_set1_epi16(k[1]), k2 = _mm_set1_epi16(k[2]),
                  k3 = _mm_set1_epi16(k[3]), k4 = _mm_set1_epi16(k[4]), k5 = _mm_set1_epi16(k[5]),
                  k6 = _mm_set1_epi16(k[6]), k7 = _mm_set1_epi16(k[7]), k8 = _mm_set1_epi16(k[8]);
    const __m128i biasv = _mm_set1_epi16(static_cast<short>(bias));
    std::ptrdiff_t j = 3;
    for (; j + 16 <= end; j += 16) {
        __m128i lo = zero, hi = zero;
        auto tap = [&](const std::uint8_t* p, __m128i kv) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            lo = _mm_add_epi16(lo, _mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), kv));
            hi = _mm_add_epi16(hi, _mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), kv));
        };
        tap(up + j - 3, k0);
        tap(up + j, k1);
        tap(up + j + 3, k2);
        tap(mid + j - 3, k3);
        tap(mid + j, k4);
        tap(mid + j + 3, k5);
        tap(down + j - 3, k6);
        tap(down + j, k7);
        tap(down + j + 3, k8);
        // Saturating bias, then packing with unsigned saturation: the clamp to 0 ... 255.
        lo = _mm_adds_epi16(div.vec(lo), biasv);
        hi = _mm_adds_epi16(div.vec(hi), biasv);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(lo, hi));
    }
    return j;
}
#endif

// One output row. up, mid, down are the source rows y - 1, y, y + 1 (clamped); the first and
// last pixel repeat their edge, the pixels between read both neighbours directly. Acc is the
// accumulator type: int16_t when the kernel cannot leave its range, which doubles the lanes.
template <class Acc, class Div>
void convolveRow(const std::uint8_t* up, const std::uint8_t* mid, const std::uint8_t* down,
                 std::uint8_t* out, int w, const std::array<std::int16_t, 9>& k, Div div,
                 int bias) {
    const Acc k0 = static_cast<Acc>(k[0]), k1 = static_cast<Acc>(k[1]), k2 = static_cast<Acc>(k[2]),
              k3 = static_cast<Acc>(k[3]), k4 = static_cast<Acc>(k[4]), k5 = static_cast<Acc>(k[5]),
              k6 = static_cast<Acc>(k[6]), k7 = static_cast<Acc>(k[7]), k8 = static_cast<Acc>(k[8]);
    auto finish = [&](std::int32_t s) {
        std::int32_t v = div(s) + bias;
        v = v < 0 ? 0 : v;
        v = v > 255 ? 255 : v;
        return static_cast<std::uint8_t>(v);
    };
    // Edge pixels: the left (or right) neighbour is the pixel itself when it lies outside.
    auto edge = [&](int x) {
        const int xl = x > 0 ? x - 1 : 0;
        const int xr = x + 1 < w ? x + 1 : w - 1;
        for (int c = 0; c < 3; ++c) {
            const int l = 3 * xl + c, m = 3 * x + c, r = 3 * xr + c;
            const std::int32_t s = k[0] * up[l] + k[1] * up[m] + k[2] * up[r] + k[3] * mid[l] +
                                   k[4] * mid[m] + k[5] * mid[r] + k[6] * down[l] + k[7] * down[m] +
                                   k[8] * down[r];
            out[m] = finish(s);
        }
    };
    edge(0);
    const std::ptrdiff_t end = 3 * static_cast<std::ptrdiff_t>(w - 1);
    std::ptrdiff_t j = 3;
#if defined(__SSE2__)
    if constexpr (sizeof(Acc) == 2) j = convolveInteriorSse2(up, mid, down, out, end, k, div, bias);
#endif
    for (; j < end; ++j) {
        const Acc s = static_cast<Acc>(k0 * up[j - 3] + k1 * up[j] + k2 * up[j + 3] +
                                       k3 * mid[j - 3] + k4 * mid[j] + k5 * mid[j + 3] +
                                       k6 * down[j - 3] + k7 * down[j] + k8 * down[j + 3]);
        out[j] = finish(s);
    }
    if (w > 1) edge(w - 1);
}

// Filters the bitmap over itself. Before row y is overwritten it is saved in one of two row
// buffers, which then serve as row y (and, one step later, as row y - 1); row y + 1 is still
// the original in the bitmap.
template <class Acc, class Div>
void convolveInPlace(Bitmap& bitmap, std::uint8_t* saved, const std::array<std::int16_t, 9>& k,
                     Div div, int bias) {
    const int h = bitmap.height(), w = bitmap.width();
    const std::size_t n = rowBytes(bitmap);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        std::uint8_t* mid = saved + static_cast<std::size_t>(y & 1) * n;
        std::memcpy(mid, row, n);
        const std::uint8_t* up = y > 0 ? saved + static_cast<std::size_t>((y - 1) & 1) * n : mid;
        const std::uint8_t* down = y + 1 < h ? bitmap.scanLine(y + 1) : mid;
        convolveRow<Acc>(up, mid, down, row, w, k, div, bias);
    }
}

template <class Div>
void convolveWith(Bitmap& bitmap, std::uint8_t* saved, const std::array<std::int16_t, 9>& k,
                  Div div, int bias, bool narrow) {
    if (narrow)
        convolveInPlace<std::int16_t>(bitmap, saved, k, div, bias);
    else
        convolveInPlace<std::int32_t>(bitmap, saved, k, div, bias);
}

}  // namespace

Bitmap Convolve3x3(Bitmap&& source, const std::array<std::int16_t, 9>& weights,
                   std::uint8_t divisor, std::uint8_t bias) {
    if (divisor == 0 || source.isEmpty()) return std::move(source);
    // Two saved source rows instead of a second picture: the result is written over the
    // source. Both allocations (the rows, then the 24-bit conversion) come before any
    // change to the source, so when one fails the caller's bitmap is exactly as it was.
    std::vector<std::uint8_t> saved(2 * rowBytes(source));
    source.convertTo24();

    // Every partial sum is bounded by 255 * sum |w|; within 16 bits the narrow
    // accumulator gives the same sums.
    std::int32_t absSum = 0;
    for (std::int16_t k : weights) absSum += k < 0 ? -k : k;
    const bool narrow = 255 * absSum <= 32767;

    if (divisor == 1) {
        convolveWith(source, saved.data(), weights, DivideByOne{}, bias, narrow);
    } else if ((divisor & (divisor - 1)) == 0) {
        int shift = 0;
        while ((1 << shift) != divisor) ++shift;
        convolveWith(source, saved.data(), weights, DivideByShift{shift}, bias, narrow);
    } else {
        convolveWith(source, saved.data(), weights, DivideGeneral{static_cast<double>(divisor)},
                     bias, narrow);
    }
    return std::move(source);
}

}  // namespace olmo
