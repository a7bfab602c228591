// The PNG reader and TGLDPNG on small files built here chunk by chunk: header and data
// errors, quiet ends, transparency, comments, properties, MacBinary, stream handling.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "png/GLDPNG.h"
#include "png/GLDPNGReadStream.h"

using namespace olmo;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Appends v big-endian, the byte order of PNG lengths, header fields and CRCs.
void put32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// Builds a chunk as length, type, data and a CRC-32 over type and data. That is why the CRC starts
// at offset 4 and spans size + 4 bytes.
Bytes chunk(const char* type, const Bytes& data = {}) {
    Bytes b;
    put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    put32(b,
          static_cast<std::uint32_t>(crc32(0, b.data() + 4, static_cast<uInt>(data.size() + 4))));
    return b;
}

// Writes the IHDR fields in file order: width, height, depth, colour type, compression, filter,
// interlace. The parameters take interlace before compression, so calls pass them in that order.
Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int colourType, int interlace = 0,
           int compression = 0, int filter = 0) {
    Bytes d;
    put32(d, w);
    put32(d, h);
    for (int v : {depth, colourType, compression, filter, interlace})
        d.push_back(static_cast<std::uint8_t>(v));
    return chunk("IHDR", d);
}

// zlib-wrapped compression at the default level; compressBound gives room for the worst case, and
// the buffer is cut to what was written.
Bytes deflated(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
    out.resize(size);
    return out;
}

// tEXt data is the keyword, a zero byte, then the value.
Bytes text(const std::string& keyword, const std::string& value) {
    Bytes d(keyword.begin(), keyword.end());
    d.push_back(0);
    d.insert(d.end(), value.begin(), value.end());
    return chunk("tEXt", d);
}

// The PNG signature followed by the chunks as given; no IEND is added, so callers pass kIend when
// they want one.
Bytes pngFile(std::initializer_list<Bytes> chunks) {
    Bytes b = {137, 80, 78, 71, 13, 10, 26, 10};
    for (const Bytes& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

const Bytes kIend = chunk("IEND");

// A 4 x 2 palette image: indices 0 1 2 3 / 3 2 1 0, filter None.
const Bytes kPaletteRows = {0, 0, 1, 2, 3, 0, 3, 2, 1, 0};
// Four RGB entries, so indices 0 to 3 of kPaletteRows all have colours.
const Bytes kPalette = chunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9});

// Builds the 4 x 2 palette image with any extra chunks placed after PLTE and before IDAT; the 8
// signature bytes of the second pngFile are skipped.
Bytes paletteImage(std::initializer_list<Bytes> beforeData = {}) {
    Bytes b = pngFile({ihdr(4, 2, 8, 3), kPalette});
    for (const Bytes& c : beforeData) b.insert(b.end(), c.begin(), c.end());
    const Bytes rest = pngFile({chunk("IDAT", deflated(kPaletteRows)), kIend});
    b.insert(b.end(), rest.begin() + 8, rest.end());
    return b;
}

// Loads from a memory stream into the given picture, or into a local one, and returns the EGLDPNG
// message. A load that ends without one gives an empty string, and other exception types pass
// through.
std::string loadError(const Bytes& bytes, TGLDPNG* into = nullptr) {
    TGLDPNG local;
    TGLDPNG& target = into ? *into : local;
    TMemoryStream stream(bytes);
    try {
        target.LoadFromStream(stream);
    } catch (const EGLDPNG& e) {
        return e.what();
    }
    return "";
}

