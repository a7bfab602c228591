/*
 * Decodes Windows BMP files into Bitmap and encodes Bitmap back into BMP files. decodeBmp has
 * readHeader parse the file header and a core, info, OS/2 V2 or larger header, repairs a zero
 * pixel-data offset, and then passes RLE8/RLE4 data to decodeRle and everything else to
 * decodeUncompressed. Indexed depths keep their depth and palette, while 16-, 24- and 32-bit data
 * all become 24-bit. Every read is checked against the buffer length, and malformed input throws
 * InvalidImageError through invalid(). encodeBmp writes an info header, 5-6-5 masks for 16-bit
 * pictures, the palette and then the rows bottom-up.
 */
#include "codecs/Bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "imaging/Errors.h"

namespace olmo {

namespace {

// These are the compression field values the decoder accepts; readHeader refuses any other value.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;

// The size field at byte 14 tells which header variant follows the 14-byte file header.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kOs2V2HeaderSize = 64;

// Every parse failure goes through here, so callers see one exception type that carries a reason.
[[noreturn]] void invalid(const std::string& reason) {
    throw InvalidImageError("invalid BMP file: " + reason);
}

// These are little-endian reads; each caller checks the bounds first.
std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
// Reading the value as signed lets a negative height, which marks a top-down file, come through.
std::int32_t s32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(u32(p));
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// One colour channel of a bit-field pixel: its mask shifted down and scaled to 8 bits.
struct Channel {
    std::uint32_t mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(std::uint32_t m) : mask(m) {
        if (m == 0) return;
        // shift is the lowest set bit and bits is the width of the mask. For mask 0x03E0, shift =
        // 5 and bits = 5, and 0x1F equals 0xFFFFFFFF >> 27, so the mask passes; a mask like 0x0500
        // gives 0x5 against 0x3 and is refused.
        shift = std::countr_zero(m);
        bits = std::popcount(m);
        if ((m >> shift) != (std::uint32_t{0xFFFFFFFF} >> (32 - bits)))
            invalid("mask not contiguous");
    }
    std::uint8_t operator()(std::uint32_t pixel) const {
        if (bits == 0) return 0;
        std::uint32_t v = (pixel & mask) >> shift;
        // Fields wider than 8 bits keep only their top 8 bits.
        if (bits >= 8) return static_cast<std::uint8_t>(v >> (bits - 8));
        // Replicate the bits so that the largest value maps to 255.
        std::uint32_t out = 0;
        // Example: bits = 5 and v = 31 loop twice to give out = 1023; total = 10, and 1023 >> 2 =
        // 255. For v = 16, out = 528 and 528 >> 2 = 132.
        for (int have = 0; have < 8; have += bits) out = (out << bits) | v;
        const int total = ((8 + bits - 1) / bits) * bits;
        return static_cast<std::uint8_t>(out >> (total - 8));
    }
};

// Parsed header values. paletteStart is the byte offset of the first palette entry,
// paletteEntrySize is 3 for core headers and 4 otherwise, and dataOffset comes from the file
// header and may be repaired by decodeBmp.
struct Header {
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // absolute value
    bool topDown = false;
    int bitCount = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};
    std::size_t paletteStart = 0;
    int paletteEntrySize = 4;
    std::size_t dataOffset = 0;
};

Header readHeader(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    // The 18 bytes checked here are the file header plus the header-size field that selects the
    // variant.
    if (size < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M')
        invalid("no BMP signature");
    const std::uint8_t* p = bytes.data();
    Header h;
    h.dataOffset = u32(p + 10);
    h.headerSize = u32(p + 14);
    const std::size_t infoStart = kFileHeaderSize;
    // The accepted sizes are 12 for the core header, or 40 to 1024; 64 is the OS/2 V2 header.
    if (h.headerSize != kCoreHeaderSize && (h.headerSize < kInfoHeaderSize || h.headerSize > 1024))
        invalid("unsupported header size " + std::to_string(h.headerSize));
    // size is at least 18 here, so this subtraction cannot wrap.
    if (size - infoStart < h.headerSize) invalid("truncated header");
    const std::uint8_t* info = p + infoStart;

    if (h.headerSize == kCoreHeaderSize) {
        // The core header holds 16-bit unsigned dimensions and no compression field, so
        // compression stays BI_RGB and rows stay bottom-up.
        h.width = u16(info + 4);
        h.height = u16(info + 6);
        h.bitCount = u16(info + 10);
        h.paletteEntrySize = 3;
    } else {
        h.width = s32(info + 4);
        const std::int64_t height = s32(info + 8);
        h.topDown = height < 0;
        h.height = height < 0 ? -height : height;
        h.bitCount = u16(info + 14);
        h.compression = u32(info + 16);
        h.colorsUsed = u32(info + 32);
        // An OS/2 V2 header is accepted only with compression codes 0 to 2.
        if (h.headerSize == kOs2V2HeaderSize && h.compression > kBiRle4)
            invalid("unsupported OS/2 compression");
    }
    h.paletteStart = infoStart + h.headerSize;

    if (h.width <= 0 || h.height <= 0) invalid("bad picture size");
    // Both factors are int64 and positive, so the product cannot overflow before it is compared.
    if (h.width * h.height > Bitmap::kMaxPixels)
        invalid("picture too large: " + std::to_string(h.width) + " x " + std::to_string(h.height));

    switch (h.compression) {
        case kBiRgb:
            if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 &&
                h.bitCount != 24 && h.bitCount != 32)
                invalid("unsupported bit count " + std::to_string(h.bitCount));
            // BI_RGB 16-bit means 5-5-5 and 32-bit means 8-8-8 with the top byte unused; both take
            // the same mask path that bit-field files use.
            if (h.bitCount == 16) {
                h.masks[0] = 0x7C00;
                h.masks[1] = 0x03E0;
                h.masks[2] = 0x001F;
            } else if (h.bitCount == 32) {
                h.masks[0] = 0x00FF0000;
                h.masks[1] = 0x0000FF00;
                h.masks[2] = 0x000000FF;
            }
            break;
        case kBiRle8:
            if (h.bitCount != 8) invalid("RLE8 needs 8 bits per pixel");
            break;
        case kBiRle4:
            if (h.bitCount != 4) invalid("RLE4 needs 4 bits per pixel");
            break;
        case kBiBitfields:
        case kBiAlphaBitfields: {
            if (h.bitCount != 16 && h.bitCount != 32) invalid("bit fields need 16 or 32 bits");
            // A plain info header is followed by the masks; from V2 on the header holds them.
            const std::size_t maskStart = infoStart + kInfoHeaderSize;
            if (h.headerSize == kInfoHeaderSize) {
                // BI_ALPHABITFIELDS adds a fourth mask for alpha; its bytes are skipped and never
                // read.
                const std::size_t maskBytes = h.compression == kBiAlphaBitfields ? 16 : 12;
                if (size < maskStart + maskBytes) invalid("truncated colour masks");
                h.paletteStart += maskBytes;
            } else if (h.headerSize < kInfoHeaderSize + 12) {
                invalid("header too short for colour masks");
            }
            for (int i = 0; i < 3; ++i) h.masks[i] = u32(p + maskStart + 4 * i);
            break;
        }
        default:
            invalid("unsupported compression " + std::to_string(h.compression));
    }
    // Only bottom-up RLE is accepted, because decodeRle counts its rows from the bottom.
    if (h.topDown && (h.compression == kBiRle8 || h.compression == kBiRle4))
        invalid("compressed picture stored top-down");
    return h;
}

std::vector<PaletteEntry> readPalette(std::span<const std::uint8_t> bytes, const Header& h) {
    // Pictures deeper than 8 bits carry no palette to use.
    if (h.bitCount > 8) return {};
    const std::uint32_t maxEntries = 1u << h.bitCount;
    // A count above what the depth can address (some writers store 256 for any depth) only
    // adds entries no pixel can use.
    std::size_t entries = h.colorsUsed == 0 ? maxEntries : std::min(h.colorsUsed, maxEntries);
    // This is the number of bytes between the palette start and the pixel data; it is zero when
    // the offset points at or before the palette.
    const std::size_t available = h.dataOffset > h.paletteStart ? h.dataOffset - h.paletteStart : 0;
    if (h.paletteEntrySize == 3) {
        // OS/2 files often keep fewer entries than the depth allows; the gap before the pixel
        // data tells how many.
        entries = std::min(entries, available / 3);
    }
    // entries is at most 256, so this sum cannot overflow.
    if (h.paletteStart + entries * h.paletteEntrySize > bytes.size()) invalid("truncated palette");
    std::vector<PaletteEntry> palette(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* e = bytes.data() + h.paletteStart + i * h.paletteEntrySize;
        palette[i] = {e[0], e[1], e[2], 0};
    }
    // An empty palette can only come from an OS/2 core file whose pixel data leaves fewer than 3
    // palette bytes.
    if (palette.empty()) invalid("missing palette");
    return palette;
}

// Only 1, 4 and 8 reach this switch, so the default case stands for 8.
PixelFormat indexedFormat(int bitCount) {
    switch (bitCount) {
        case 1:
            return PixelFormat::pf1bit;
        case 4:
            return PixelFormat::pf4bit;
        default:
            return PixelFormat::pf8bit;
    }
}

// Row y of the picture (0 = top) is stored as row storedRow(y) of the file data.
int storedRow(const Header& h, int y) {
    return h.topDown ? y : static_cast<int>(h.height) - 1 - y;
}

Bitmap decodeUncompressed(std::span<const std::uint8_t> bytes, const Header& h) {
    const int w = static_cast<int>(h.width);
    const int ht = static_cast<int>(h.height);
    // rowBytes is the used part of a row and fileStride the row rounded up to 4 bytes. Example: w
    // = 10 at 4 bits gives rowBytes 5 and fileStride 8.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * h.bitCount + 7) / 8;
    const std::size_t fileStride = ((static_cast<std::size_t>(w) * h.bitCount + 31) / 32) * 4;
    // decodeBmp has already made dataOffset smaller than the file size.
    const std::size_t available = bytes.size() - h.dataOffset;
    // Dividing instead of multiplying keeps fileStride × height from overflowing.
    if (available / fileStride < static_cast<std::size_t>(ht)) invalid("truncated pixel data");
    const std::uint8_t* data = bytes.data() + h.dataOffset;

    if (h.bitCount <= 8) {
        // The rows start uninitialized, which is why each row's padding is zeroed after its copy.
        Bitmap out = Bitmap::uninitialized(w, ht, indexedFormat(h.bitCount));
        out.setPalette(readPalette(bytes, h));
        for (int y = 0; y < ht; ++y) {
            std::uint8_t* dst = out.scanLine(y);
            // Indexed rows are copied byte for byte, so the packed indices stay exactly as stored.
            std::memcpy(dst, data + fileStride * storedRow(h, y), rowBytes);
            std::memset(dst + rowBytes, 0, out.stride() - rowBytes);
        }
        return out;
    }

    Bitmap out = Bitmap::uninitialized(w, ht, PixelFormat::pf24bit);
    const std::size_t padding = out.stride() - 3 * static_cast<std::size_t>(w);
    // The default 32-bit layout is bytes B, G, R, X, so it is copied directly and the fourth byte
    // is dropped.
    const bool plain32 = h.bitCount == 32 && h.masks[0] == 0x00FF0000 && h.masks[1] == 0x0000FF00 &&
                         h.masks[2] == 0x000000FF;
    const Channel red(h.masks[0]), green(h.masks[1]), blue(h.masks[2]);
    // A 16-bit pixel is read as u16, so a mask reaching above bit 15 could never match any bits.
    if (h.bitCount == 16 && ((red.mask | green.mask | blue.mask) >> 16) != 0)
        invalid("colour mask wider than the pixel");
    for (int y = 0; y < ht; ++y) {
        const std::uint8_t* src = data + fileStride * storedRow(h, y);
        std::uint8_t* dst = out.scanLine(y);
        if (h.bitCount == 24) {
            // 24-bit file rows already hold blue, green, red per pixel, which is the same order
            // the masked path writes.
            std::memcpy(dst, src, 3 * static_cast<std::size_t>(w));
        } else if (plain32) {
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = src[4 * x];
                dst[3 * x + 1] = src[4 * x + 1];
                dst[3 * x + 2] = src[4 * x + 2];
            }
        } else {
            const int step = h.bitCount / 8;
            for (int x = 0; x < w; ++x) {
                const std::uint32_t v = step == 2 ? u16(src + 2 * x) : u32(src + 4 * x);
                dst[3 * x] = blue(v);
                dst[3 * x + 1] = green(v);
                dst[3 * x + 2] = red(v);
            }
        }
        std::memset(dst + 3 * static_cast<std::size_t>(w), 0, padding);
    }
    return out;
}

