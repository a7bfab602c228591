/*
 * Owns and converts raster pixels: allocate validates the size and sets every field, and each
 * constructor, copy and reset goes through it, so width, height, format and stride always agree
 * with the buffer. setPixelFormat widens any format to 24 bits through rowTo24 and packs 24 bits
 * into the other direct formats through rowFrom24. Observers registered with addObserver are
 * called only when changed() is called. samePixels compares pictures while ignoring row padding,
 * and greyPalette builds evenly spaced grey ramps.
 */
#include "imaging/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "imaging/Errors.h"

namespace olmo {

// 15-bit pixels take a whole 16-bit word, so both word formats give 16 here.
int bitsPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::pf1bit:
            return 1;
        case PixelFormat::pf4bit:
            return 4;
        case PixelFormat::pf8bit:
            return 8;
        case PixelFormat::pf15bit:
            return 16;
        case PixelFormat::pf16bit:
            return 16;
        case PixelFormat::pf24bit:
            return 24;
        case PixelFormat::pf32bit:
            return 32;
    }
    // Reached only for a value outside the listed enumerators.
    return 24;
}

static bool isIndexed(PixelFormat format) {
    return format == PixelFormat::pf1bit || format == PixelFormat::pf4bit ||
           format == PixelFormat::pf8bit;
}

// Rounds the row's bit count up to whole 32-bit words. For example, width 5 at 24 bits is 120
// bits, so (120 + 31) / 32 = 4 words, which is 16 bytes.
std::size_t Bitmap::strideFor(int width, PixelFormat format) {
    const std::size_t bits = static_cast<std::size_t>(width) * olmo::bitsPerPixel(format);
    return ((bits + 31) / 32) * 4;
}

Bitmap::Bitmap(int width, int height, PixelFormat format)
    : Bitmap(width, height, format, Uninit{}) {
    if (m_bits) std::memset(m_bits.get(), 0, sizeInBytes());
}

Bitmap::Bitmap(int width, int height, PixelFormat format, Uninit) {
    allocate(width, height, format);
}

Bitmap Bitmap::uninitialized(int width, int height, PixelFormat format) {
    return Bitmap(width, height, format, Uninit{});
}

// A zero width or height is allowed and leaves no buffer. A negative size or more than kMaxPixels
// throws before any field changes. The 64-bit product keeps the check from overflowing.
void Bitmap::allocate(int width, int height, PixelFormat format) {
    if (width < 0 || height < 0 ||
        static_cast<std::int64_t>(width) * static_cast<std::int64_t>(height) > kMaxPixels) {
        throw InvalidImageError("picture too large: " + std::to_string(width) + " x " +
                                std::to_string(height) + " pixels");
    }
    m_width = width;
    m_height = height;
    m_format = format;
    m_stride = strideFor(width, format);
    const std::size_t bytes = sizeInBytes();
    m_bits = bytes ? allocatePixelMemory(bytes, kPictureHugePagesFrom) : nullptr;
    // A zero-byte picture legitimately has a null buffer, so only a failed non-empty allocation
    // throws.
    if (bytes && !m_bits) throw std::bad_alloc();
    // An indexed format keeps whatever palette the object already had, which is how reset keeps
    // it.
    if (!isIndexed(format)) m_palette.clear();
}

// Pixels and palette are copied, but observers are not, and the copy numbers its own observer ids
// from 1.
Bitmap::Bitmap(const Bitmap& other) {
    copyPixelsFrom(other);
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this != &other) copyPixelsFrom(other);
    return *this;
}

// Observers and the id counter stay with each object. The source keeps its format but is left with
// zero size and no buffer.
Bitmap::Bitmap(Bitmap&& other) noexcept
    : m_width(std::exchange(other.m_width, 0)),
      m_height(std::exchange(other.m_height, 0)),
      m_format(other.m_format),
      m_stride(std::exchange(other.m_stride, 0)),
      m_bits(std::move(other.m_bits)),
      m_palette(std::move(other.m_palette)) {}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
    if (this != &other) {
        m_width = std::exchange(other.m_width, 0);
        m_height = std::exchange(other.m_height, 0);
        m_format = other.m_format;
        m_stride = std::exchange(other.m_stride, 0);
        m_bits = std::move(other.m_bits);
        m_palette = std::move(other.m_palette);
        other.m_palette.clear();
    }
    return *this;
}

