/*
 * Tests for copying Exif and ICC metadata from one JPEG into a newly encoded one. Hand-built TIFF
 * blocks in both byte orders are wrapped as APP1 segments and spliced in after the SOI of a small
 * encoded JPEG. readJpegMetadata takes them out and insertJpegMetadata writes them into a picture
 * of another size. The test then reads value offsets recorded while building the block to see what
 * the adjustment changed, and checks that blocks it cannot adjust, segments after the scan and
 * non-JPEG bytes give nothing.
 */
#include "codecs/JpegMetadata.h"

#include <gtest/gtest.h>

#include "codecs/ExifOrientation.h"
#include "codecs/JpegImage.h"

using namespace olmo;

namespace {

using Bytes = std::vector<std::uint8_t>;

// TIFF data in either byte order.
struct Tiff {
    // Sets the byte order of every write and of read: true is Intel order (II), false is Motorola
    // order (MM).
    bool little;
    Bytes b;
    void u16(std::uint32_t v) {
        if (little) {
            b.push_back(v & 0xFF), b.push_back((v >> 8) & 0xFF);
        } else {
            b.push_back((v >> 8) & 0xFF), b.push_back(v & 0xFF);
        }
    }
    void u32(std::uint32_t v) {
        if (little) {
            u16(v & 0xFFFF), u16(v >> 16);
        } else {
            u16(v >> 16), u16(v & 0xFFFF);
        }
    }
    // One entry with a single SHORT (3) or LONG (4) value.
    void entry(std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    }
    // Reads an unsigned value of 'bytes' bytes at TIFF offset 'at' in the chosen order. For
    // example, bytes 0x00 0x08 read as 8 big-endian and as 2048 little-endian. There is no bounds
    // check, so 'at' must lie inside b.
    std::uint32_t read(std::size_t at, int bytes) const {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) {
            const std::uint32_t byte = b[at + static_cast<std::size_t>(i)];
            v |= little ? byte << (8 * i) : byte << (8 * (bytes - 1 - i));
        }
        return v;
    }
};

// Exif contents: IFD0 (ImageWidth SHORT, ImageLength LONG, Orientation, Exif IFD pointer) at
// 8, linked to a thumbnail IFD1; the Exif IFD holds PixelXDimension LONG, PixelYDimension SHORT.
struct ExifSample {
    Bytes contents;
    std::size_t tiffStart = 6;
    // Offsets within the TIFF data of the values a test checks.
    std::size_t widthValue = 0, lengthValue = 0, orientationValue = 0, nextIfd = 0;
    std::size_t pixelX = 0, pixelY = 0;
};

// Builds the sample block and records where each checked value sits, in TIFF offsets. The IFD0
// count is at 8 and its entries start at 10, 22, 34 and 46, so the values are at 18, 30 and 42.
// The next-IFD field at 58 points to IFD1 at 62. The Exif IFD starts at 80, and its values are at
// 90 and 102. An orientationType other than 3 writes a 4-byte value.
ExifSample makeExif(bool little, int orientation, std::uint16_t orientationType = 3) {
    Tiff t{little, {}};
    t.b = little ? Bytes{'I', 'I'} : Bytes{'M', 'M'};
    t.u16(42);
    t.u32(8);
    ExifSample s;
    t.u16(4);  // IFD0 at 8
    // A value field is 8 bytes into its 12-byte entry, after the tag, the type and the count.
    s.widthValue = t.b.size() + 8;
    t.entry(0x0100, 3, 4000);
    s.lengthValue = t.b.size() + 8;
    t.entry(0x0101, 4, 3000);
    s.orientationValue = t.b.size() + 8;
    t.entry(0x0112, orientationType, static_cast<std::uint32_t>(orientation));
    // IFD0 ends at 8 + 2 + 48 + 4 = 62, and IFD1 adds 2 + 12 + 4, so the Exif IFD starts at 80.
    const std::size_t exifIfd = 8 + 2 + 4 * 12 + 4 + 2 + 12 + 4;  // after IFD0 and IFD1
    t.entry(0x8769, 4, static_cast<std::uint32_t>(exifIfd));
    s.nextIfd = t.b.size();
    t.u32(static_cast<std::uint32_t>(t.b.size() + 4));  // IFD1 follows
    t.u16(1);
    t.entry(0x0103, 3, 6);  // IFD1: compression JPEG
    t.u32(0);
    t.u16(2);  // Exif IFD
    s.pixelX = t.b.size() + 8;
    t.entry(0xA002, 4, 4000);
    s.pixelY = t.b.size() + 8;
    t.entry(0xA003, 3, 3000);
    t.u32(0);
    // The six-byte Exif header comes before the TIFF data, which is why the tests skip 6 bytes to
    // reach TIFF offsets.
    s.contents = {'E', 'x', 'i', 'f', 0, 0};
    s.contents.insert(s.contents.end(), t.b.begin(), t.b.end());
    return s;
}

// The big-endian length counts the two length bytes but not the marker, so 116 bytes of contents
// give a length of 118.
Bytes segment(std::uint8_t marker, const Bytes& contents) {
    Bytes s{0xFF, marker, static_cast<std::uint8_t>((contents.size() + 2) >> 8),
            static_cast<std::uint8_t>((contents.size() + 2) & 0xFF)};
    s.insert(s.end(), contents.begin(), contents.end());
    return s;
}

// Builds an ICC_PROFILE body: the null-terminated identifier, this chunk's 1-based sequence
// number, the chunk total, then 20 fill bytes so that chunks can be told apart.
Bytes iccChunk(std::uint8_t index, std::uint8_t count, std::uint8_t fill) {
    Bytes c{'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, index, count};
    c.insert(c.end(), 20, fill);
    return c;
}

Bytes smallJpeg(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) b.scanLine(y)[x] = static_cast<std::uint8_t>(x * 5 + y);
    return JpegImage::encode(b, 80);
}