TEST(PngDecode, HeaderAndDataErrorsRaiseTheirMessages) {
    // One RGB row of a 1 x 1 picture: filter byte 0, then samples 1, 2, 3.
    const Bytes rgbRow = deflated({0, 1, 2, 3});
    const Bytes idat = chunk("IDAT", rgbRow);
    Bytes badZlib = rgbRow;
    // zlib requires the low four bits of the first byte to be 8, so 0 is refused.
    badZlib[0] = 0x00;  // not a zlib header
    const Bytes twoRows = deflated({0, 1, 2, 3, 0, 4, 5, 6});
    // twoRows is split after 4 bytes so it can be spread over two IDATs.
    const Bytes firstHalf(twoRows.begin(), twoRows.begin() + 4);
    const Bytes secondHalf(twoRows.begin() + 4, twoRows.end());
    Bytes cutInData = pngFile({ihdr(1, 2, 8, 2), chunk("IDAT", twoRows)});
    // The file has IHDR and one IDAT but no IEND; dropping the CRC and the later data leaves the
    // zlib stream cut inside the rows.
    cutInData.resize(cutInData.size() - 4 - (twoRows.size() - 3));  // 3 bytes of data left
    // A 1000-byte comment, later cut to the first 60 bytes of the file, so the chunk runs past the
    // end.
    const Bytes bigText = pngFile({ihdr(1, 1, 8, 2), text("Comment", std::string(1000, 'x'))});
    const Bytes whole = paletteImage();

    // Each case gives a file and the exact EGLDPNG message, or an empty string for a quiet end
    // without error. 20000 x 20000 = 400,000,000 pixels exceeds 2^28 = 268,435,456.
    const struct {
        const char* name;
        Bytes file;
        const char* message;
    } cases[] = {
        {"signature", Bytes{137, 80, 78, 71, 13, 10, 26, 11}, "PNG LoadStream: Not PNG Format"},
        {"empty file", Bytes{}, "PNG LoadStream: Not PNG Format"},
        {"second IHDR", pngFile({ihdr(1, 1, 8, 2), ihdr(1, 1, 8, 2), idat, kIend}),
         "Read Header(PNG): appear two IHDR"},
        {"colour type 5", pngFile({ihdr(1, 1, 8, 5), idat, kIend}),
         "Read Header(PNG): Error ColorType"},
        {"colour type 8", pngFile({ihdr(1, 1, 8, 8), idat, kIend}),
         "Read Header(PNG): Error ColorType"},
        {"compression 2", pngFile({ihdr(1, 1, 8, 2, 0, 2), idat, kIend}),
         "Read Header(PNG): not support Compression"},
        {"filter method 2", pngFile({ihdr(1, 1, 8, 2, 0, 0, 2), idat, kIend}),
         "Read Header(PNG): not supprt Filter"},
        {"interlace 2", pngFile({ihdr(1, 1, 8, 2, 2), idat, kIend}),
         "Read Header(PNG): not interlace type"},
        {"width 0", pngFile({ihdr(0, 1, 8, 2), idat, kIend}), "Read Header(PNG): Error Image Size"},
        {"height 2^31", pngFile({ihdr(1, 0x80000000u, 8, 2), idat, kIend}),
         "Read Header(PNG): Error Image Size"},
        {"over 2^28 pixels", pngFile({ihdr(20000, 20000, 8, 2), idat, kIend}),
         "Read Header(PNG): Image Too Large"},
        {"grey depth 3", pngFile({ihdr(1, 1, 3, 0), idat, kIend}),
         "Read Header(PNG): Error Bitdepth"},
        {"grey+alpha depth 4", pngFile({ihdr(1, 1, 4, 4), idat, kIend}),
         "Read Header(PNG): not Use AlphaChannel"},
        {"truecolour depth 4", pngFile({ihdr(1, 1, 4, 2), idat, kIend}),
         "Read Header(PNG): Error BitDepth"},
        {"palette depth 16", pngFile({ihdr(1, 1, 16, 3), idat, kIend}),
         "Read Header(PNG): Error BitDepth"},
        {"unknown row filter",
         pngFile({ihdr(1, 1, 8, 2), chunk("IDAT", deflated({5, 1, 2, 3})), kIend}),
         "Read Image (PNG): Read Error"},
        {"bad zlib stream", pngFile({ihdr(1, 1, 8, 2), chunk("IDAT", badZlib), kIend}),
         "Read Image (PNG): Read Error"},
        {"data ends early", pngFile({ihdr(1, 3, 8, 2), chunk("IDAT", twoRows), kIend}),
         "Read Image (PNG): Read Error"},
        {"chunk between IDATs",
         pngFile({ihdr(1, 2, 8, 2), chunk("IDAT", firstHalf), text("a", "b"),
                  chunk("IDAT", secondHalf), kIend}),
         "Read Image (PNG): Read Error"},
        {"file cut inside the image data", cutInData, "Read Image (PNG): Read Error"},
        // Quiet ends: the file stops outside the image data, or has none.
        {"cut inside IEND", Bytes(whole.begin(), whole.end() - 8), ""},
        {"no IDAT", pngFile({ihdr(1, 1, 8, 2), kIend}), ""},
        {"text chunk longer than the file", Bytes(bigText.begin(), bigText.begin() + 60), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGLDPNG png;
        EXPECT_EQ(loadError(c.file, &png), c.message);
        // Size errors come before anything is allocated.
        if (std::string(c.message).find("Size") != std::string::npos ||
            std::string(c.message).find("Large") != std::string::npos) {
            EXPECT_TRUE(png.Empty());
        }
    }

    // Found by the fuzzer: a grey picture of depth 0 with a background sample divided by
    // zero while the sample was scaled.
    const auto path = std::filesystem::path(OLMO_TEST_DATA) / "png" / "grey-depth0-bkgd.png";
    TGLDPNG fromFile;
    std::string message;
    try {
        fromFile.LoadFromFile(path.string());
    } catch (const EGLDPNG& e) {
        message = e.what();
    }
    // Expecting the Bitdepth header error means depth 0 is refused while the header is read,
    // before any background sample is scaled.
    EXPECT_EQ(message, "Read Header(PNG): Error Bitdepth");
}

// Filters a row with the standard definitions (row and prev exclude the filter byte).
Bytes filterRow(int type, const Bytes& row, const Bytes& prev, std::size_t distance) {
    Bytes out = {static_cast<std::uint8_t>(type)};
    // a is the byte distance bytes to the left, b the byte above and c the one above-left, all 0
    // off the left edge; each output byte is row minus predictor, modulo 256.
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= distance ? row[i - distance] : 0;
        const int b = prev[i];
        const int c = i >= distance ? prev[i - distance] : 0;
        int predictor = 0;
        switch (type) {
            case 1:
                predictor = a;
                break;
            case 2:
                predictor = b;
                break;
            case 3:
                // Average truncates: a = 255, b = 0 gives 127.
                predictor = (a + b) / 2;
                break;
            case 4: {
                const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                          pc = std::abs(p - c);
                // With a = 1, b = 2, c = 1: p = 2, pa = 1, pb = 0, pc = 1, so b is chosen; ties
                // favour a, then b.
                predictor = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
                break;
            }
            default:
                break;
        }
        out.push_back(static_cast<std::uint8_t>(row[i] - predictor));
    }
    return out;
}

