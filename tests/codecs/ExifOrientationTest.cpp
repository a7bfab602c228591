// The Exif Orientation reader: the public photos in every orientation, the damaged blocks of
// the generated corpus, hand-made segments for what the corpus lacks, and cut data that must
// neither be read past its end nor trusted.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codecs/ExifOrientation.h"

using namespace olmo;

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kCorpus = std::string(OLMO_TEST_DATA) + "/jpeg/";

Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the reader on an exact-size heap copy, so that a read past the end is a heap overflow
// under AddressSanitizer rather than a read of a neighbouring byte.
int readExact(const Bytes& bytes) {
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return readExifOrientation({copy.get(), bytes.size()});
}

int segmentExact(const Bytes& bytes) {
    const auto copy = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return exifOrientationOfSegment({copy.get(), bytes.size()});
}

// Builds TIFF data with IFD0 at offset 8 in either byte order.
class Tiff {
public:
    explicit Tiff(bool little) : m_little(little) {
        m_bytes = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
        u16(42);
        u32(8);
    }
    Tiff& u16(unsigned v) {
        const std::uint8_t hi = (v >> 8) & 0xFF, lo = v & 0xFF;
        m_bytes.push_back(m_little ? lo : hi);
        m_bytes.push_back(m_little ? hi : lo);
        return *this;
    }
    Tiff& u32(std::uint32_t v) {
        return m_little ? u16(v & 0xFFFF).u16(v >> 16) : u16(v >> 16).u16(v & 0xFFFF);
    }
    // One IFD entry whose value is a SHORT in the first two bytes of the value field.
    Tiff& shortEntry(unsigned tag, unsigned type, std::uint32_t count, unsigned value) {
        return u16(tag).u16(type).u32(count).u16(value).u16(0);
    }
    Tiff& longEntry(unsigned tag, std::uint32_t value) { return u16(tag).u16(4).u32(1).u32(value); }
    // The APP1 contents: the Exif header and the TIFF data.
    Bytes segment() const {
        Bytes s{'E', 'x', 'i', 'f', 0, 0};
        s.insert(s.end(), m_bytes.begin(), m_bytes.end());
        return s;
    }

private:
    Bytes m_bytes;
    bool m_little;
};

Bytes orientationSegment(bool little, unsigned value) {
    return Tiff(little).u16(1).shortEntry(0x0112, 3, 1, value).u32(0).segment();
}

void appendSegment(Bytes& out, std::uint8_t marker, const Bytes& contents) {
    const std::size_t length = contents.size() + 2;
    out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), contents.begin(), contents.end());
}

const Bytes kSoi{0xFF, 0xD8};

TEST(ExifOrientation, PublicPhotosInEveryOrientation) {
    for (const char* shape : {"Landscape", "Portrait"}) {
        for (int tag = 0; tag <= 8; ++tag) {
            const std::string name = std::string(shape) + "_" + std::to_string(tag) + ".jpg";
            const Bytes bytes = readBytes(kCorpus + "exif-orientation/" + name);
            ASSERT_FALSE(bytes.empty()) << name;
            EXPECT_EQ(readExact(bytes), tag == 0 ? 1 : tag) << name;  // 0 is invalid
        }
    }
}

TEST(ExifOrientation, DamagedBlocksCountAsStored) {
    const struct {
        const char* file;
        int expected;
    } cases[] = {
        {"exif_orientation_6_little_endian.jpg", 6},
        {"exif_orientation_0_invalid.jpg", 1},
        {"exif_orientation_9_invalid.jpg", 1},
        {"exif_bad_byte_order.jpg", 1},
        {"exif_truncated_tiff_header.jpg", 1},
        {"exif_ifd_offset_out_of_range.jpg", 1},
        // The IFD claims 65535 entries; only one, Orientation 6, is there.
        {"exif_entry_count_overflow.jpg", 1},
        // Orientation 6 in an IFD whose next-IFD offset is its own.
        {"exif_ifd_cycle.jpg", 1},
        // Orientation 3 in an IFD whose Exif sub-IFD pointer is its own offset.
        {"exif_subifd_recursion.jpg", 1},
        // Orientation SHORT with a count of 0x40000000.
        {"exif_orientation_huge_count.jpg", 1},
        // No Exif at all, and no JPEG at all.
        {"gen_sampling_420.jpg", 1},
        {"not_a_jpeg_text.jpg", 1},
        {"trunc_0bytes.jpg", 1},
    };
    for (const auto& c : cases) {
        const Bytes bytes = readBytes(kCorpus + "generated/" + c.file);
        EXPECT_EQ(readExact(bytes), c.expected) << c.file;
    }
}

