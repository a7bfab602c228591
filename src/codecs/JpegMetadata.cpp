/*
 * Copies a photo's Exif and ICC segments from one JPEG's bytes into another's. forEachSegment
 * walks the length-prefixed marker segments from SOI up to the first SOS or EOI, and
 * readJpegMetadata keeps the first Exif APP1 and every ICC APP2 from that walk.
 * adjustExifForEditedPicture works on a copy of the Exif contents through TiffData, walking IFD0
 * and then the Exif IFD; readIfd bounds-checks each IFD before its entries are touched.
 * insertJpegMetadata copies the target up to the end of its leading APP0 segments, appends the
 * segments that appendSegment builds, then copies the rest.
 */
#include "codecs/JpegMetadata.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "codecs/TiffData.h"

namespace olmo {

namespace {

constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp2 = 0xE2;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kEoi = 0xD9;
// The 16-bit length field counts its own two bytes, so one segment holds at most 65533 bytes of
// contents.
constexpr std::size_t kMaxSegmentContents = 65535 - 2;

constexpr std::array<std::uint8_t, 6> kExifHeader{'E', 'x', 'i', 'f', 0, 0};
constexpr std::array<std::uint8_t, 12> kIccHeader{'I', 'C', 'C', '_', 'P', 'R',
                                                  'O', 'F', 'I', 'L', 'E', 0};

constexpr std::uint16_t kTagImageWidth = 0x0100;
constexpr std::uint16_t kTagImageLength = 0x0101;
constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagPixelXDimension = 0xA002;
constexpr std::uint16_t kTagPixelYDimension = 0xA003;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
// Each IFD entry is tag (2 bytes), type (2), count (4), then a 4-byte value or offset field at +8.
constexpr std::size_t kEntrySize = 12;
// The byte-order mark, 42 and the IFD0 offset fill these 8 bytes, so readIfd refuses any IFD
// offset below it.
constexpr std::size_t kTiffHeaderSize = 8;

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> data, const std::array<std::uint8_t, N>& prefix) {
    return data.size() >= N && std::equal(prefix.begin(), prefix.end(), data.begin());
}

// TEM, SOI and RST0 to RST7 carry no length field, so the walk steps over just their two marker
// bytes.
bool isStandalone(std::uint8_t marker) {
    return marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7);
}

// Calls visit(marker, contents) for each marker segment before the first scan; stops at the
// first damage.
template <class Visit>
void forEachSegment(std::span<const std::uint8_t> jpeg, Visit&& visit) {
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return;
    std::size_t pos = 2;
    while (pos + 2 <= jpeg.size()) {
        if (jpeg[pos] != 0xFF) return;
        const std::uint8_t marker = jpeg[pos + 1];
        // In 0xFF 0xFF the first byte is fill; stepping one byte lets the second 0xFF start the
        // real marker.
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        if (isStandalone(marker)) continue;
        // Metadata lives only before the first scan, so SOS and EOI end the walk, as does a file
        // too short for the length field.
        if (marker == kSos || marker == kEoi || jpeg.size() - pos < 2) return;
        const std::size_t length = (std::size_t{jpeg[pos]} << 8) | jpeg[pos + 1];
        // Example: length 16 at pos gives 14 bytes of contents from pos+2, and the next marker
        // starts at pos+16.
        if (length < 2 || length > jpeg.size() - pos) return;
        visit(marker, jpeg.subspan(pos + 2, length - 2));
        pos += length;
    }
}

// One IFD's entries: the offset of the first entry and their number, after a bounds check
// that includes the next-IFD offset behind them.
struct Ifd {
    std::size_t entries = 0;
    std::size_t count = 0;
    std::size_t next = 0;  // offset of the next-IFD link
};

bool readIfd(const TiffData& tiff, std::uint64_t offset, Ifd* ifd) {
    // The offset must also leave room for the 2-byte entry count.
    if (offset < kTiffHeaderSize || !tiff.fits(offset, 2)) return false;
    const std::uint64_t count = tiff.u16(static_cast<std::size_t>(offset));
    // count is at most 65535, so count*12+4 cannot overflow 64 bits; the check covers all entries
    // plus the 4-byte next-IFD link.
    if (!tiff.fits(offset + 2, count * kEntrySize + 4)) return false;
    ifd->entries = static_cast<std::size_t>(offset + 2);
    ifd->count = static_cast<std::size_t>(count);
    ifd->next = static_cast<std::size_t>(offset + 2 + count * kEntrySize);
    return true;
}

// Sets a one-value SHORT or LONG entry; false when the value does not fit its type. Entries
// of other shapes are left alone (readers do not take them as sizes either).
bool setSizeEntry(TiffData& tiff, std::size_t at, std::uint32_t value) {
    const std::uint16_t type = tiff.u16(at + 2);
    // An entry whose count is not 1 is left unchanged and still counts as success.
    if (tiff.u32(at + 4) != 1) return true;
    if (type == kTypeShort) {
        if (value > 0xFFFF) return false;
        tiff.put16(at + 8, static_cast<std::uint16_t>(value));
        // A SHORT sits in the first two bytes of the 4-byte value field; the other two are zeroed.
        tiff.put16(at + 10, 0);
    } else if (type == kTypeLong) {
        tiff.put32(at + 8, value);
    }
    return true;
}

