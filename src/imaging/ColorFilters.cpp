#include "imaging/ColorFilters.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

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

// The same table for every byte of a row; eight look-ups per step keep the loads independent.
void tableRow(std::uint8_t* p, std::size_t n, const std::uint8_t* t) {
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
        const std::uint8_t a0 = t[p[j]], a1 = t[p[j + 1]], a2 = t[p[j + 2]], a3 = t[p[j + 3]];
        const std::uint8_t a4 = t[p[j + 4]], a5 = t[p[j + 5]], a6 = t[p[j + 6]], a7 = t[p[j + 7]];
        p[j] = a0;
        p[j + 1] = a1;
        p[j + 2] = a2;
        p[j + 3] = a3;
        p[j + 4] = a4;
        p[j + 5] = a5;
        p[j + 6] = a6;
        p[j + 7] = a7;
    }
    for (; j < n; ++j) p[j] = t[p[j]];
}

// Runs fn(row pointer, pixel count) over every row of a 24-bit bitmap, top to bottom.
template <class Fn>
void forEachRow(Bitmap& bitmap, Fn fn) {
    const int w = bitmap.width();
    for (int y = 0; y < bitmap.height(); ++y) fn(bitmap.scanLine(y), w);
}

// Zeroes the bytes after the last pixel of every row of a freshly allocated bitmap.
void clearPadding(Bitmap& bitmap) {
    const std::size_t used = rowBytes(bitmap);
    const std::size_t pad = bitmap.stride() - used;
    if (pad == 0) return;
    for (int y = 0; y < bitmap.height(); ++y) std::memset(bitmap.scanLine(y) + used, 0, pad);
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
    const std::size_t n = rowBytes(bitmap);
    forEachRow(bitmap, [&](std::uint8_t* p, int) { tableRow(p, n, t.data()); });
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
        for (std::size_t j = 0; j < n; ++j) p[j] = static_cast<std::uint8_t>(~p[j]);
    });
    bitmap.changed();
}

void MakeGrayscale(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    to24(bitmap);
    forEachRow(bitmap, [](std::uint8_t* p, int w) {
        for (int x = 0; x < w; ++x, p += 3) {
            // Round(s / 100) with halves to even: n = s + 50 rounds halves up, and a tie
            // (n a multiple of 100) that landed on an odd value goes one down. s <= 25500, so
            // n * 5243 >> 19 is exactly n / 100.
            const std::uint32_t s = 30u * p[2] + 59u * p[1] + 11u * p[0];
            const std::uint32_t n = s + 50;
            const std::uint32_t q = (n * 5243u) >> 19;
            const std::uint32_t tie = static_cast<std::uint32_t>(q * 100u == n);
            const auto v = static_cast<std::uint8_t>(q - (tie & q & 1u));
            p[0] = v;
            p[1] = v;
            p[2] = v;
        }
    });
    bitmap.changed();
}

void MakeSepia(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return;
    // Reading a palettised or 16-bit row as 24-bit pixels would run past its end: convert.
    to24(bitmap);
    const ChannelTable tr = powerTable(0.75L);
    const ChannelTable tb = powerTable(1.33L);
    forEachRow(bitmap, [&](std::uint8_t* p, int w) {
        for (int x = 0; x < w; ++x, p += 3) {
            // At most (256 * 255 + 128) >> 8 = 255: no clamp needed.
            const std::uint32_t y = (77u * p[2] + 150u * p[1] + 29u * p[0] + 128u) >> 8;
            p[0] = tb[y];
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = tr[y];
        }
    });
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
    // Blue, green, red of each luminance, plus one byte so an entry is one 32-bit word.
    std::uint8_t table[256][4];
    for (int i = 0; i < 256; ++i) {
        const Rgb c = YCbCrToRGB(static_cast<std::uint8_t>(i), cb, cr);
        table[i][0] = c.blue;
        table[i][1] = c.green;
        table[i][2] = c.red;
        table[i][3] = 0;
    }
    forEachRow(bitmap, [&](std::uint8_t* p, int w) {
        for (int x = 0; x < w; ++x, p += 3) {
            const std::uint32_t y =
                (kToneWeightR * p[2] + kToneWeightG * p[1] + kToneWeightB * p[0] + 1048576u) >> 21;
            const std::uint8_t* c = table[y];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    });
    bitmap.changed();
}

Bitmap Emboss(Bitmap source) {
    if (source.isEmpty()) return source;
    try {
        source.convertTo24();
        const int w = source.width(), h = source.height();
        Bitmap result = Bitmap::uninitialized(w, h, PixelFormat::pf24bit);
        auto mean = [](const std::uint8_t* p) {
            return static_cast<int>((static_cast<unsigned>(p[0]) + p[1] + p[2]) / 3u);
        };
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = source.scanLine(y);
            const std::uint8_t* next = source.scanLine(y + 1 < h ? y + 1 : y);
            std::uint8_t* out = result.scanLine(y);
            for (int x = 0; x + 1 < w; ++x) {
                const auto v = clampByte(mean(next + 3 * x + 3) - mean(row + 3 * x) + 128);
                out[3 * x] = v;
                out[3 * x + 1] = v;
                out[3 * x + 2] = v;
            }
            const int x = w - 1;
            const auto v = clampByte(mean(next + 3 * x) - mean(row + 3 * x) + 128);
            out[3 * x] = v;
            out[3 * x + 1] = v;
            out[3 * x + 2] = v;
        }
        clearPadding(result);
        return result;
    } catch (const std::bad_alloc&) {
        return source;
    }
}

