#pragma once
// Colour adjustments and the two neighbourhood filters (emboss, 3x3 convolution).
//
// The per-channel adjustments fill a 256-entry table in floating point and then only look
// bytes up; luminance is integer fixed point. Every operation works on 24-bit pixels (blue,
// green, red), bringing a bitmap of another format to 24 bits when it runs, and leaves a
// 0 x 0 bitmap alone.
//
// Change notification: an operation that ran its pixel pass, or converted the bitmap to 24
// bits, calls bitmap.changed() exactly once when it has finished. An operation that returns
// early (arguments out of range, an empty bitmap, an identity table on a bitmap that already
// has 24 bits) does not touch the bitmap and does not notify.
//
// Emboss and Convolve3x3 consume their source and return the bitmap that replaces it:
//     image = Convolve3x3(std::move(image), kSharpenKernel);
// Both filter the pixels over the source's own buffer and hand it back, so no second picture
// is allocated (passing a bitmap that is not moved filters a copy). The returned bitmap
// carries no observers (they stay with the object they registered with); whoever installs it
// in place of an observed bitmap notifies that bitmap's observers. If memory runs out they
// throw std::bad_alloc before the source is changed: the caller's bitmap is left as it was,
// nothing is returned in its place, and the caller learns that the filter did not run.

#include <array>
#include <cstdint>
#include <utility>

#include "imaging/Bitmap.h"

namespace olmo {

// Entry i is the new value of a channel whose old value is i (the same for all channels).
using ChannelTable = std::array<std::uint8_t, 256>;

struct ConvolutionKernel {
    // Row-major: top-left, top, top-right, left, centre, right, bottom-left, bottom, ...
    std::array<std::int16_t, 9> weights{};
    std::uint8_t divisor = 1;  // 1 ... 255
    std::uint8_t bias = 0;
};

// Neighbours -1, centre 24, divided by 16: a flat area stays as it is.
inline constexpr ConvolutionKernel kSharpenKernel{{-1, -1, -1, -1, 24, -1, -1, -1, -1}, 16, 0};

// Chroma pairs of the four colour tones.
struct ToneChroma {
    std::uint8_t cb = 0;
    std::uint8_t cr = 0;
};
inline constexpr ToneChroma kToneRed{120, 160};
inline constexpr ToneChroma kToneGreen{120, 100};
inline constexpr ToneChroma kToneBlue{160, 100};
inline constexpr ToneChroma kToneYellow{90, 140};

struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Converts to 24 bits, then B <- table[B], G <- table[G], R <- table[R] for every pixel.
void ApplyChannelTable(Bitmap& bitmap, const ChannelTable& table);

// Table 255 * (i / 255)^(g / 2.2), rounded half to even. g = 2.2f (a float) gives the
// identity table. A NaN gamma does nothing.
void AdjustGamma(Bitmap& bitmap, double gamma);

// Table i + v, clamped. Does nothing for v = 0 or |v| > 255.
void AdjustBrightness(Bitmap& bitmap, int offset);

// Table (i - 127.5) * v / 100 + i, rounded half to even and clamped. Does nothing for v = 0
// or |v| > 100.
void AdjustContrast(Bitmap& bitmap, int amount);

// Table min(i, 255 - i).
void Solarize(Bitmap& bitmap);

// Every channel c <- 255 - c.
void MakeNegative(Bitmap& bitmap);

// All channels <- Round((30 R + 59 G + 11 B) / 100), halves to even.
void MakeGrayscale(Bitmap& bitmap);

// Y = (77 R + 150 G + 29 B + 128) >> 8; R <- 255 (Y/255)^0.75, G <- Y, B <- 255 (Y/255)^1.33.
void MakeSepia(Bitmap& bitmap);

// R + dr, G + dg, B + db, each clamped. Does nothing when all three are 0 or any lies
// outside -255 ... 255.
void AdjustRGB(Bitmap& bitmap, int dr, int dg, int db);

// Each pixel becomes YCbCrToRGB(Y, cb, cr) of its luminance Y (21-bit fixed point).
void ToneFilter(Bitmap& bitmap, std::uint8_t cb, std::uint8_t cr);
inline void ToneFilter(Bitmap& bitmap, ToneChroma tone) {
    ToneFilter(bitmap, tone.cb, tone.cr);
}

// Colour of luminance y and chroma cb, cr, in signed fixed point with 21 fractional bits.
Rgb YCbCrToRGB(std::uint8_t y, std::uint8_t cb, std::uint8_t cr);

// A grey relief of the same size: 128 + (mean of the lower-right neighbour) - (mean of the
// pixel), clamped; the last row and column compare within the row or column only.
Bitmap Emboss(Bitmap&& source);
inline Bitmap Emboss(const Bitmap& source) {
    return Emboss(Bitmap(source));
}

// Each channel: clamp(S / divisor + bias), S the weighted sum over the 3 x 3 neighbourhood
// with edge pixels repeated outside the picture, the division truncating toward zero. A
// divisor of 0 is out of range: the source comes back untouched.
Bitmap Convolve3x3(Bitmap&& source, const std::array<std::int16_t, 9>& weights,
                   std::uint8_t divisor, std::uint8_t bias);
inline Bitmap Convolve3x3(const Bitmap& source, const std::array<std::int16_t, 9>& weights,
                          std::uint8_t divisor, std::uint8_t bias) {
    return Convolve3x3(Bitmap(source), weights, divisor, bias);
}
inline Bitmap Convolve3x3(Bitmap&& source, const ConvolutionKernel& kernel) {
    return Convolve3x3(std::move(source), kernel.weights, kernel.divisor, kernel.bias);
}
inline Bitmap Convolve3x3(const Bitmap& source, const ConvolutionKernel& kernel) {
    return Convolve3x3(Bitmap(source), kernel.weights, kernel.divisor, kernel.bias);
}

}  // namespace olmo