TEST(ExifOrientation, SegmentCases) {
    const struct {
        const char* what;
        Bytes segment;
        int expected;
    } cases[] = {
        {"big-endian", orientationSegment(false, 8), 8},
        {"little-endian", orientationSegment(true, 5), 5},
        {"after other entries",
         Tiff(false)
             .u16(3)
             .shortEntry(0x010F, 2, 4, 0)
             .shortEntry(0x0100, 3, 1, 640)
             .shortEntry(0x0112, 3, 1, 7)
             .u32(0)
             .segment(),
         7},
        {"no next-IFD offset", Tiff(true).u16(1).shortEntry(0x0112, 3, 1, 2).segment(), 2},
        {"LONG instead of SHORT", Tiff(false).u16(1).longEntry(0x0112, 6).u32(0).segment(), 1},
        {"two values", Tiff(false).u16(1).shortEntry(0x0112, 3, 2, 6).u32(0).segment(), 1},
        {"first of two Orientation entries",
         Tiff(false)
             .u16(2)
             .shortEntry(0x0112, 3, 1, 3)
             .shortEntry(0x0112, 3, 1, 6)
             .u32(0)
             .segment(),
         3},
        {"Exif sub-IFD elsewhere",
         Tiff(false)
             .u16(2)
             .shortEntry(0x0112, 3, 1, 6)
             .longEntry(0x8769, 38)
             .u32(0)
             .u16(0)
             .segment(),
         6},
        {"GPS sub-IFD pointing into IFD0",
         Tiff(false).u16(2).shortEntry(0x0112, 3, 1, 6).longEntry(0x8825, 20).u32(0).segment(), 1},
        {"next IFD pointing into IFD0",
         Tiff(true).u16(1).shortEntry(0x0112, 3, 1, 6).u32(12).segment(), 1},
        {"IFD0 inside the TIFF header",
         [] {
             Bytes s = orientationSegment(false, 6);
             s[6 + 7] = 4;  // IFD0 offset 4
             return s;
         }(),
         1},
        {"wrong magic number",
         [] {
             Bytes s = orientationSegment(true, 6);
             s[6 + 2] = 43;
             return s;
         }(),
         1},
        {"XMP, not Exif", Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's'}, 1},
        {"empty", Bytes{}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(segmentExact(c.segment), c.expected) << c.what;
}

// Each cut of a good segment is read without going past its end; the value counts only when
// the whole entry is there.
TEST(ExifOrientation, CutSegmentsAreNeverReadPastTheirEnd) {
    for (const bool little : {false, true}) {
        const Bytes full = orientationSegment(little, 6);
        const std::size_t valueEnd = 6 + 8 + 2 + 12;  // Exif header, TIFF header, count, entry
        for (std::size_t cut = 0; cut < full.size(); ++cut) {
            const Bytes part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            EXPECT_EQ(segmentExact(part), cut < valueEnd ? 1 : 6) << "cut at " << cut;
        }
    }
}

TEST(ExifOrientation, FindsTheExifSegmentAmongTheMarkers) {
    const Bytes exif6 = orientationSegment(false, 6);
    const Bytes xmp{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e'};
    const Bytes jfif{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
    const Bytes sosHeader{1, 1, 0, 0, 0x3F, 0};

    Bytes afterOthers = kSoi;
    appendSegment(afterOthers, 0xE0, jfif);
    appendSegment(afterOthers, 0xE1, xmp);
    afterOthers.insert(afterOthers.end(), {0xFF, 0xFF});  // fill bytes before a marker
    appendSegment(afterOthers, 0xE1, exif6);
    EXPECT_EQ(readExact(afterOthers), 6);

    Bytes firstExifCounts = kSoi;
    appendSegment(firstExifCounts, 0xE1, orientationSegment(false, 3));
    appendSegment(firstExifCounts, 0xE1, exif6);
    EXPECT_EQ(readExact(firstExifCounts), 3);

    Bytes afterScan = kSoi;
    appendSegment(afterScan, 0xDA, sosHeader);
    appendSegment(afterScan, 0xE1, exif6);
    EXPECT_EQ(readExact(afterScan), 1);

    Bytes notAtMarker = kSoi;
    notAtMarker.push_back(0x00);
    appendSegment(notAtMarker, 0xE1, exif6);
    EXPECT_EQ(readExact(notAtMarker), 1);

    // Every cut of the file, including inside a length field and inside the Exif segment.
    for (std::size_t cut = 0; cut < afterOthers.size(); ++cut) {
        const Bytes part(afterOthers.begin(),
                         afterOthers.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(readExact(part), 1) << "cut at " << cut;
    }
}

}  // namespace