// Run-length encoded 8- or 4-bit data. Pixels the stream skips (delta escapes, early end of
// line or of picture) keep index 0. Runs that reach past the right edge are clipped.
Bitmap decodeRle(std::span<const std::uint8_t> bytes, const Header& h) {
    const int w = static_cast<int>(h.width);
    const int ht = static_cast<int>(h.height);
    const bool four = h.compression == kBiRle4;
    // This constructor is used rather than uninitialized so that skipped pixels have a defined
    // index.
    Bitmap out(w, ht, four ? PixelFormat::pf4bit : PixelFormat::pf8bit);
    out.setPalette(readPalette(bytes, h));

    const std::uint8_t* p = bytes.data() + h.dataOffset;
    const std::uint8_t* end = bytes.data() + bytes.size();
    int x = 0;
    int row = 0;  // counted from the bottom, as the file stores them
    // put writes at column x of the current row, ignores positions past either edge, and always
    // advances x. In 4-bit data an even x fills the high nibble.
    auto put = [&](unsigned index) {
        if (x < w && row < ht) {
            std::uint8_t* line = out.scanLine(ht - 1 - row);
            if (four) {
                std::uint8_t& b = line[x >> 1];
                b = (x & 1) ? static_cast<std::uint8_t>((b & 0xF0) | (index & 0x0F))
                            : static_cast<std::uint8_t>((b & 0x0F) | (index << 4));
            } else {
                line[x] = static_cast<std::uint8_t>(index);
            }
        }
        ++x;
    };
    // The loop ends when every row is filled, at an end-of-picture escape, or with an exception on
    // truncated data.
    while (row < ht) {
        // Every command and escape starts with two bytes.
        if (end - p < 2) invalid("truncated RLE data");
        const unsigned count = p[0];
        const unsigned value = p[1];
        p += 2;
        if (count > 0) {
            // An encoded run; in 4-bit data the two nibbles alternate.
            for (unsigned i = 0; i < count && x < w; ++i)
                put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        switch (value) {
            case 0:  // end of line
                x = 0;
                ++row;
                break;
            case 1:  // end of picture
                return out;
            case 2: {  // move right and up
                if (end - p < 2) invalid("truncated RLE data");
                // The delta is clamped to the picture; a row that reaches the height ends the
                // loop.
                x = std::min(x + p[0], w);
                row = std::min(row + p[1], ht);
                p += 2;
                break;
            }
            default: {  // a literal run of `value` pixels, padded to a 16-bit boundary
                const std::size_t n = value;
                // Example: 5 literal pixels in 4-bit data take 3 bytes, and the padding makes that
                // 4.
                std::size_t literalBytes = four ? (n + 1) / 2 : n;
                literalBytes += literalBytes & 1;
                if (static_cast<std::size_t>(end - p) < literalBytes) invalid("truncated RLE data");
                // Only n values are read, but p always skips all of literalBytes so that the
                // stream stays aligned.
                for (std::size_t i = 0; i < n && x < w; ++i)
                    put(four ? ((i & 1) ? (p[i / 2] & 0x0F) : (p[i / 2] >> 4)) : p[i]);
                p += literalBytes;
                break;
            }
        }
    }
    return out;
}

}  // namespace