TEST(PngDecode, EveryFilterAtEveryPixelSizeRestoresThePixels) {
    // The same samples stored unfiltered and with Sub, Up, Average and Paeth row by row
    // must decode alike; few distinct values make the Paeth ties frequent. The wider rows
    // are worked on in several pieces.
    const struct {
        int colourType, depth;
    } kinds[] = {{0, 1}, {3, 2}, {0, 4}, {0, 8},  {3, 8},  {0, 16},
                 {4, 8}, {2, 8}, {6, 8}, {4, 16}, {2, 16}, {6, 16}};
    const std::uint8_t values[] = {0, 1, 2, 127, 128, 254, 255, 3};
    std::uint32_t seed = 7;
    for (const int width : {37, 700})
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::to_string(kind.colourType) + "/" + std::to_string(kind.depth) + " x" +
                         std::to_string(width));
            // Samples per pixel: 3 for truecolour, 2 for grey+alpha, 4 for RGBA, otherwise 1.
            const int samples = kind.colourType == 2   ? 3
                                : kind.colourType == 4 ? 2
                                : kind.colourType == 6 ? 4
                                                       : 1;
            const int bits = samples * kind.depth;
            // Row bytes round up: 37 pixels of 2 bits is 74 bits, so 10 bytes.
            const std::size_t rowBytes = (static_cast<std::size_t>(width) * bits + 7) / 8;
            // Filters reach back one whole pixel, or one byte for pixels under a byte; RGB at 16
            // bits gives 6.
            const std::size_t distance = std::max(1, bits / 8);
            Bytes plain, filtered, prev(rowBytes, 0);
            for (int y = 0; y < 11; ++y) {
                Bytes row(rowBytes);
                for (auto& v : row) {
                    seed = seed * 1103515245u + 12345u;
                    // The first six rows draw from the eight small values; the last five use
                    // full-range bytes.
                    v = y < 6 ? values[(seed >> 16) & 7] : static_cast<std::uint8_t>(seed >> 23);
                }
                plain.push_back(0);
                plain.insert(plain.end(), row.begin(), row.end());
                // y % 5 walks None, Sub, Up, Average and Paeth across the 11 rows; prev starts as
                // zeros for the first row.
                const Bytes f = filterRow(y % 5, row, prev, distance);
                filtered.insert(filtered.end(), f.begin(), f.end());
                prev = row;
            }
            // Sixteen entries; at depth 8 the random indices can exceed them, and both decodes
            // must still agree.
            const Bytes plte = chunk("PLTE", Bytes(48, 100));
            auto file = [&](const Bytes& rows) {
                return kind.colourType == 3 ? pngFile({ihdr(width, 11, kind.depth, 3), plte,
                                                       chunk("IDAT", deflated(rows)), kIend})
                                            : pngFile({ihdr(width, 11, kind.depth, kind.colourType),
                                                       chunk("IDAT", deflated(rows)), kIend});
            };
            TGLDPNG a, b;
            ASSERT_EQ(loadError(file(plain), &a), "");
            ASSERT_EQ(loadError(file(filtered), &b), "");
            // The unfiltered and filtered files must give the same image and mask.
            EXPECT_TRUE(a.Image().samePixels(b.Image()));
            EXPECT_TRUE(a.Mask().samePixels(b.Mask()));

            // Again with the SSE2 code that processors without SSE4.1 and SSSE3 run.
            TGLDPNGReadStream baseline;
            // Turns off the processor-specific kernels so that the fallback code decodes the same
            // file.
            baseline.ProcessorKernels = false;
            Bitmap image, mask;
            // The mask target is set before ReadGraphic so the mask is written into mask.
            baseline.SetMaskTarget(&mask);
            TMemoryStream stream(file(filtered));
            baseline.ReadGraphic(&image, stream);
            EXPECT_TRUE(image.samePixels(a.Image()));
            EXPECT_TRUE(mask.samePixels(a.Mask()));
        }
}