// Allocates first, so a size or memory failure leaves the palette unchanged. When both pictures
// are empty, no bytes are copied.
void Bitmap::copyPixelsFrom(const Bitmap& other) {
    allocate(other.m_width, other.m_height, other.m_format);
    if (m_bits) std::memcpy(m_bits.get(), other.m_bits.get(), sizeInBytes());
    m_palette = other.m_palette;
}

// Any entries past 256 are dropped.
void Bitmap::setPalette(std::vector<PaletteEntry> palette) {
    if (palette.size() > 256) palette.resize(256);
    m_palette = std::move(palette);
}

void Bitmap::reset(int width, int height, PixelFormat format) {
    allocate(width, height, format);
    if (m_bits) std::memset(m_bits.get(), 0, sizeInBytes());
}

namespace {

// An index past the palette's end reads as black rather than outside the vector.
PaletteEntry paletteAt(const std::vector<PaletteEntry>& palette, unsigned index) {
    return index < palette.size() ? palette[index] : PaletteEntry{};
}

void putBgr(std::uint8_t* d, PaletteEntry e) {
    d[0] = e.blue;
    d[1] = e.green;
    d[2] = e.red;
}

// Expands one row of any format to 24-bit BGR.
void rowTo24(const Bitmap& src, int y, std::uint8_t* out) {
    const std::uint8_t* s = src.scanLine(y);
    const int w = src.width();
    const auto& pal = src.palette();
    switch (src.pixelFormat()) {
        case PixelFormat::pf1bit:
            for (int x = 0; x < w; ++x)
                putBgr(out + 3 * x, paletteAt(pal, (s[x >> 3] >> (7 - (x & 7))) & 1));
            break;
        case PixelFormat::pf4bit:
            for (int x = 0; x < w; ++x)
                putBgr(out + 3 * x,
                       paletteAt(pal, (x & 1) ? (s[x >> 1] & 0x0F) : (s[x >> 1] >> 4)));
            break;
        case PixelFormat::pf8bit:
            for (int x = 0; x < w; ++x) putBgr(out + 3 * x, paletteAt(pal, s[x]));
            break;
        case PixelFormat::pf15bit:
            for (int x = 0; x < w; ++x) {
                const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                const unsigned r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                // Shifting left and refilling the low bits from the top ones maps 0 to 0 and 31 to
                // 255.
                out[3 * x] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
                out[3 * x + 1] = static_cast<std::uint8_t>((g << 3) | (g >> 2));
                out[3 * x + 2] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
            }
            break;
        case PixelFormat::pf16bit:
            for (int x = 0; x < w; ++x) {
                const unsigned v = s[2 * x] | (s[2 * x + 1] << 8);
                const unsigned r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                out[3 * x] = static_cast<std::uint8_t>((b << 3) | (b >> 2));
                // Green has 6 bits here, so 63 becomes (63 << 2) | (63 >> 4) = 255.
                out[3 * x + 1] = static_cast<std::uint8_t>((g << 2) | (g >> 4));
                out[3 * x + 2] = static_cast<std::uint8_t>((r << 3) | (r >> 2));
            }
            break;
        case PixelFormat::pf24bit:
            std::memcpy(out, s, static_cast<std::size_t>(w) * 3);
            break;
        case PixelFormat::pf32bit:
            for (int x = 0; x < w; ++x) {
                out[3 * x] = s[4 * x];
                out[3 * x + 1] = s[4 * x + 1];
                out[3 * x + 2] = s[4 * x + 2];
            }
            break;
    }
}

// Packs one 24-bit row into a direct-colour format.
void rowFrom24(const std::uint8_t* s, int w, PixelFormat format, std::uint8_t* out) {
    // Keeps only the top bits of each channel. The fourth byte of a 32-bit pixel is written as
    // zero. Any other format writes nothing.
    for (int x = 0; x < w; ++x) {
        const unsigned b = s[3 * x], g = s[3 * x + 1], r = s[3 * x + 2];
        switch (format) {
            case PixelFormat::pf15bit: {
                const unsigned v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
                out[2 * x] = static_cast<std::uint8_t>(v);
                out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case PixelFormat::pf16bit: {
                const unsigned v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
                out[2 * x] = static_cast<std::uint8_t>(v);
                out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                break;
            }
            case PixelFormat::pf32bit:
                out[4 * x] = static_cast<std::uint8_t>(b);
                out[4 * x + 1] = static_cast<std::uint8_t>(g);
                out[4 * x + 2] = static_cast<std::uint8_t>(r);
                out[4 * x + 3] = 0;
                break;
            default:
                break;
        }
    }
}

}  // namespace

void Bitmap::setPixelFormat(PixelFormat format) {
    if (format == m_format) return;
    if (format == PixelFormat::pf24bit) {
        // The buffer is uninitialised, so each row's padding after 3 × width bytes is zeroed
        // explicitly. This keeps whole-buffer copies and comparisons deterministic.
        Bitmap out = Bitmap::uninitialized(m_width, m_height, PixelFormat::pf24bit);
        for (int y = 0; y < m_height; ++y) {
            rowTo24(*this, y, out.scanLine(y));
            std::memset(out.scanLine(y) + 3 * static_cast<std::size_t>(m_width), 0,
                        out.m_stride - 3 * static_cast<std::size_t>(m_width));
        }
        m_stride = out.m_stride;
        m_bits = std::move(out.m_bits);
        m_format = format;
        m_palette.clear();
        return;
    }
    // Thrown before anything changes, so the bitmap keeps its pixels and format.
    if (isIndexed(format)) {
        throw ImageContractError("conversion to an indexed format needs a colour reduction");
    }
    // Going through 24 bits also clears any palette, and it changes m_format, which is why the
    // later loop reads 24-bit rows.
    if (m_format != PixelFormat::pf24bit) convertTo24();
    // This constructor zeroes the buffer, so the padding rowFrom24 leaves untouched is zero.
    Bitmap out(m_width, m_height, format);
    for (int y = 0; y < m_height; ++y) rowFrom24(scanLine(y), m_width, format, out.scanLine(y));
    m_stride = out.m_stride;
    m_bits = std::move(out.m_bits);
    m_format = format;
}

Bitmap::ObserverId Bitmap::addObserver(std::function<void()> observer) {
    // Ids start at 1 and only increase, so a removed observer's id is never handed out again by
    // this object.
    const ObserverId id = m_nextObserverId++;
    m_observers.push_back({id, std::move(observer)});
    return id;
}

// An unknown id removes nothing.
void Bitmap::removeObserver(ObserverId id) {
    std::erase_if(m_observers, [id](const Observer& o) { return o.id == id; });
}

void Bitmap::changed() const {
    // A copy, so an observer may remove itself while being told.
    const auto observers = m_observers;
    // An observer added during notification is not called until the next changed().
    for (const auto& o : observers) o.callback();
}

bool Bitmap::samePixels(const Bitmap& other) const {
    if (m_width != other.m_width || m_height != other.m_height || m_format != other.m_format ||
        m_palette != other.m_palette)
        return false;
    const std::size_t rowBits = static_cast<std::size_t>(m_width) * bitsPerPixel();
    const std::size_t fullBytes = rowBits / 8;
    // The leftover bits of a partly used last byte are compared under a mask that keeps the high
    // bits, where the first pixels live. For example, 3 pixels at 1 bit give fullBytes 0 and mask
    // 0xE0.
    const unsigned restBits = rowBits % 8;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* a = scanLine(y);
        const std::uint8_t* b = other.scanLine(y);
        if (std::memcmp(a, b, fullBytes) != 0) return false;
        if (restBits) {
            const std::uint8_t mask = static_cast<std::uint8_t>(0xFF << (8 - restBits));
            if ((a[fullBytes] & mask) != (b[fullBytes] & mask)) return false;
        }
    }
    return true;
}

std::vector<PaletteEntry> greyPalette(int entries) {
    // Out-of-range counts are clamped. A single entry is black, so the division by entries - 1
    // never sees zero. For example, 4 entries give 0, 85, 170, 255.
    entries = std::clamp(entries, 1, 256);
    std::vector<PaletteEntry> pal(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint8_t>(entries == 1 ? 0 : i * 255 / (entries - 1));
        pal[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
    return pal;
}

}  // namespace olmo
