#pragma once
// A JPEG picture over libjpeg(-turbo): the compressed data, its header facts, decoding at a
// reduced scale, the 236-colour decode and encoding.
//
// Loading reads the header only (the full size, colour space, progressive or not); decoding
// happens on request at the chosen scale with the accurate integer IDCT and block
// smoothing. Colour pictures decode to 24-bit BGR, greyscale ones to 8 bits with a 256-entry
// grey palette; CMYK and YCCK pictures (Adobe files store them inverted) are converted to
// RGB. Damaged data that libjpeg can still decode only gives warnings (the damaged part comes
// out grey); warningCount() tells a clean decode from one with warnings. Fatal errors throw
// InvalidImageError with libjpeg's message, failed file reads and writes ImageIoError.
//
// The work a file can cause is bounded: pictures above Bitmap::kMaxPixels at full size are
// refused right after the header, before anything is allocated; libjpeg's own buffers
// (whole-image coefficient and quantiser buffers) may take at most kMaxLibraryMemory; a file
// with more than kMaxScans scans is refused. The memory bound caps progressive pictures at
// about 89 megapixels with 4:2:0 chroma (3 bytes of coefficients a pixel) or 44 with 4:4:4,
// and the 236-colour decode at about 89 megapixels of output; baseline pictures decode row by
// row and only the pixel limit applies to them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/Picture.h"
#include "imaging/Bitmap.h"

namespace olmo {

namespace detail {
// An allocator whose resize leaves new bytes uninitialised: a file is read straight into
// its buffer without first being zeroed.
template <typename T>
struct UninitAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <typename U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <typename U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
}  // namespace detail

class JpegImage : public Graphic {
public:
    // Decoding scale: the picture's size divided by 1, 2, 4 or 8, rounded up.
    enum class Scale : std::uint8_t { Full, Half, Quarter, Eighth };
    // The scale that divides by denominator (8, 4 or 2); any other value is Full.
    static constexpr Scale scaleFor(int denominator) {
        return denominator == 8   ? Scale::Eighth
               : denominator == 4 ? Scale::Quarter
               : denominator == 2 ? Scale::Half
                                  : Scale::Full;
    }
    // How the data is coded, as the header says.
    enum class ColorSpace : std::uint8_t { Grayscale, YCbCr, Rgb, Cmyk, Ycck, Other };

    static constexpr int kDefaultQuality = 90;
    static constexpr std::size_t kMaxLibraryMemory = std::size_t{256} << 20;
    static constexpr int kMaxScans = 1000;
    // Number of colours of decodeQuantized236().
    static constexpr int kQuantizedColors = 236;

    JpegImage() = default;
    // Loads and reads the header; see loadFromBytes.
    explicit JpegImage(std::span<const std::uint8_t> bytes) { loadFromBytes(bytes); }

    // Takes a copy of the bytes and reads the header. Throws
    // InvalidImageError when they are not a JPEG header libjpeg accepts or the picture is
    // larger than Bitmap::kMaxPixels; the object is then empty.
    void loadFromBytes(std::span<const std::uint8_t> bytes);
    // Reads the file with one read; ImageIoError when it cannot be read.
    void loadFromFile(const std::string& path);

    bool isEmpty() const { return m_data.empty(); }
    // The compressed data (as loaded, or as produced by compress()).
    std::span<const std::uint8_t> data() const { return m_data; }

    int fullWidth() const { return m_fullWidth; }
    int fullHeight() const { return m_fullHeight; }
    ColorSpace colorSpace() const { return m_colorSpace; }
    bool isGrayscale() const { return m_colorSpace == ColorSpace::Grayscale; }
    bool isProgressive() const { return m_progressiveData; }

    Scale scale() const { return m_scale; }
    void setScale(Scale scale);
    static int scaleDenominator(Scale scale) { return 1 << static_cast<int>(scale); }
    // A dimension at a scale: full divided by the scale's denominator, rounded up.
    static int scaledDimension(int full, Scale scale);

    // The size of the decoded picture at the current scale.
    int width() const override { return scaledDimension(m_fullWidth, m_scale); }
    int height() const override { return scaledDimension(m_fullHeight, m_scale); }

    // Decodes at the current scale: 24-bit BGR, or 8-bit grey for a greyscale picture.
    Bitmap decode() const { return decode(m_scale); }
    // The same at another scale, leaving the current one (and a kept decode) alone.
    Bitmap decode(Scale scale) const;
    // Decodes at the current scale into at most 236 colours (libjpeg's two-pass quantiser
    // with Floyd-Steinberg dithering): an 8-bit Bitmap whose palette holds the colours.
    Bitmap decodeQuantized236() const;
    // Warnings of the last decode, and the text of its first one ("" when clean).
    int warningCount() const { return m_warnings; }
    const std::string& firstWarning() const { return m_firstWarning; }

    // The picture at the current scale. A decode kept by decodeAndKeep() is copied, else the
    // data is decoded.
    Bitmap toBitmap() const override;
    void draw(Bitmap& target, const Rect& dest) const override;
    // Decodes at the current scale and keeps the result for toBitmap() and draw(); a loader
    // that must report undecodable data at once uses it.
    const Bitmap& decodeAndKeep();

    // Encoding settings: quality 1 ... 100 (values outside are clamped), progressive output.
    int quality() const { return m_quality; }
    void setQuality(int quality);
    bool progressive() const { return m_progressive; }
    void setProgressive(bool progressive) { m_progressive = progressive; }

    // Encodes the bitmap with the current quality and progressive setting (libjpeg's
    // defaults, baseline quantisation tables, always colour) and makes the result this
    // image's data. Non-24-bit bitmaps are converted to 24 bits first.
    void compress(const Bitmap& bitmap);
    // Writes the data to a file (replacing it only once the new one is complete).
    void saveToFile(const std::string& path) const;

    // One-shot encoding to bytes.
    static std::vector<std::uint8_t> encode(const Bitmap& bitmap, int quality = kDefaultQuality,
                                            bool progressive = false);

    using Bytes = std::vector<std::uint8_t, detail::UninitAllocator<std::uint8_t>>;

private:
    void loadData(Bytes&& bytes);
    void readHeader();
    void clearData();

    Bytes m_data;
    int m_fullWidth = 0;
    int m_fullHeight = 0;
    ColorSpace m_colorSpace = ColorSpace::YCbCr;
    bool m_progressiveData = false;
    bool m_adobeInverted = false;
    Scale m_scale = Scale::Full;
    int m_quality = kDefaultQuality;
    bool m_progressive = false;
    std::optional<Bitmap> m_kept;
    mutable int m_warnings = 0;
    mutable std::string m_firstWarning;
};

// The picture registry's loader for "JPG", "JPEG" and "JPE": reads the header and decodes
// at full size, so undecodable data throws InvalidImageError here.
std::unique_ptr<Graphic> loadJpegGraphic(std::span<const std::uint8_t> bytes);

}  // namespace olmo