TEST(PngDecode, CutFilesKeepWhatWasDecoded) {
    const Bytes whole = paletteImage();
    TGLDPNG complete, cut;
    ASSERT_EQ(loadError(whole, &complete), "");
    // Dropping the last 8 bytes leaves only IEND's length field; the load must end quietly with
    // the image whole.
    ASSERT_EQ(loadError(Bytes(whole.begin(), whole.end() - 8), &cut), "");
    EXPECT_EQ(cut.Image().bitsPerPixel(), 8);
    EXPECT_TRUE(cut.Image().samePixels(complete.Image()));
    // The 8-bit image keeps palette indices, and row 1 starts with index 3.
    EXPECT_EQ(cut.Image().scanLine(1)[0], 3);

    // A file that ends inside the third of three rows: an error, and the first two rows are
    // kept whole (the last byte of a row lies right before the next row in the bitmap). The
    // data is stored uncompressed so that the cut falls exactly after the third filter byte
    // and one sample.
    const Bytes raw = {0, 1, 2, 3, 4, 2, 1, 1, 1, 1, 0, 9, 9, 9, 9};
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes stored(size);
    // Level 0 stores the rows uncompressed, after a 2-byte zlib header and a 5-byte stored-block
    // header.
    compress2(stored.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 0);
    stored.resize(size);
    Bytes file = pngFile({ihdr(4, 3, 8, 0), chunk("IDAT", stored)});
    // Keeps 2 + 5 + 12 bytes of zlib data. The 12 raw bytes are two 5-byte rows with their filter
    // bytes, the third filter byte and one sample. The 4-byte CRC goes too.
    file.resize(file.size() - 4 - (stored.size() - (2 + 5 + 12)));
    TGLDPNG partial;
    EXPECT_EQ(loadError(file, &partial), "Read Image (PNG): Read Error");
    ASSERT_EQ(partial.height(), 3);
    // Row 2 is Up-filtered: 1, 2, 3, 4 plus 1, 1, 1, 1 gives 2, 3, 4, 5; the cut third row stays
    // zero.
    const std::uint8_t want[3][4] = {{1, 2, 3, 4}, {2, 3, 4, 5}, {0, 0, 0, 0}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(partial.Image().scanLine(y)[x], want[y][x]);
}

TEST(PngDecode, HugeDeclaredChunkCostsNothing) {
    // IHDR, then a tEXt chunk that claims 1 GiB in a file of a few bytes.
    Bytes file = pngFile({ihdr(1, 1, 8, 2)});
    // Claims a length of 0x40000000 while only the type and the 7 bytes of Comment follow; the
    // load must still end quietly within a second.
    put32(file, 0x40000000u);
    for (char ch : std::string("tEXtComment")) file.push_back(static_cast<std::uint8_t>(ch));
    const auto start = std::chrono::steady_clock::now();
    TGLDPNG png;
    EXPECT_EQ(loadError(file, &png), "");
    // No IDAT was reached, so the picture stays empty.
    EXPECT_TRUE(png.Empty());
    EXPECT_EQ(png.Properties.Comment, "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(PngDecode, PaletteTransparency) {
    // Index 2 fully transparent, the others opaque: a single transparent colour, no mask.
    TGLDPNG single;
    // tRNS gives alpha 255, 255 and 0 for indices 0 to 2; index 3 has no entry and counts as
    // opaque.
    ASSERT_EQ(loadError(paletteImage({chunk("tRNS", {255, 255, 0})}), &single), "");
    // 0x01000000 marks a palette index, and the low bits give index 2.
    EXPECT_EQ(single.Properties.TransparentColor, 0x01000000 + 2);
    EXPECT_TRUE(single.Transparent());
    EXPECT_FALSE(single.HasAlpha);
    EXPECT_TRUE(single.Mask().isEmpty());

    // A partial value: no single colour; the mask holds 255 - alpha of each pixel's index.
    TGLDPNG partial;
    // Index 1 with alpha 128 gives a mask of 255 - 128 = 127, index 2 with alpha 0 gives 255, and
    // index 3 without an entry gives 0.
    ASSERT_EQ(loadError(paletteImage({chunk("tRNS", {255, 128, 0, 255})}), &partial), "");
    EXPECT_EQ(partial.Properties.TransparentColor, -1);
    EXPECT_FALSE(partial.Transparent());
    EXPECT_TRUE(partial.HasAlpha);
    ASSERT_EQ(partial.Mask().width(), 4);
    ASSERT_EQ(partial.Mask().bitsPerPixel(), 8);
    const std::uint8_t want[2][4] = {{0, 127, 255, 0}, {0, 255, 127, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(partial.Mask().scanLine(y)[x], want[y][x]);

    // Two zero entries are no single colour either.
    TGLDPNG two;
    // Indices 0 and 2 both have alpha 0.
    ASSERT_EQ(loadError(paletteImage({chunk("tRNS", {0, 255, 0})}), &two), "");
    EXPECT_EQ(two.Properties.TransparentColor, -1);
    EXPECT_TRUE(two.HasAlpha);
}

TEST(PngDecode, CommentChunks) {
    TGLDPNG png;
    // Only the keyword Comment counts, so Title and Comments are skipped. Each kept value ends in
    // CRLF, and the empty one adds a blank line between A and B.
    ASSERT_EQ(
        loadError(paletteImage({text("Comment", "A"), text("Title", "T"), text("Comments", "C"),
                                text("Comment", ""), text("Comment", "B")}),
                  &png),
        "");
    EXPECT_EQ(png.Properties.Comment, "A\r\n\r\nB\r\n");

    // The kept text is bounded; the picture still decodes.
    TGLDPNG big;
    ASSERT_EQ(loadError(paletteImage(
                            {text("Comment", std::string(100000, 'x')), text("Comment", "more")}),
                        &big),
              "");
    // The first comment is cut to kMaxComment bytes plus CRLF, and the later one is left out.
    EXPECT_EQ(big.Properties.Comment, std::string(TGLDPNGReadStream::kMaxComment, 'x') + "\r\n");
    EXPECT_FALSE(big.Empty());
}

TEST(PngDecode, PropertiesComeFromTheirChunksOrAreEmpty) {
    TGLDPNG bare;
    // Values set before loading must be cleared by the load, not kept.
    bare.Properties.Gamma = 2.2;
    bare.Properties.Comment = "old";
    ASSERT_EQ(loadError(paletteImage(), &bare), "");
    EXPECT_EQ(bare.Properties.Gamma, 0.0);
    EXPECT_EQ(bare.Properties.Comment, "");
    // -1 means no colour given.
    EXPECT_EQ(bare.Properties.BackgroundColor, -1);
    EXPECT_EQ(bare.Properties.TransparentColor, -1);
    EXPECT_EQ(bare.Properties.SignificantBits, 0u);
    EXPECT_EQ(bare.Properties.PixelUnit, 0);
    EXPECT_EQ(bare.Properties.ImageTime, TGLDPNGTime{});
    EXPECT_EQ(bare.Properties.Chromaticity, TGLDPNGChromaticity{});

    Bytes chrm;
    // cHRM holds eight 32-bit values, 1000 to 8000 here.
    for (std::uint32_t v = 1; v <= 8; ++v) put32(chrm, v * 1000);
    Bytes phys;
    // pHYs holds two 32-bit pixel counts and a unit byte of 1.
    put32(phys, 2834);
    put32(phys, 1417);
    phys.push_back(1);
    const Bytes data = chunk("IDAT", deflated({0, 10, 20, 30}));
    // gAMA, cHRM, sBIT, gIFg, pHYs, tRNS and bKGD come before IDAT, and tIME comes after it.
    const Bytes file =
        pngFile({ihdr(1, 1, 8, 2, 0), chunk("gAMA", {0, 0, 0xB1, 0x8F}), chunk("cHRM", chrm),
                 chunk("sBIT", {5, 6, 5}), chunk("gIFg", {1, 2, 3, 4}), chunk("pHYs", phys),
                 chunk("tRNS", {0, 10, 0, 20, 0, 30}), chunk("bKGD", {0, 1, 0, 2, 0, 3}), data,
                 chunk("tIME", {0x07, 0xEA, 12, 31, 23, 59, 60}), kIend});
    TGLDPNG png;
    ASSERT_EQ(loadError(file, &png), "");
    // gAMA holds 0x0000B18F = 45455, read as 45455 / 100000.
    EXPECT_DOUBLE_EQ(png.Properties.Gamma, 0.45455);
    EXPECT_EQ(png.Properties.Chromaticity[0], 1000u);
    EXPECT_EQ(png.Properties.Chromaticity[7], 8000u);
    // sBIT 5, 6, 5 packs the first value into the high byte: 0x050605.
    EXPECT_EQ(png.Properties.SignificantBits, 0x050605u);
    EXPECT_EQ(png.Properties.GifExtension, (TGLDPNGGifExtension{1, 2, 3, 4}));
    EXPECT_EQ(png.Properties.PixelUnit, 1);
    EXPECT_EQ(png.Properties.PixelsPerUnitX, 2834u);
    EXPECT_EQ(png.Properties.PixelsPerUnitY, 1417u);
    // Truecolour tRNS and bKGD hold 16-bit red, green and blue samples; 10, 20, 30 pack as red +
    // green * 256 + blue * 65536.
    EXPECT_EQ(png.Properties.TransparentColor, 10 + 20 * 256 + 30 * 65536);
    EXPECT_TRUE(png.Transparent());
    EXPECT_EQ(png.Properties.BackgroundColor, 1 + 2 * 256 + 3 * 65536);
    EXPECT_EQ(png.Properties.ImageTime, (TGLDPNGTime{2026, 12, 31, 23, 59, 60}));
    EXPECT_EQ(png.Properties.Interlaced, 0);
    // The pixel: red 10, green 20, blue 30 stored as blue, green, red.
    EXPECT_EQ(png.Image().scanLine(0)[0], 30);
    EXPECT_EQ(png.Image().scanLine(0)[2], 10);

    // Chunks out of their place are ignored: gAMA and sBIT after PLTE, pHYs after IDAT.
    TGLDPNG late;
    const Bytes lateFile =
        pngFile({ihdr(1, 1, 8, 3), chunk("PLTE", {1, 2, 3}), chunk("gAMA", {0, 1, 0, 0}),
                 chunk("sBIT", {8, 8, 8}), chunk("IDAT", deflated({0, 0})), chunk("pHYs", phys),
                 chunk("bKGD", {0}), kIend});
    ASSERT_EQ(loadError(lateFile, &late), "");
    EXPECT_EQ(late.Properties.Gamma, 0.0);
    EXPECT_EQ(late.Properties.SignificantBits, 0u);
    EXPECT_EQ(late.Properties.PixelUnit, 0);
    // bKGD after IDAT is still read, as palette index 0 with the 0x01000000 mark.
    EXPECT_EQ(late.Properties.BackgroundColor, 0x01000000);
}

TEST(PngDecode, MacBinaryHeaderIsSkipped) {
    const Bytes plain = paletteImage();
    TGLDPNG reference;
    ASSERT_EQ(loadError(plain, &reference), "");

    // 128 bytes with bytes 0 and 74 zero, which the reader takes as a MacBinary header and skips.
    Bytes header(128, 7);
    header[0] = 0;
    header[74] = 0;
    Bytes wrapped = header;
    wrapped.insert(wrapped.end(), plain.begin(), plain.end());
    TGLDPNG png;
    EXPECT_EQ(loadError(wrapped, &png), "");
    EXPECT_TRUE(png.Image().samePixels(reference.Image()));

    // Byte 74 not zero: no MacBinary header, and no PNG signature either.
    wrapped[74] = 1;
    EXPECT_EQ(loadError(wrapped), "PNG LoadStream: Not PNG Format");
}

TEST(PngDecode, InterlacedOneByOneComesFromTheFirstPass) {
    TGLDPNG png;
    ASSERT_EQ(
        loadError(pngFile({ihdr(1, 1, 8, 2, 1), chunk("IDAT", deflated({0, 200, 100, 50})), kIend}),
                  &png),
        "");
    ASSERT_EQ(png.width(), 1);
    EXPECT_EQ(png.Properties.Interlaced, 1);
    // Stored blue, green, red.
    EXPECT_EQ(png.Image().scanLine(0)[0], 50);
    EXPECT_EQ(png.Image().scanLine(0)[1], 100);
    EXPECT_EQ(png.Image().scanLine(0)[2], 200);
}

// A stream without direct memory that returns few bytes per read, like a slow file.
class TrickleStream : public TStream {
public:
    explicit TrickleStream(Bytes bytes) : m_bytes(std::move(bytes)) {}
    // Returns at most 1000 bytes per call, so a reader has to loop until it has what it asked for.
    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t n = std::min<std::int64_t>({count, 1000, Size() - m_pos});
        std::memcpy(buffer, m_bytes.data() + m_pos, static_cast<std::size_t>(n));
        m_pos += n;
        return n;
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    // Computes the new position from the origin plus offset and returns it.
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override {
        m_pos = (origin == SeekOrigin::Begin     ? 0
                 : origin == SeekOrigin::Current ? m_pos
                                                 : Size()) +
                offset;
        return m_pos;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(m_bytes.size()); }

private:
    Bytes m_bytes;
    std::int64_t m_pos = 0;
};

TEST(PngDecode, StreamsAreReadFromTheirPositionAndLeftAfterThePicture) {
    // 200 x 200 noise (incompressible, well over the 64 KiB read buffer) between other bytes.
    Bytes raw;
    std::uint32_t seed = 1;
    for (int y = 0; y < 200; ++y) {
        raw.push_back(static_cast<std::uint8_t>(y % 5));  // every filter type
        for (int i = 0; i < 600; ++i) {
            seed = seed * 1103515245u + 12345u;
            raw.push_back(static_cast<std::uint8_t>(seed >> 24));
        }
    }
    // 200 pixels * 3 = 600 bytes per row plus the filter byte, 120,200 raw bytes in all.
    const Bytes picture = pngFile({ihdr(200, 200, 8, 2), chunk("IDAT", deflated(raw)), kIend});
    // Ten bytes before the picture and three after it, so the loader must start at the position
    // and stop right after IEND.
    Bytes file(10, 0xEE);
    file.insert(file.end(), picture.begin(), picture.end());
    file.insert(file.end(), {1, 2, 3});

    TGLDPNG fromMemory;
    TMemoryStream memory(file);
    memory.SetPosition(10);
    fromMemory.LoadFromStream(memory);
    // 10 + picture size is the end of IEND.
    EXPECT_EQ(memory.Position(), static_cast<std::int64_t>(10 + picture.size()));

    TGLDPNG fromTrickle;
    TrickleStream trickle(file);
    trickle.SetPosition(10);
    fromTrickle.LoadFromStream(trickle);
    EXPECT_EQ(trickle.Position(), static_cast<std::int64_t>(10 + picture.size()));
    EXPECT_TRUE(fromTrickle.Image().samePixels(fromMemory.Image()));

    const auto path = std::filesystem::temp_directory_path() / "olmo-png-decode-test.png";
    {
        TFileStream out(path.string(), TFileStream::Mode::Create);
        out.Write(picture.data(), static_cast<std::int64_t>(picture.size()));
        // Closed before loading so the bytes are on disk.
        out.close();
    }
    TGLDPNG fromFile;
    fromFile.LoadFromFile(path.string());
    std::filesystem::remove(path);
    EXPECT_TRUE(fromFile.Image().samePixels(fromMemory.Image()));
    EXPECT_EQ(fromMemory.width(), 200);
}

// ---- The one-call inflate against the streaming inflater ----

// Stored rows of a w x h picture of `bits` bits per pixel (every pass when interlaced), each
// filter type in turn; the samples are noise, from 16 values unless `noisy`.
Bytes storedRows(int w, int h, int bits, bool interlaced, bool noisy = false) {
    // Adam7 pass origins and steps, by pass.
    static constexpr int kX[7] = {0, 4, 0, 2, 0, 1, 0}, kY[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int kDX[7] = {8, 8, 4, 4, 2, 2, 1}, kDY[7] = {8, 8, 8, 4, 4, 2, 2};
    Bytes raw;
    std::uint32_t seed = 5;
    for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
        const int x0 = interlaced ? kX[p] : 0, y0 = interlaced ? kY[p] : 0;
        const int dx = interlaced ? kDX[p] : 1, dy = interlaced ? kDY[p] : 1;
        // Pass width rounds up: w = 13 in pass 1 (x0 = 4, dx = 8) gives (13 - 4 + 7) / 8 = 2
        // columns.
        const int passWidth = w > x0 ? (w - x0 + dx - 1) / dx : 0;
        const int passRows = h > y0 ? (h - y0 + dy - 1) / dy : 0;
        // A pass without columns puts nothing in the stream, not even filter bytes.
        if (passWidth == 0) continue;
        const std::size_t rowBytes = (static_cast<std::size_t>(passWidth) * bits + 7) / 8;
        for (int y = 0; y < passRows; ++y) {
            raw.push_back(static_cast<std::uint8_t>(y % 5));
            for (std::size_t i = 0; i < rowBytes; ++i) {
                seed = seed * 1103515245u + 12345u;
                // Without noisy, (seed >> 28) * 17 gives one of 16 values from 0 to 255, which
                // compress well.
                raw.push_back(static_cast<std::uint8_t>(noisy ? seed >> 24 : (seed >> 28) * 17));
            }
        }
    }
    return raw;
}

// zlib data of raw with the given window, finished or only flushed (no final block).
Bytes zlibData(const Bytes& raw, int windowBits = 15, bool finish = true) {
    z_stream z{};
    // Level 6 and memory level 8; windowBits sets the window size, 9 giving 512 bytes.
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, static_cast<uLong>(raw.size())) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Z_SYNC_FLUSH writes all the data but leaves the stream without a final block and checksum.
    deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// to is clamped to the end of b; from must not lie past it.
Bytes slice(const Bytes& b, std::size_t from, std::size_t to) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(std::min(to, b.size())));
}

// A reader that records its progress reports and asks to stop from a given percentage on.
class RecordingReader : public TGLDPNGReadStream {
public:
    // Records every percentage and asks to stop once stopAt is reached; the default 1000 is never
    // reached.
    void Progress(int percent, bool& stop) override {
        reports.push_back(percent);
        stop = percent >= stopAt;
    }
    std::vector<int> reports;
    int stopAt = 1000;
};

struct Decoded {
    std::string error;
    Bitmap image, mask;
    std::vector<int> reports;
    std::int64_t position = 0;
    bool oneShot = false;
    bool transparent = false;
    std::string comment;
};

// Decodes with one reader set for one-shot or streaming inflate, from a memory stream or the
// 1000-byte trickle stream. It collects the error, image, mask, progress, final position and what
// the reader reports, so two decodes can be compared field by field.
Decoded decodeWith(const Bytes& file, bool oneShot, bool buffered, int stopAt = 1000) {
    Decoded out;
    RecordingReader reader;
    reader.OneShotInflate = oneShot;
    reader.stopAt = stopAt;
    reader.SetMaskTarget(&out.mask);
    TMemoryStream memory(file);
    TrickleStream trickle(file);
    // Both streams are built; the choice decides which one the reader sees and whose position is
    // recorded.
    TStream& stream = buffered ? static_cast<TStream&>(trickle) : memory;
    try {
        reader.ReadGraphic(&out.image, stream);
    } catch (const EGLDPNG& e) {
        out.error = e.what();
    }
    out.reports = reader.reports;
    out.position = stream.Position();
    out.oneShot = reader.OneShotUsed();
    out.transparent = reader.TransparentEnabled();
    out.comment = reader.Comment();
    return out;
}

TEST(PngOneShotInflate, EndsLikeTheStreamingInflaterWhicheverDecodes) {
    const Bytes raw = storedRows(40, 30, 32, false);  // RGBA, 8 bits
    const Bytes z = zlibData(raw);
    const Bytes header = ihdr(40, 30, 8, 6);
    auto picture = [&](std::initializer_list<Bytes> data, bool end = true) {
        Bytes b = pngFile({header});
        for (const Bytes& c : data) b.insert(b.end(), c.begin(), c.end());
        if (end) b.insert(b.end(), kIend.begin(), kIend.end());
        return b;
    };
    auto withData = [&](const Bytes& data) { return picture({chunk("IDAT", data)}); };

    Bytes badChecksum = z;
    // Flipping a bit of the last byte breaks the Adler-32 checksum that ends the zlib stream.
    badChecksum.back() ^= 1;
    Bytes unknownFilter = raw;
    // An RGBA row with its filter byte is 40 * 4 + 1 = 161 bytes, so 3 * 161 is row 3's filter
    // byte, and 7 is no filter type.
    unknownFilter[3 * (40 * 4 + 1)] = 7;  // row 3
    Bytes trailing = z;
    trailing.insert(trailing.end(), {1, 2, 3});
    Bytes extraRow = raw;
    // One row more than the 30 the header declares.
    extraRow.insert(extraRow.end(), raw.begin(), raw.begin() + 40 * 4 + 1);
    Bytes smallWindow = zlibData(raw, 9);
    // A 10 x 10 grey picture is 10 * 11 = 110 raw bytes and fits a 512-byte window; the 30 * 161 =
    // 4830 RGBA bytes do not.
    const Bytes tinyRaw = storedRows(10, 10, 8, false);
    const Bytes noEnd = picture({chunk("IDAT", z)}, false);
    Bytes cutInCrc = noEnd;
    // Without IEND the file ends with the IDAT CRC; dropping 2 bytes cuts into it.
    cutInCrc.resize(cutInCrc.size() - 2);
    Bytes cutInChecksum = noEnd;
    // Dropping the CRC and 2 more bytes cuts inside the zlib checksum.
    cutInChecksum.resize(cutInChecksum.size() - 4 - 2);
    // 200 x 200 RGB of full noise, so the compressed data is large.
    const Bytes bigRaw = storedRows(200, 200, 24, false, true);
    Bytes bigBadChecksum = zlibData(bigRaw);
    bigBadChecksum.back() ^= 1;
    Bytes badHeader = z;
    badHeader[0] = 0x00;

    // Chunks after the image data are read as ever, and the stream is left after IEND.
    Bytes textAfter = picture({chunk("IDAT", z), text("Comment", "after")});
    // Sixteen bytes after IEND, so the final position shows where reading stopped.
    textAfter.insert(textAfter.end(), {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});

    const struct {
        const char* name;
        Bytes file;
        bool oneShot;  // whether the one call decodes it
        const char* error;
    } cases[] = {
        {"one IDAT", withData(z), true, ""},
        {"text after the image data", textAfter, true, ""},
        {"IDATs of 1, 0 and more bytes",
         picture({chunk("IDAT", slice(z, 0, 1)), chunk("IDAT"), chunk("IDAT", slice(z, 1, 100)),
                  chunk("IDAT", slice(z, 100, z.size()))}),
         true, ""},
        {"interlaced",
         pngFile({ihdr(13, 11, 16, 2, 1), chunk("IDAT", zlibData(storedRows(13, 11, 48, true))),
                  kIend}),
         true, ""},
        {"grey of 2 bits, interlaced",
         pngFile(
             {ihdr(21, 9, 2, 0, 1), chunk("IDAT", zlibData(storedRows(21, 9, 2, true))), kIend}),
         true, ""},
        {"bytes after the stream", withData(trailing), true, ""},
        {"an IDAT of other bytes after the picture",
         picture({chunk("IDAT", z), chunk("IDAT", {9, 9, 9})}), true, ""},
        {"no IEND", noEnd, true, ""},
        {"cut inside the last CRC", cutInCrc, true, ""},
        {"window holding the rows",
         pngFile({ihdr(10, 10, 8, 0), chunk("IDAT", zlibData(tinyRaw, 9)), kIend}), true, ""},
        {"large", pngFile({ihdr(200, 200, 8, 2), chunk("IDAT", zlibData(bigRaw)), kIend}), true,
         ""},
        // zlib stops reading once it has every row; the one call needs the whole stream.
        {"bad checksum", withData(badChecksum), false, ""},
        {"large, bad checksum",
         pngFile({ihdr(200, 200, 8, 2), chunk("IDAT", bigBadChecksum), kIend}), false, ""},
        {"stream without its end", withData(zlibData(raw, 15, false)), false, ""},
        {"more data than the rows", withData(zlibData(extraRow)), false, ""},
        {"cut inside the checksum", cutInChecksum, false, ""},
        {"window smaller than the rows", withData(smallWindow), false, ""},
        // Errors come from the streaming inflater, with the rows it decoded before them.
        {"unknown filter", withData(zlibData(unknownFilter)), false,
         "Read Image (PNG): Read Error"},
        {"rows missing", withData(zlibData(slice(raw, 0, raw.size() - 10))), false,
         "Read Image (PNG): Read Error"},
        {"chunk between IDATs",
         picture({chunk("IDAT", slice(z, 0, 50)), text("a", "b"),
                  chunk("IDAT", slice(z, 50, z.size()))}),
         false, "Read Image (PNG): Read Error"},
        {"bad zlib header", withData(badHeader), false, "Read Image (PNG): Read Error"},
        {"more rows than the data can hold",
         pngFile({ihdr(3000, 3000, 8, 0), chunk("IDAT", zlibData(Bytes(3001, 0))), kIend}), false,
         "Read Image (PNG): Read Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool buffered : {false, true}) {
            SCOPED_TRACE(buffered ? "buffered" : "memory");
            const Decoded streaming = decodeWith(c.file, false, buffered);
            const Decoded oneShot = decodeWith(c.file, true, buffered);
            // The streaming decode never reports the one call; the one-shot decode uses it only
            // where the case says.
            EXPECT_FALSE(streaming.oneShot);
            EXPECT_EQ(oneShot.oneShot, c.oneShot);
            EXPECT_EQ(streaming.error, c.error);
            // Whichever path decoded, the error, pixels, mask, progress, position, transparency
            // and comment must match the streaming inflater's.
            EXPECT_EQ(oneShot.error, streaming.error);
            EXPECT_FALSE(oneShot.image.isEmpty());
            EXPECT_TRUE(oneShot.image.samePixels(streaming.image));
            EXPECT_TRUE(oneShot.mask.samePixels(streaming.mask));
            EXPECT_EQ(oneShot.reports, streaming.reports);
            EXPECT_EQ(oneShot.position, streaming.position);
            EXPECT_EQ(oneShot.transparent, streaming.transparent);
            EXPECT_EQ(oneShot.comment, streaming.comment);
        }
    }
}

TEST(PngOneShotInflate, StoppingKeepsTheRowsDecodedSoFar) {
    for (const int interlace : {0, 1}) {
        SCOPED_TRACE(interlace);
        const Bytes file =
            pngFile({ihdr(40, 30, 8, 6, interlace),
                     chunk("IDAT", zlibData(storedRows(40, 30, 32, interlace != 0))), kIend});
        // stopAt 60 asks to stop once progress reaches 60 percent.
        const Decoded streaming = decodeWith(file, false, false, 60);
        const Decoded oneShot = decodeWith(file, true, false, 60);
        // Even when stopped early, the one-shot path must have been taken.
        ASSERT_TRUE(oneShot.oneShot);
        EXPECT_EQ(oneShot.reports, streaming.reports);
        EXPECT_TRUE(oneShot.image.samePixels(streaming.image));
        // Rows past the stop are zero, the first ones are not.
        EXPECT_NE(oneShot.image.scanLine(0)[0] | oneShot.image.scanLine(0)[1], 0);
        EXPECT_EQ(oneShot.image.scanLine(29)[0] | oneShot.image.scanLine(29)[1], 0);
    }
}

TEST(PngOneShotInflate, LengthCodeThatOnlyLibdeflateTakesDecodes) {
    // Found by the decode fuzzer: one flipped bit turns a length code into 286, which zlib
    // refuses and libdeflate reads as the same length, so the checksum still holds. The one
    // call decodes the picture; the streaming inflater stops with a read error.
    const auto path = std::filesystem::path(OLMO_TEST_DATA) / "png" / "length-code-286.png";
    TFileStream in(path.string(), TFileStream::Mode::Read);
    Bytes file(static_cast<std::size_t>(in.Size()));
    in.Read(file.data(), static_cast<std::int64_t>(file.size()));
    const Decoded streaming = decodeWith(file, false, false);
    const Decoded oneShot = decodeWith(file, true, false);
    EXPECT_EQ(streaming.error, "Read Image (PNG): Read Error");
    EXPECT_TRUE(oneShot.oneShot);
    EXPECT_EQ(oneShot.error, "");
}

TEST(PngDecode, ProgressRunsFromStartToEnd) {
    TGLDPNG png;
    std::vector<std::pair<TProgressStage, int>> calls;
    // Every progress callback is recorded as its stage and percentage.
    png.OnProgress = [&](TProgressStage stage, int percent) { calls.emplace_back(stage, percent); };
    Bytes raw;
    for (int y = 0; y < 50; ++y) raw.insert(raw.end(), {0, 1, 2, 3});
    ASSERT_EQ(loadError(pngFile({ihdr(1, 50, 8, 2), chunk("IDAT", deflated(raw)), kIend}), &png),
              "");
    // At least the start, two running reports and the end.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), std::make_pair(TProgressStage::psStarting, 0));
    EXPECT_EQ(calls.back(), std::make_pair(TProgressStage::psEnding, 100));
    for (std::size_t i = 1; i < calls.size(); ++i) {
        // Percentages must rise strictly, and every report between the first and the last is
        // psRunning.
        EXPECT_GT(calls[i].second, calls[i - 1].second);
        if (i + 1 < calls.size()) {
            EXPECT_EQ(calls[i].first, TProgressStage::psRunning);
        }
    }
}

TEST(PngPicture, RegisteredLoaderReadsPng) {
    PictureRegistry registry;
    registerPngFormat(registry);
    const PictureRegistry::Format* format = registry.find("png");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->description, "PNG Format");
    Picture picture;
    const Bytes file = paletteImage();
    picture.loadFromMemory(file, "PNG", registry);
    EXPECT_EQ(picture.width(), 4);
    EXPECT_EQ(picture.toBitmap().bitsPerPixel(), 8);
    // Three bytes are no PNG, and the failure comes out of Picture as InvalidImageError.
    EXPECT_THROW(picture.loadFromMemory(Bytes{1, 2, 3}, "PNG", registry), InvalidImageError);
}

TEST(PngPicture, AssignOutsideBitmapsAndResize) {
    TGLDPNG source;
    ASSERT_EQ(loadError(paletteImage({text("Comment", "c")}), &source), "");
    source.Properties.GifExtension = {1, 2, 3, 4};
    source.HasAlpha = true;

    TGLDPNG copy;
    // The expectations show that Assign takes the image and comment but not GifExtension or
    // HasAlpha.
    copy.Assign(source);
    EXPECT_TRUE(copy.Image().samePixels(source.Image()));
    EXPECT_EQ(copy.Properties.Comment, "c\r\n");
    EXPECT_EQ(copy.Properties.GifExtension, TGLDPNGGifExtension{});
    EXPECT_FALSE(copy.HasAlpha);

    // Loading with an outside bitmap attached decodes into it.
    Bitmap mine;
    TGLDPNG png;
    int changes = 0;
    png.OnChange = [&] { ++changes; };
    // Attaches mine as the bitmap to decode into; the load must change the picture at least twice.
    png.UseBitmap(&mine);
    ASSERT_EQ(loadError(paletteImage(), &png), "");
    EXPECT_EQ(mine.width(), 4);
    EXPECT_GE(changes, 2);
    // Detaching with nullptr leaves the picture empty.
    png.UseBitmap(nullptr);
    EXPECT_TRUE(png.Empty());

    // Resizing keeps the pixels that remain inside.
    copy.SetWidth(2);
    EXPECT_EQ(copy.width(), 2);
    EXPECT_EQ(copy.Image().scanLine(1)[0], 3);
    EXPECT_EQ(copy.Image().scanLine(1)[1], 2);
}

TEST(PngPicture, SaveWritesTheMaskOfAnAlphaPictureAndChecksTheIdatSize) {
    // Two RGBA pixels with alpha 255 and then 0; the mask holds 255 - alpha, so 0 and then 255.
    const Bytes rgba = pngFile(
        {ihdr(2, 1, 8, 6), chunk("IDAT", deflated({0, 10, 20, 30, 255, 40, 50, 60, 0})), kIend});
    TGLDPNG png;
    ASSERT_EQ(loadError(rgba, &png), "");
    ASSERT_TRUE(png.HasAlpha);
    TMemoryStream out;
    png.SaveToStream(out);
    out.SetPosition(0);
    TGLDPNG back;
    back.LoadFromStream(out);
    EXPECT_TRUE(back.HasAlpha);
    EXPECT_TRUE(back.Image().samePixels(png.Image()));
    EXPECT_EQ(back.Mask().scanLine(0)[0], 0);
    EXPECT_EQ(back.Mask().scanLine(0)[1], 255);

    // An IDATSize of 255 must make saving throw before anything is written to the stream.
    png.Properties.IDATSize = 255;
    TMemoryStream none;
    EXPECT_THROW(png.SaveToStream(none), EGLDPNG);
    EXPECT_EQ(none.Size(), 0);
}

}  // namespace
