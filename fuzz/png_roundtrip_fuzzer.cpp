// libFuzzer target: a bitmap made from the input bytes is written by the PNG writer with
// options taken from the input, read back by the PNG reader, and must come back unchanged
// (15-, 16- and 32-bit pixels as the 24-bit colours the writer widens them to).

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "png/GLDPNGReadStream.h"
#include "png/GLDPNGWriteStream.h"

using namespace olmo;

namespace {

// Hands out the fuzz input one byte at a time; once the bytes run out each call returns 0, so even
// an empty input yields a complete test case.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// What the writer stores for one source pixel, as 24-bit blue, green, red.
void expected24(const Bitmap& src, int x, int y, std::uint8_t* bgr) {
    const std::uint8_t* s = src.scanLine(y);
    switch (src.pixelFormat()) {
        case PixelFormat::pf15bit: {
            // Pixels are two bytes, low byte first: bytes 0x1F, 0x7C give v = 0x7C1F, so r = 31, g
            // = 0, b = 31.
            const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
            const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            // Five bits are widened by repeating their top bits: 31 gives 248 + 7 = 255, 16 gives
            // 128 + 4 = 132.
            bgr[0] = static_cast<std::uint8_t>(b * 8 + b / 4);
            bgr[1] = static_cast<std::uint8_t>(g * 8 + g / 8);
            bgr[2] = static_cast<std::uint8_t>(r * 8 + r / 4);
            break;
        }
        case PixelFormat::pf16bit: {
            const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
            const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            bgr[0] = static_cast<std::uint8_t>(b * 8 + b / 4);
            // Green has six bits here: 63 gives 252 + 3 = 255, 32 gives 128 + 2 = 130.
            bgr[1] = static_cast<std::uint8_t>(g * 4 + g / 16);
            bgr[2] = static_cast<std::uint8_t>(r * 8 + r / 4);
            break;
        }
        case PixelFormat::pf32bit:
            // The first three of the four bytes are kept; the fourth does not take part.
            std::memcpy(bgr, s + 4 * x, 3);
            break;
        default:
            // Only 24-bit pixels reach this case, because indexed images are checked before
            // expected24 is ever called.
            std::memcpy(bgr, s + 3 * x, 3);
            break;
    }
}

}  // namespace

// Bytes are used in this order: format, width, height, flags, then for indexed formats a palette
// length and three bytes per entry, then the pixel bytes row by row, then one byte per pixel of
// mask when flag 0x80 is set.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    static constexpr PixelFormat kFormats[] = {
        PixelFormat::pf1bit,  PixelFormat::pf4bit,  PixelFormat::pf8bit, PixelFormat::pf15bit,
        PixelFormat::pf16bit, PixelFormat::pf24bit, PixelFormat::pf32bit};
    // For example byte 10 picks index 3, pf15bit.
    const PixelFormat format = kFormats[in.byte() % 7];
    // Width runs from 1 to 70 and height from 1 to 40, so the bitmap is never empty.
    const int width = 1 + in.byte() % 70;
    const int height = 1 + in.byte() % 40;
    // Bits 0–2 set the IDAT size, bits 3–5 the filter mode, bit 6 interlacing and bit 7 a mask,
    // while the whole byte modulo 10 gives the compression level: 0xC5 gives IDAT 5256, filter 0,
    // interlaced, level 7 and a mask.
    const std::uint8_t flags = in.byte();
    const bool indexed = bitsPerPixel(format) <= 8;

    Bitmap image(width, height, format);
    if (indexed) {
        // From 0 to 256 entries; 0 leaves the bitmap without a palette.
        std::vector<PaletteEntry> palette(in.byte() % 257);
        for (PaletteEntry& e : palette) e = PaletteEntry{in.byte(), in.byte(), in.byte(), 0};
        image.setPalette(palette);
    }
    // Only the bytes the pixels occupy are filled: 5 pixels at 4 bits take (20 + 7) / 8 = 3 bytes.
    const std::size_t used = (static_cast<std::size_t>(width) * image.bitsPerPixel() + 7) / 8;
    for (int y = 0; y < height; ++y)
        for (std::size_t i = 0; i < used; ++i) image.scanLine(y)[i] = in.byte();
    Bitmap mask;
    if (flags & 0x80) {
        mask = Bitmap(width, height, PixelFormat::pf8bit);
        mask.setPalette(greyPalette(256));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) mask.scanLine(y)[x] = in.byte();
    }

    TMemoryStream file;
    TGLDPNGWriteStream writer(file);
    writer.SetIDATSize(256 + (flags & 7) * 1000);
    writer.Options.FilterMode = (flags >> 3) & 7;
    writer.Options.Interlaced = (flags >> 6) & 1;
    writer.Options.CompressionLevel = flags % 10;
    writer.Options.Mask = mask.isEmpty() ? nullptr : &mask;
    writer.Encode(image);
    // The stream is rewound so the reader starts at the first byte written.
    file.SetPosition(0);

    TGLDPNGReadStream reader;
    Bitmap decoded, decodedMask;
    // The mask target is set before reading, so a decoded mask, if any, can be checked afterwards.
    reader.SetMaskTarget(&decodedMask);
    reader.ReadGraphic(&decoded, file, 0);

    if (indexed) {
        // A bitmap without a palette is written with one of the writer's choosing; a
        // palette longer than the depth can index is cut to what it can.
        Bitmap expect = image;
        std::vector<PaletteEntry> palette = expect.palette();
        if (palette.empty()) palette = decoded.palette();
        // A 4-bit image given 200 entries is compared with its first 16.
        palette.resize(std::min<std::size_t>(palette.size(), 1u << image.bitsPerPixel()));
        expect.setPalette(palette);
        if (!decoded.samePixels(expect)) __builtin_trap();
        // Indexed images must never come back with a mask, even when one was written.
        if (!decodedMask.isEmpty()) __builtin_trap();
        return 0;
    }
    // Every other format must decode as 24-bit at the same size.
    if (decoded.pixelFormat() != PixelFormat::pf24bit || decoded.width() != width ||
        decoded.height() != height)
        __builtin_trap();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t want[3];
            expected24(image, x, y, want);
            if (std::memcmp(want, decoded.scanLine(y) + 3 * x, 3) != 0) __builtin_trap();
        }
    // A written mask must come back pixel for pixel, and without one no mask may appear.
    if (!mask.isEmpty() && !decodedMask.samePixels(mask)) __builtin_trap();
    if (mask.isEmpty() && !decodedMask.isEmpty()) __builtin_trap();
    return 0;
}