// This checks only the signature; readHeader does the real validation.
bool looksLikeBmp(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
}

Bitmap decodeBmp(std::span<const std::uint8_t> bytes) {
    Header h = readHeader(bytes);
    const std::size_t afterPalette = h.paletteStart;
    // An offset that falls inside the headers or at or past the end of the file cannot point at
    // pixel data.
    if (h.dataOffset < afterPalette || h.dataOffset >= bytes.size()) {
        // Some writers leave the offset zero; the pixels then follow the palette directly.
        if (h.dataOffset != 0) invalid("pixel data offset outside the file");
        // The palette size is worked out the same way readPalette does, except for the OS/2 gap,
        // which cannot be measured here. Example: an 8-bit info-header file with colorsUsed 0 gets
        // 256 × 4 bytes after offset 54, so its pixels start at 1078.
        std::size_t paletteBytes = 0;
        if (h.bitCount <= 8) {
            const std::uint32_t maxEntries = 1u << h.bitCount;
            const std::size_t entries =
                h.colorsUsed ? std::min(h.colorsUsed, maxEntries) : maxEntries;
            paletteBytes = entries * h.paletteEntrySize;
        }
        h.dataOffset = afterPalette + paletteBytes;
        if (h.dataOffset >= bytes.size()) invalid("no pixel data");
    }
    if (h.compression == kBiRle8 || h.compression == kBiRle4) return decodeRle(bytes, h);
    return decodeUncompressed(bytes, h);
}

