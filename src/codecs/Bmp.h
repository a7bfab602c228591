#pragma once
// BMP (Windows and OS/2 device-independent bitmap) reading and writing.
//
// Reading accepts the BITMAPCOREHEADER (OS/2 1.x), BITMAPINFOHEADER and its V2 ... V5
// extensions: 1, 4 and 8 bits with a palette, uncompressed or RLE8 / RLE4, and 16, 24 and
// 32 bits direct colour (uncompressed or with bit-field masks), bottom-up or top-down.
// Indexed files decode to an indexed Bitmap of the same depth with the file's palette;
// direct-colour files decode to 24 bits (an alpha channel is dropped). Every size is checked
// against the data and Bitmap::kMaxPixels before anything is allocated; bytes that are not a
// BMP we can decode throw InvalidImageError.
//
// Writing produces a BITMAPINFOHEADER file of the Bitmap's own pixel format: 1, 4 or 8 bits
// with its palette, 15-bit (16 bpp 5-5-5), 16-bit 5-6-5 (bit fields), 24 or 32 bits.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "codecs/Picture.h"
#include "imaging/Bitmap.h"

namespace olmo {

// True when the bytes start like a BMP file ("BM").
bool looksLikeBmp(std::span<const std::uint8_t> bytes);

// Decodes a whole BMP file held in memory. Throws InvalidImageError.
Bitmap decodeBmp(std::span<const std::uint8_t> bytes);
// Reads and decodes a BMP file. Throws ImageIoError when the file cannot be read,
// InvalidImageError when its contents are not a BMP we can decode.
Bitmap loadBmpFile(const std::string& path);

// Encodes a bitmap as a BMP file image. Throws InvalidImageError for an empty bitmap.
std::vector<std::uint8_t> encodeBmp(const Bitmap& bitmap);
// Writes a bitmap as a BMP file, replacing the file only once the new one is complete.
// Throws ImageIoError when the file cannot be written.
void saveBmpFile(const Bitmap& bitmap, const std::string& path);

// A decoded BMP picture.
class BmpGraphic : public Graphic {
public:
    explicit BmpGraphic(Bitmap bitmap) : m_bitmap(std::move(bitmap)) {}
    int width() const override { return m_bitmap.width(); }
    int height() const override { return m_bitmap.height(); }
    Bitmap toBitmap() const override { return m_bitmap; }
    void draw(Bitmap& target, const Rect& dest) const override;
    const Bitmap& bitmap() const { return m_bitmap; }

private:
    Bitmap m_bitmap;
};

// The registry loader for BMP files.
std::unique_ptr<Graphic> loadBmpGraphic(std::span<const std::uint8_t> bytes);

}  // namespace olmo