// A JPEG with the given segments right after SOI.
Bytes withSegments(const Bytes& jpeg, const std::vector<Bytes>& segments) {
    // Keeps only the SOI in front, so the given segments come before the encoder's own first
    // segment.
    Bytes out(jpeg.begin(), jpeg.begin() + 2);
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

}  // namespace

TEST(JpegMetadata, ExifAndIccCarryOverWithOrientationOneAndTheNewSize) {
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        const ExifSample exif = makeExif(little, 6);
        const Bytes source = withSegments(
            smallJpeg(16, 8), {segment(0xE1, exif.contents), segment(0xE2, iccChunk(1, 2, 0xAA)),
                               segment(0xE2, iccChunk(2, 2, 0xBB))});
        ASSERT_EQ(readExifOrientation(source), 6);
        const JpegMetadata metadata = readJpegMetadata(source);
        ASSERT_EQ(metadata.icc.size(), 2u);

        // The target is 8 x 16 against a 16 x 8 source, so any size field left unchanged would
        // show.
        const Bytes saved = insertJpegMetadata(smallJpeg(8, 16), metadata, 8, 16);
        EXPECT_EQ(readExifOrientation(saved), 1);
        const JpegMetadata kept = readJpegMetadata(saved);
        // An unchanged length shows the block was edited in place, so the offsets recorded by
        // makeExif still hold.
        ASSERT_EQ(kept.exif.size(), exif.contents.size());
        const Tiff t{little, Bytes(kept.exif.begin() + 6, kept.exif.end())};
        EXPECT_EQ(t.read(exif.widthValue, 2), 8u);
        EXPECT_EQ(t.read(exif.lengthValue, 4), 16u);
        EXPECT_EQ(t.read(exif.pixelX, 4), 8u);
        EXPECT_EQ(t.read(exif.pixelY, 2), 16u);
        // Zero means the link from IFD0 to the thumbnail IFD1 was cut; the streamed text only
        // appears on failure.
        EXPECT_EQ(t.read(exif.nextIfd, 4), 0u) << "the stale thumbnail stays linked";
        EXPECT_EQ(kept.icc, metadata.icc);  // both chunks, in order

        // Still a JPEG that decodes to the new picture, its JFIF segment first.
        EXPECT_EQ(saved[3], 0xE0);
        // Decoding the result checks that the inserted segments still leave a valid stream of the
        // new size, with no warnings.
        JpegImage jpeg(saved);
        EXPECT_EQ(jpeg.fullWidth(), 8);
        EXPECT_EQ(jpeg.decode().height(), 16);
        EXPECT_EQ(jpeg.warningCount(), 0);
    }
}

TEST(JpegMetadata, ExifThatCannotBeAdjustedSafelyIsDropped) {
    const ExifSample good = makeExif(true, 8);
    struct Case {
        const char* what;
        Bytes contents;
    };
    Bytes badMagic = good.contents;
    // TIFF byte 2 is the low byte of the little-endian magic number 42.
    badMagic[6 + 2] = 43;
    Bytes ifdOutside = good.contents;
    // Sets the low byte of the little-endian IFD0 offset to 240, past the end of the 110-byte TIFF
    // data.
    ifdOutside[6 + 4] = 0xF0;
    // Keeps 30 TIFF bytes: the header, the count and IFD0's first entry, ending inside the second
    // entry.
    Bytes truncated(good.contents.begin(), good.contents.begin() + 6 + 30);
    const Case cases[] = {
        {"orientation not one SHORT", makeExif(true, 6, 4).contents},
        {"not TIFF", badMagic},
        {"IFD0 outside the block", ifdOutside},
        {"IFD0 cut short", truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The adjuster reports a block it refuses by returning an empty result.
        EXPECT_TRUE(adjustExifForEditedPicture(c.contents, 10, 10).empty());
        const Bytes source = withSegments(smallJpeg(8, 8), {segment(0xE1, c.contents)});
        const Bytes saved = insertJpegMetadata(smallJpeg(8, 8), readJpegMetadata(source), 8, 8);
        EXPECT_TRUE(readJpegMetadata(saved).exif.empty());
        // Equality with a fresh encode shows nothing was inserted; this relies on the same bitmap
        // always encoding to the same bytes.
        EXPECT_EQ(saved, smallJpeg(8, 8));
    }
}

TEST(JpegMetadata, OnlyExifAndIccAreTakenAndNothingAfterTheScan) {
    // XMP in APP1 and an Exif-looking APP1 after the first scan are not metadata we keep.
    const Bytes xmp = segment(0xE1, Bytes{'h', 't', 't', 'p', ':', '/', '/', 'n', 's', 0});
    Bytes source = withSegments(smallJpeg(8, 8), {xmp});
    const Bytes late = segment(0xE1, makeExif(true, 3).contents);
    // end() - 2 is just before EOI, so this Exif segment follows the scan data.
    source.insert(source.end() - 2, late.begin(), late.end());
    EXPECT_TRUE(readJpegMetadata(source).isEmpty());
    // Bytes that are no JPEG give nothing and take nothing.
    EXPECT_TRUE(readJpegMetadata(Bytes{1, 2, 3}).isEmpty());
    JpegMetadata some;
    some.icc.push_back(iccChunk(1, 1, 0));
    // Metadata is not forced into data that is not a JPEG: the input comes back unchanged.
    EXPECT_EQ(insertJpegMetadata(Bytes{1, 2, 3}, some, 1, 1), (Bytes{1, 2, 3}));
}
