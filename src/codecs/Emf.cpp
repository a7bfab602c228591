#include "codecs/Emf.h"

#include <limits>

#include "imaging/Errors.h"

namespace olmo {

namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrStretchDiBits = 0x51;
constexpr std::uint32_t kEmrEof = 0x0E;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kEmfVersion = 0x00010000;
constexpr std::uint32_t kSrcCopy = 0x00CC0020;
constexpr std::uint32_t kDibRgbColors = 0;

// Header with both extensions (pixel format and micrometres).
constexpr std::uint32_t kHeaderSize = 108;
constexpr std::uint32_t kStretchFixedSize = 80;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kEofSize = 20;

// The reference screen: 1920 x 1080 pixels at 96 dpi.
constexpr std::int32_t kDevicePixelsX = 1920;
constexpr std::int32_t kDevicePixelsY = 1080;
constexpr std::int32_t kDeviceMillimetresX = 508;  // 1920 / 96 inch
constexpr std::int32_t kDeviceMillimetresY = 286;  // 1080 / 96 inch, rounded

class Writer {
public:
    explicit Writer(std::vector<std::uint8_t>& out) : m_out(out) {}
    void u16(std::uint16_t v) {
        m_out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        m_out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        i32(left);
        i32(top);
        i32(right);
        i32(bottom);
    }

private:
    std::vector<std::uint8_t>& m_out;
};

// A length in pixels of the reference screen as hundredths of a millimetre.
std::int32_t hundredthsOfMm(std::int64_t pixels) {
    return static_cast<std::int32_t>((pixels * 2540 + kEmfReferenceDpi / 2) / kEmfReferenceDpi);
}

}  // namespace

std::vector<std::uint8_t> encodeEmf(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) throw InvalidImageError("cannot write an empty picture as EMF");
    const Bitmap* source = &bitmap;
    Bitmap converted;
    if (bitmap.pixelFormat() != PixelFormat::pf24bit) {
        converted = bitmap;
        converted.convertTo24();
        source = &converted;
    }
    const std::int32_t w = source->width();
    const std::int32_t h = source->height();
    const std::uint64_t stride = Bitmap::strideFor(w, PixelFormat::pf24bit);
    const std::uint64_t bitsSize = stride * static_cast<std::uint64_t>(h);
    const std::uint64_t stretchSize = kStretchFixedSize + kInfoHeaderSize + bitsSize;
    const std::uint64_t total = kHeaderSize + stretchSize + kEofSize;
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw InvalidImageError("the picture is too large for an EMF file");

    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(total));
    Writer put(out);

    // EMR_HEADER. Bounds are inclusive device pixels, the frame inclusive 0.01 mm.
    put.u32(kEmrHeader);
    put.u32(kHeaderSize);
    put.rect(0, 0, w - 1, h - 1);
    put.rect(0, 0, hundredthsOfMm(w) - 1, hundredthsOfMm(h) - 1);
    put.u32(kEmfSignature);
    put.u32(kEmfVersion);
    put.u32(static_cast<std::uint32_t>(total));
    put.u32(3);  // records
    put.u16(1);  // handles: only the reserved index 0
    put.u16(0);
    put.u32(0);  // description: none
    put.u32(0);
    put.u32(0);  // palette entries
    put.i32(kDevicePixelsX);
    put.i32(kDevicePixelsY);
    put.i32(kDeviceMillimetresX);
    put.i32(kDeviceMillimetresY);
    put.u32(0);  // no pixel format descriptor
    put.u32(0);
    put.u32(0);  // no OpenGL records
    put.u32(static_cast<std::uint32_t>(kDeviceMillimetresX * 1000));
    put.u32(static_cast<std::uint32_t>(kDeviceMillimetresY * 1000));

    // EMR_STRETCHDIBITS: the whole bitmap at (0, 0) at its own size.
    put.u32(kEmrStretchDiBits);
    put.u32(static_cast<std::uint32_t>(stretchSize));
    put.rect(0, 0, w - 1, h - 1);
    put.i32(0);  // destination x, y
    put.i32(0);
    put.i32(0);  // source x, y
    put.i32(0);
    put.i32(w);  // source size
    put.i32(h);
    put.u32(kStretchFixedSize);  // offset of the BITMAPINFO
    put.u32(kInfoHeaderSize);
    put.u32(kStretchFixedSize + kInfoHeaderSize);  // offset of the bits
    put.u32(static_cast<std::uint32_t>(bitsSize));
    put.u32(kDibRgbColors);
    put.u32(kSrcCopy);
    put.i32(w);  // destination size
    put.i32(h);
    // BITMAPINFOHEADER of a bottom-up 24-bit DIB.
    put.u32(kInfoHeaderSize);
    put.i32(w);
    put.i32(h);
    put.u16(1);   // planes
    put.u16(24);  // bits per pixel
    put.u32(0);   // BI_RGB
    put.u32(static_cast<std::uint32_t>(bitsSize));
    put.i32(3780);  // 96 dpi in pixels per metre
    put.i32(3780);
    put.u32(0);
    put.u32(0);
    // Rows bottom to top, the padding zeroed (a bitmap's own padding bytes may hold anything).
    const std::size_t pixelBytes = static_cast<std::size_t>(w) * 3;
    const std::size_t padding = static_cast<std::size_t>(stride) - pixelBytes;
    for (std::int32_t y = h - 1; y >= 0; --y) {
        const std::uint8_t* row = source->scanLine(y);
        out.insert(out.end(), row, row + pixelBytes);
        out.insert(out.end(), padding, std::uint8_t{0});
    }

    // EMR_EOF without a palette.
    put.u32(kEmrEof);
    put.u32(kEofSize);
    put.u32(0);   // palette entries
    put.u32(16);  // offset of the (empty) palette
    put.u32(kEofSize);
    return out;
}

}  // namespace olmo
