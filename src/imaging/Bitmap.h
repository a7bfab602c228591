#pragma once
// The raster picture every image operation works on.
//
// Rows are stored top to bottom, each padded to a multiple of 4 bytes. 24-bit pixels are
// blue, green, red; 32-bit pixels blue, green, red, x; 16-bit pixels are 5-6-5 and 15-bit
// pixels x-5-5-5 (both little-endian words); 1, 4 and 8 bits index the palette, the first
// pixel in the most significant bits of a byte. Copying a Bitmap copies its pixels; moving
// is cheap. Observers are tied to the object they registered with: they are neither copied
// nor moved.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/PixelMemory.h"

namespace olmo {

enum class PixelFormat : std::uint8_t {
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit
};

int bitsPerPixel(PixelFormat format);

struct PaletteEntry {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t reserved = 0;
    friend bool operator==(const PaletteEntry&, const PaletteEntry&) = default;
};

class Bitmap {
public:
    // Largest picture we allocate: 2^28 pixels (16384 x 16384), about 805 MB at 24 bits.
    static constexpr std::int64_t kMaxPixels = std::int64_t{1} << 28;

    Bitmap() = default;
    // A bitmap of the given size with every byte zero. Throws InvalidImageError for a
    // negative size or one above kMaxPixels.
    Bitmap(int width, int height, PixelFormat format = PixelFormat::pf24bit);
    // The same, but the pixel bytes are left uninitialised (for code that writes every row).
    static Bitmap uninitialized(int width, int height, PixelFormat format = PixelFormat::pf24bit);

    Bitmap(const Bitmap& other);
    Bitmap& operator=(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap() = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool isEmpty() const { return m_width == 0 || m_height == 0; }
    PixelFormat pixelFormat() const { return m_format; }
    int bitsPerPixel() const { return olmo::bitsPerPixel(m_format); }
    // Bytes from one row to the next: width * bits rounded up to a multiple of 4 bytes.
    std::size_t stride() const { return m_stride; }
    std::size_t sizeInBytes() const { return m_stride * static_cast<std::size_t>(m_height); }
    static std::size_t strideFor(int width, PixelFormat format);

    // Row access by pointer; row 0 is the top row. Writing through it does not notify.
    std::uint8_t* scanLine(int y) { return m_bits.get() + m_stride * static_cast<std::size_t>(y); }
    const std::uint8_t* scanLine(int y) const {
        return m_bits.get() + m_stride * static_cast<std::size_t>(y);
    }
    std::uint8_t* bits() { return m_bits.get(); }
    const std::uint8_t* bits() const { return m_bits.get(); }

    // The palette of an indexed bitmap (at most 256 entries); empty for the other formats.
    const std::vector<PaletteEntry>& palette() const { return m_palette; }
    void setPalette(std::vector<PaletteEntry> palette);

    // Reallocates to a new size and format; pixels are zero, the palette is kept for indexed
    // formats.
    void reset(int width, int height, PixelFormat format);
    // Converts the pixels to the given format. To 24 bits every format converts (indexed
    // formats through the palette); the other direct-colour formats are reached through 24
    // bits. An indexed target needs a colour reduction: that throws ImageContractError.
    void setPixelFormat(PixelFormat format);
    // Shorthand for setPixelFormat(pf24bit), which the image operations require.
    void convertTo24() { setPixelFormat(PixelFormat::pf24bit); }

    // Change notification: observers are called, in order of registration, by changed().
    using ObserverId = std::uint64_t;
    ObserverId addObserver(std::function<void()> observer);
    void removeObserver(ObserverId id);
    // Tells the observers that an operation has finished changing the pixels.
    void changed() const;

    // Pixel equality (size, format, palette and every pixel byte; row padding ignored).
    bool samePixels(const Bitmap& other) const;

private:
    struct Uninit {};
    Bitmap(int width, int height, PixelFormat format, Uninit);
    void allocate(int width, int height, PixelFormat format);
    void copyPixelsFrom(const Bitmap& other);

    int m_width = 0;
    int m_height = 0;
    PixelFormat m_format = PixelFormat::pf24bit;
    std::size_t m_stride = 0;
    PixelMemory m_bits;
    std::vector<PaletteEntry> m_palette;

    struct Observer {
        ObserverId id;
        std::function<void()> callback;
    };
    std::vector<Observer> m_observers;
    ObserverId m_nextObserverId = 1;
};

// A grey ramp palette of n entries (0 .. 255 in even steps), as a grey picture uses.
std::vector<PaletteEntry> greyPalette(int entries = 256);

}  // namespace olmo
