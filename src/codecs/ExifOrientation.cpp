/*
 * Finds a JPEG's Exif Orientation by walking its marker segments up to the first scan, taking the
 * first APP1 segment that begins with the Exif header, and reading IFD0 of the TIFF data that
 * follows. readExifOrientation walks the markers and hands the segment's contents to
 * exifOrientationOfSegment, which strips the header and calls orientationOfTiff. Any check that
 * fails returns 1 instead of throwing.
 */
#include "codecs/ExifOrientation.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "codecs/TiffData.h"

namespace olmo {

namespace {

constexpr int kAsStored = 1;
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagGpsIfd = 0x8825;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kTiffHeaderSize = 8;
constexpr std::array<std::uint8_t, 6> kExifHeader{'E', 'x', 'i', 'f', 0, 0};

int orientationOfTiff(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < kTiffHeaderSize) return kAsStored;
    bool little = false;
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        little = true;
    } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
        return kAsStored;
    }
    const TiffReader r(tiff, little);
    if (r.u16(2) != 42) return kAsStored;

    const std::uint64_t ifd = r.u32(4);
    // The IFD must start after the 8-byte header and leave room for its 2-byte entry count. The
    // count times 12 is computed in 64 bits, so even a count of 65535 cannot overflow.
    if (ifd < kTiffHeaderSize || !r.fits(ifd, 2)) return kAsStored;
    const std::uint64_t count = r.u16(static_cast<std::size_t>(ifd));
    const std::uint64_t entries = ifd + 2;
    if (!r.fits(entries, count * kEntrySize)) return kAsStored;
    const std::uint64_t end = entries + count * kEntrySize;
    // The IFD with its next-IFD offset, when that is present.
    const std::uint64_t ifdEnd = r.fits(end, 4) ? end + 4 : end;
    const auto pointsIntoIfd = [&](std::uint64_t offset) {
        return offset >= ifd && offset < ifdEnd;
    };
    // A next-IFD offset that points back into this same IFD is treated as damage.
    if (ifdEnd == end + 4 && pointsIntoIfd(r.u32(static_cast<std::size_t>(end)))) return kAsStored;

    int orientation = kAsStored;
    bool found = false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(entries + i * kEntrySize);
        const std::uint16_t tag = r.u16(at);
        const std::uint16_t type = r.u16(at + 2);
        const std::uint32_t values = r.u32(at + 4);
        if ((tag == kTagExifIfd || tag == kTagGpsIfd) && pointsIntoIfd(r.u32(at + 8)))
            return kAsStored;
        // Only the first Orientation entry counts, even when it is unusable. The loop still goes
        // on to check the Exif and GPS pointers in the later entries.
        if (tag != kTagOrientation || found) continue;
        found = true;
        if (type != kTypeShort || values != 1) continue;
        const std::uint16_t value = r.u16(at + 8);
        // A single SHORT sits in the first two bytes of the value field. Values outside 1 to 8
        // leave the result at 1.
        if (value >= 1 && value <= 8) orientation = value;
    }
    return orientation;
}

bool isStandalone(std::uint8_t marker) {
    // These markers carry no length field: 0x01, SOI and RST0 to RST7.
    return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

}  // namespace

int exifOrientationOfSegment(std::span<const std::uint8_t> segment) {
    if (segment.size() < kExifHeader.size() ||
        !std::equal(kExifHeader.begin(), kExifHeader.end(), segment.begin()))
        return kAsStored;
    return orientationOfTiff(segment.subspan(kExifHeader.size()));
}

int readExifOrientation(std::span<const std::uint8_t> jpeg) {
    constexpr std::uint8_t kApp1 = 0xE1, kSos = 0xDA, kEoi = 0xD9;
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return kAsStored;
    std::size_t pos = 2;
    while (pos + 2 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return kAsStored;  // not at a marker: damaged headers
        const std::uint8_t marker = jpeg[pos + 1];
        // Skipping one byte leaves pos on the next 0xFF, which is then read as the marker prefix.
        if (marker == 0xFF) {  // fill byte before a marker
            ++pos;
            continue;
        }
        pos += 2;
        if (isStandalone(marker)) continue;
        if (marker == kSos || marker == kEoi) return kAsStored;
        if (jpeg.size() - pos < 2) return kAsStored;
        const std::size_t length = (std::size_t{jpeg[pos]} << 8) | jpeg[pos + 1];
        // The length counts its own two bytes, so a value below 2 or one running past the data
        // means damage.
        if (length < 2 || length > jpeg.size() - pos) return kAsStored;
        if (marker == kApp1) {
            const auto contents = jpeg.subspan(pos + 2, length - 2);
            // An APP1 segment without the Exif header is skipped and the search goes on.
            if (contents.size() >= kExifHeader.size() &&
                std::equal(kExifHeader.begin(), kExifHeader.end(), contents.begin()))
                return exifOrientationOfSegment(contents);
        }
        pos += length;
    }
    return kAsStored;
}

}  // namespace olmo
