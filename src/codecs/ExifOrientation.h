#pragma once
// The Orientation tag of a JPEG's Exif block: how the stored pixels must be turned or
// mirrored to stand the right way up.
//
// Only IFD0 of the first APP1 segment that starts with "Exif\0\0" is read, in either byte
// order. Nothing outside the segment is ever read. Anything that cannot be trusted gives 1
// (as stored), never an error: no Exif segment, a damaged or truncated TIFF header or IFD, an
// IFD offset outside the segment, an IFD that links back into itself (its next-IFD offset or
// its Exif or GPS sub-IFD pointer), an Orientation entry that is not one SHORT, and the
// values 0 and above 8.
//
// Values (TIFF 6.0): 1 as stored, 2 mirrored left-right, 3 half turn, 4 mirrored top-bottom,
// 5 transposed (mirrored about the main diagonal), 6 stored a quarter turn anticlockwise (turn
// clockwise to show), 7 transversed, 8 stored a quarter turn clockwise.

#include <cstdint>
#include <span>

namespace olmo {

// The Orientation of the first Exif APP1 segment in the markers before the first scan of a
// JPEG file's bytes; 1 when there is none or it is damaged.
int readExifOrientation(std::span<const std::uint8_t> jpeg);

// The Orientation of one APP1 segment's contents (after its length field): "Exif\0\0"
// followed by the TIFF data; 1 when it is no Exif segment or it is damaged.
int exifOrientationOfSegment(std::span<const std::uint8_t> segment);

}  // namespace olmo