void appendSegment(std::vector<std::uint8_t>& out, std::uint8_t marker,
                   std::span<const std::uint8_t> contents) {
    // Callers keep contents at or below kMaxSegmentContents, so this length fits the two bytes
    // written below.
    const std::size_t length = contents.size() + 2;
    out.push_back(0xFF);
    out.push_back(marker);
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.insert(out.end(), contents.begin(), contents.end());
}

}  // namespace

JpegMetadata readJpegMetadata(std::span<const std::uint8_t> jpeg) {
    JpegMetadata metadata;
    bool haveExif = false;
    forEachSegment(jpeg, [&](std::uint8_t marker, std::span<const std::uint8_t> contents) {
        // Later Exif APP1 segments are ignored; ICC chunks are kept in file order so the profile
        // can be reassembled.
        if (marker == kApp1 && !haveExif && startsWith(contents, kExifHeader)) {
            metadata.exif.assign(contents.begin(), contents.end());
            haveExif = true;
        } else if (marker == kApp2 && startsWith(contents, kIccHeader)) {
            metadata.icc.emplace_back(contents.begin(), contents.end());
        }
    });
    return metadata;
}

std::vector<std::uint8_t> adjustExifForEditedPicture(std::span<const std::uint8_t> contents,
                                                     int width, int height) {
    // An empty result makes insertJpegMetadata write no APP1 at all.
    if (!startsWith(contents, kExifHeader) || width <= 0 || height <= 0) return {};
    std::vector<std::uint8_t> out(contents.begin(), contents.end());
    // TIFF offsets count from the byte after "Exif\0\0", so every read and write goes through this
    // subspan.
    const std::span<std::uint8_t> bytes = std::span(out).subspan(kExifHeader.size());
    if (bytes.size() < kTiffHeaderSize) return {};
    bool little = false;
    if (bytes[0] == 'I' && bytes[1] == 'I')
        little = true;
    else if (!(bytes[0] == 'M' && bytes[1] == 'M'))
        return {};
    TiffData tiff(bytes, little);
    // The magic 42 is read in the byte order chosen above; any other value means the data is not
    // TIFF.
    if (tiff.u16(2) != 42) return {};

    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    Ifd ifd0;
    if (!readIfd(tiff, tiff.u32(4), &ifd0)) return {};
    std::uint64_t exifIfd = 0;
    for (std::size_t i = 0; i < ifd0.count; ++i) {
        const std::size_t at = ifd0.entries + i * kEntrySize;
        switch (tiff.u16(at)) {
            case kTagOrientation:
                // An orientation we cannot set would turn the saved pixels a second time.
                if (tiff.u16(at + 2) != kTypeShort || tiff.u32(at + 4) != 1) return {};
                tiff.put16(at + 8, 1);
                break;
            case kTagImageWidth:
                if (!setSizeEntry(tiff, at, w)) return {};
                break;
            case kTagImageLength:
                if (!setSizeEntry(tiff, at, h)) return {};
                break;
            case kTagExifIfd:
                // The value field holds the Exif IFD's offset; readIfd validates it before it is
                // used.
                exifIfd = tiff.u32(at + 8);
                break;
            default:
                break;
        }
    }
    // The thumbnail IFD shows the photo before the edit.
    tiff.put32(ifd0.next, 0);

    // Zero means IFD0 had no Exif IFD pointer, so there are no pixel-dimension tags to update.
    if (exifIfd != 0) {
        Ifd sub;
        if (!readIfd(tiff, exifIfd, &sub)) return {};
        for (std::size_t i = 0; i < sub.count; ++i) {
            const std::size_t at = sub.entries + i * kEntrySize;
            const std::uint16_t tag = tiff.u16(at);
            if (tag == kTagPixelXDimension && !setSizeEntry(tiff, at, w)) return {};
            if (tag == kTagPixelYDimension && !setSizeEntry(tiff, at, h)) return {};
        }
    }
    return out;
}

std::vector<std::uint8_t> insertJpegMetadata(std::span<const std::uint8_t> jpeg,
                                             const JpegMetadata& metadata, int width, int height) {
    // Without SOI there is nowhere defined to insert, so the bytes come back as they were.
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {jpeg.begin(), jpeg.end()};
    // After SOI and the APP0 segments, which JFIF wants first.
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF && jpeg[pos + 1] == kApp0) {
        const std::size_t length = (std::size_t{jpeg[pos + 2]} << 8) | jpeg[pos + 3];
        // A malformed APP0 length stops the skipping, and the metadata goes in before that
        // segment.
        if (length < 2 || length > jpeg.size() - pos - 2) break;
        pos += 2 + length;
    }
    std::vector<std::uint8_t> out;
    // Each segment adds 4 bytes of marker and length; the adjusted Exif is the same size as the
    // source or empty, so this reservation is enough.
    std::size_t extra = metadata.exif.size() + 4;
    for (const auto& chunk : metadata.icc) extra += chunk.size() + 4;
    out.reserve(jpeg.size() + extra);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos));
    const std::vector<std::uint8_t> exif = adjustExifForEditedPicture(metadata.exif, width, height);
    // A segment too large for the length field is dropped rather than split.
    if (!exif.empty() && exif.size() <= kMaxSegmentContents) appendSegment(out, kApp1, exif);
    for (const auto& chunk : metadata.icc)
        if (chunk.size() <= kMaxSegmentContents) appendSegment(out, kApp2, chunk);
    out.insert(out.end(), jpeg.begin() + static_cast<std::ptrdiff_t>(pos), jpeg.end());
    return out;
}

}  // namespace olmo