Bitmap loadBmpFile(const std::string& path) {
    return decodeBmp(readFileBytes(path));
}

std::vector<std::uint8_t> encodeBmp(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) throw InvalidImageError("cannot write an empty picture as BMP");
    const int w = bitmap.width();
    const int ht = bitmap.height();
    const int bpp = bitmap.bitsPerPixel();
    const bool indexed = bpp <= 8;
    // pf16bit pictures are written as BI_BITFIELDS with 5-6-5 masks.
    const bool fields = bitmap.pixelFormat() == PixelFormat::pf16bit;

    std::vector<PaletteEntry> palette;
    if (indexed) {
        // The palette is cut to what the depth can address.
        const std::size_t maxEntries = std::size_t{1} << bpp;
        palette = bitmap.palette();
        if (palette.size() > maxEntries) palette.resize(maxEntries);
        // A colour count of zero would mean "all of them": write them all, unused ones black.
        if (palette.empty()) palette.resize(maxEntries);
    }
    // Bitmap rows use the same 4-byte padding as BMP rows; the padding is written as zeros.
    const std::size_t stride = bitmap.stride();
    // Only rowBytes are copied per row; the rest of each stride stays at the zeros from resize.
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * bpp + 7) / 8;
    const std::size_t headerBytes =
        kFileHeaderSize + kInfoHeaderSize + (fields ? 12 : 0) + palette.size() * 4;
    const std::size_t imageBytes = stride * static_cast<std::size_t>(ht);
    // The file-size field is 32 bits wide, so the total is checked before it is narrowed.
    if (imageBytes > std::numeric_limits<std::uint32_t>::max() - headerBytes)
        throw InvalidImageError("picture too large for a BMP file");

    std::vector<std::uint8_t> out;
    out.reserve(headerBytes + imageBytes);
    out.push_back('B');
    out.push_back('M');
    // The file header holds the total size, a reserved zero and the offset of the pixel data.
    put32(out, static_cast<std::uint32_t>(headerBytes + imageBytes));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(headerBytes));
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(w));
    put32(out, static_cast<std::uint32_t>(ht));  // positive: stored bottom-up
    // The header holds one plane, then the depth, the compression, the image size and two zero
    // resolution fields.
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bpp));
    put32(out, fields ? kBiBitfields : kBiRgb);
    put32(out, static_cast<std::uint32_t>(imageBytes));
    put32(out, 0);
    put32(out, 0);
    // colorsUsed is the palette length, which an indexed picture never leaves at zero;
    // direct-colour pictures write 0.
    put32(out, static_cast<std::uint32_t>(palette.size()));
    put32(out, 0);
    if (fields) {
        put32(out, 0xF800);
        put32(out, 0x07E0);
        put32(out, 0x001F);
    }
    for (const PaletteEntry& e : palette) {
        out.push_back(e.blue);
        out.push_back(e.green);
        out.push_back(e.red);
        out.push_back(0);
    }
    const std::size_t rowStart = out.size();
    // resize zero-fills the new bytes, which supplies the row padding.
    out.resize(rowStart + imageBytes);
    for (int y = 0; y < ht; ++y) {
        // Picture row y goes to file row ht - 1 - y; with ht = 3, row 0 is stored last.
        std::memcpy(out.data() + rowStart + stride * static_cast<std::size_t>(ht - 1 - y),
                    bitmap.scanLine(y), rowBytes);
    }
    return out;
}

void saveBmpFile(const Bitmap& bitmap, const std::string& path) {
    writeFileBytes(path, encodeBmp(bitmap));
}

// The decoded bitmap is stretched into dest on the target.
void BmpGraphic::draw(Bitmap& target, const Rect& dest) const {
    stretchDraw(m_bitmap, target, dest);
}

// The file is decoded immediately, so a bad BMP throws here just as decodeBmp does.
std::unique_ptr<Graphic> loadBmpGraphic(std::span<const std::uint8_t> bytes) {
    return std::make_unique<BmpGraphic>(decodeBmp(bytes));
}

}  // namespace olmo