namespace {

// Truncating signed division by the kernel's divisor, specialised so the pixel loop has no
// run-time division.
struct DivideByOne {
    std::int32_t operator()(std::int32_t s) const { return s; }
};
struct DivideByShift {
    int shift;
    std::int32_t operator()(std::int32_t s) const {
        // Arithmetic shift rounds toward minus infinity; adding divisor - 1 to a negative sum
        // first makes it truncate toward zero.
        const std::int32_t bias = (s >> 31) & ((1 << shift) - 1);
        return (s + bias) >> shift;
    }
};
struct DivideGeneral {
    double divisor;
    // |s| < 2^27 and divisor <= 255: the double quotient of a non-integral result stays at
    // least 1/255 away from the next integer, so truncating it is exact.
    std::int32_t operator()(std::int32_t s) const {
        return static_cast<std::int32_t>(static_cast<double>(s) / divisor);
    }
};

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
    for (std::ptrdiff_t j = 3; j < end; ++j) {
        const Acc s = static_cast<Acc>(k0 * up[j - 3] + k1 * up[j] + k2 * up[j + 3] +
                                       k3 * mid[j - 3] + k4 * mid[j] + k5 * mid[j + 3] +
                                       k6 * down[j - 3] + k7 * down[j] + k8 * down[j + 3]);
        out[j] = finish(s);
    }
    if (w > 1) edge(w - 1);
}

template <class Acc, class Div>
void convolveAll(const std::vector<const std::uint8_t*>& rows, Bitmap& result,
                 const std::array<std::int16_t, 9>& k, Div div, int bias) {
    const int h = result.height(), w = result.width();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* up = rows[y > 0 ? y - 1 : 0];
        const std::uint8_t* down = rows[y + 1 < h ? y + 1 : h - 1];
        convolveRow<Acc>(up, rows[y], down, result.scanLine(y), w, k, div, bias);
    }
}

template <class Div>
void convolveWith(const std::vector<const std::uint8_t*>& rows, Bitmap& result,
                  const std::array<std::int16_t, 9>& k, Div div, int bias, bool narrow) {
    if (narrow)
        convolveAll<std::int16_t>(rows, result, k, div, bias);
    else
        convolveAll<std::int32_t>(rows, result, k, div, bias);
}

}  // namespace

Bitmap Convolve3x3(Bitmap source, const std::array<std::int16_t, 9>& weights, std::uint8_t divisor,
                   std::uint8_t bias) {
    if (divisor == 0 || source.isEmpty()) return source;
    try {
        source.convertTo24();
        const int w = source.width(), h = source.height();
        Bitmap result = Bitmap::uninitialized(w, h, PixelFormat::pf24bit);
        std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) rows[y] = source.scanLine(y);

        // Every partial sum is bounded by 255 * sum |w|; within 16 bits the narrow
        // accumulator gives the same sums.
        std::int32_t absSum = 0;
        for (std::int16_t k : weights) absSum += k < 0 ? -k : k;
        const bool narrow = 255 * absSum <= 32767;

        if (divisor == 1) {
            convolveWith(rows, result, weights, DivideByOne{}, bias, narrow);
        } else if ((divisor & (divisor - 1)) == 0) {
            int shift = 0;
            while ((1 << shift) != divisor) ++shift;
            convolveWith(rows, result, weights, DivideByShift{shift}, bias, narrow);
        } else {
            convolveWith(rows, result, weights, DivideGeneral{static_cast<double>(divisor)}, bias,
                         narrow);
        }
        clearPadding(result);
        return result;
    } catch (const std::bad_alloc&) {
        return source;
    }
}

}  // namespace olmo
