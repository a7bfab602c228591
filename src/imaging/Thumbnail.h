#pragma once
// Thumbnail rendering: one picture drawn, reduced and centred, into a cell bitmap filled with
// a background colour. The catalogue renders S x S cells, the open dialog a 98 x 84 one.
//
// Both renderers take the picture through ThumbnailPicture, which knows the size of the
// working copy and how to produce it pre-reduced: a JPEG decodes straight at 1/2, 1/4 or 1/8
// scale, a bitmap is box-reduced, other graphics are not reduced. Only the width decides the
// reduction (width div cell width).

#include <cstdint>
#include <functional>

#include "imaging/Bitmap.h"
#include "imaging/ColorFilters.h"
#include "imaging/Fit.h"

namespace olmo {

// A picture as the renderers see it.
struct ThumbnailPicture {
    // The size of the working copy before any reduction.
    PixelSize size;
    // The working copy reduced by a denominator of 1, 2, 4 or 8 (1: as it is). The result
    // may be of any pixel format.
    std::function<Bitmap(int denominator)> reduced;
};

// A bitmap reduced with BoxReduce2/4/8. The bitmap must outlive the returned value.
ThumbnailPicture boxReducedPicture(const Bitmap& bitmap);
// A bitmap that is never reduced (graphics other than JPEGs and bitmaps). The bitmap must
// outlive the returned value.
ThumbnailPicture unreducedPicture(const Bitmap& bitmap);

// Smooth rendering: the cell becomes a 24-bit bitmap of its size filled with background;
// the pre-reduced picture is fitted into the cell (never enlarged), resampled with
// ResizeBitmap, sharpened with the 3 x 3 kernel of divisor 16 when sharpen is set, and drawn
// centred. Returns the rectangle the picture took in the cell. A fitted side never falls
// below one pixel, so a very long, thin picture still gets a thumbnail. An empty cell throws
// ImageMathError; errors of the picture's reduction (a decoder error) pass through, and the
// cell then holds the background only.
PlacedRect RenderThumbnailSmooth(Bitmap& cell, const ThumbnailPicture& picture, Rgb background,
                                 bool sharpen);

// Fast rendering: the same cell, reduction and fit, but the pre-reduced picture is
// stretched into the rectangle with a plain nearest-neighbour stretch (no filtering, no
// sharpening).
PlacedRect RenderThumbnailFast(Bitmap& cell, const ThumbnailPicture& picture, Rgb background);

// The catalogue's cell side for the setting Catalog/Size: 48 and 60 as they are, 84 gives
// 78, anything else 70.
int catalogCellSize(int catalogSize);

// A colour value 0x00BBGGRR as red, green and blue.
constexpr Rgb rgbOfColorValue(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

}  // namespace olmo
