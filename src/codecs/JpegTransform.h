#pragma once
// Quarter turns and mirrors of a JPEG file on its compressed data (libjpeg-turbo's lossless
// transform): the pixels are not decoded and encoded again, so nothing is lost.
//
// Turning works on whole blocks (MCUs). When the picture's width or height is not a multiple
// of the block size where the turn needs it, the partial blocks at the right or bottom edge
// cannot be moved intact: the transform either refuses (Edges::Perfect) or cuts those edge
// pixels off (Edges::Trim), as jpegtran's -perfect and -trim do. Markers are not copied;
// callers insert the metadata they keep (JpegMetadata.h).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace olmo {

struct LosslessJpeg {
    std::vector<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
};

enum class Edges { Perfect, Trim };

// The block size of a JPEG's data (8 x 8 up to 32 x 8 by its chroma subsampling).
struct JpegBlockSize {
    int width = 8;
    int height = 8;
};
JpegBlockSize jpegBlockSize(std::span<const std::uint8_t> jpeg);

// True when the change of orientation (an Exif Orientation value 1 ... 8: what orientBitmap
// does to the stored pixels) moves every block of the picture intact.
bool losslessTurnIsPerfect(std::span<const std::uint8_t> jpeg, int orientation);

// The file's picture changed by orientation 1 ... 8. Perfect and a partial edge block in the
// way: nullopt. Throws InvalidImageError for data that is no JPEG, is damaged (any warning
// stops the transform), or is larger than Bitmap::kMaxPixels.
std::optional<LosslessJpeg> transformJpegLossless(std::span<const std::uint8_t> jpeg,
                                                  int orientation, Edges edges);

}  // namespace olmo
