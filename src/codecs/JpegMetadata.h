#pragma once
// Carrying a photo's metadata from one JPEG file to another that holds the same picture after
// an edit: the Exif block (the first APP1 segment starting "Exif\0\0") and the ICC colour
// profile (the APP2 segments starting "ICC_PROFILE\0", in their order).
//
// The Exif block is adjusted to the new file: its Orientation becomes 1, because the edited
// pixels are stored as they are shown; the pixel-size tags (ImageWidth and ImageLength of
// IFD0, PixelXDimension and PixelYDimension of the Exif IFD) give the new size; and the
// thumbnail IFD is unlinked, since its small picture shows the unedited photo. A block that
// cannot be read safely is dropped rather than carried with a stale orientation. Nothing is
// read outside the segments; no offset is trusted without a bounds check.

#include <cstdint>
#include <span>
#include <vector>

namespace olmo {

struct JpegMetadata {
    // Segment contents after the length field, as read from the source.
    std::vector<std::uint8_t> exif;              // empty when there is none
    std::vector<std::vector<std::uint8_t>> icc;  // the profile's chunks in order

    bool isEmpty() const { return exif.empty() && icc.empty(); }
};

// The metadata of a JPEG file's bytes (the markers before its first scan). Bytes that are no
// JPEG, or damaged headers, give what was found before the damage.
JpegMetadata readJpegMetadata(std::span<const std::uint8_t> jpeg);

// The Exif segment contents ("Exif\0\0" + TIFF data) adjusted for a picture of width x
// height stored upright; empty when the TIFF data cannot be read safely.
std::vector<std::uint8_t> adjustExifForEditedPicture(std::span<const std::uint8_t> contents,
                                                     int width, int height);

// A JPEG file's bytes with the metadata inserted after its SOI and any APP0 (JFIF) segments,
// the Exif block adjusted for the width x height picture the file holds. Bytes that do not
// start with SOI come back unchanged.
std::vector<std::uint8_t> insertJpegMetadata(std::span<const std::uint8_t> jpeg,
                                             const JpegMetadata& metadata, int width, int height);

}  // namespace olmo
