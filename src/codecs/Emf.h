#pragma once
// A minimal enhanced-metafile (EMF) writer: the picture as one bitmap drawn at its own size.
//
// The file holds three records: the header, one EMR_STRETCHDIBITS with the picture as a
// 24-bit bottom-up DIB drawn at (0, 0) at its pixel size, and EMR_EOF. The reference device
// is a 96 dpi screen, so the frame rectangle (in 0.01 mm) is the pixel size at 96 dpi.

#include <cstdint>
#include <vector>

#include "imaging/Bitmap.h"

namespace olmo {

// The reference device of the header: 96 pixels per inch.
inline constexpr int kEmfReferenceDpi = 96;

// The bytes of an EMF file showing the bitmap (indexed pictures are expanded through their
// palette). Throws InvalidImageError for an empty bitmap, or one whose records would not fit
// the format's 32-bit sizes.
std::vector<std::uint8_t> encodeEmf(const Bitmap& bitmap);

}  // namespace olmo
