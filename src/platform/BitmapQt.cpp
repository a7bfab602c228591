/*
 * Maps bitmap pixel formats to QImage formats with the same memory layout, so a QImage can be
 * built over the bitmap's own rows using its stride. Formats with no such match, 4 and 32 bits,
 * are converted to 24 bits on a copy first. bitmapFromQImage goes the other way, always through
 * Format_BGR888, copying row by row into a new bitmap.
 */
#include "platform/BitmapQt.h"

#include <cstring>
#include <stdexcept>

#include "imaging/Errors.h"

namespace olmo {

namespace {

QImage::Format viewFormat(PixelFormat format) {
    switch (format) {
        case PixelFormat::pf24bit:
            return QImage::Format_BGR888;
        case PixelFormat::pf8bit:
            return QImage::Format_Indexed8;
        case PixelFormat::pf1bit:
            return QImage::Format_Mono;
        case PixelFormat::pf15bit:
            return QImage::Format_RGB555;
        case PixelFormat::pf16bit:
            return QImage::Format_RGB16;
        case PixelFormat::pf4bit:
        case PixelFormat::pf32bit:
            break;
    }
    // Format_Invalid marks a format without a view; hasQImageView tests for it.
    return QImage::Format_Invalid;
}

QList<QRgb> colourTable(const Bitmap& bitmap) {
    // The table always covers the full index range, 2 or 256 entries: palette entries past it are
    // ignored and missing ones stay black, so a 16-entry palette on an 8-bit bitmap gives 16
    // colours and 240 blacks.
    const int entries = bitmap.pixelFormat() == PixelFormat::pf1bit ? 2 : 256;
    QList<QRgb> table(entries, qRgb(0, 0, 0));
    const auto& palette = bitmap.palette();
    for (int i = 0; i < entries && i < static_cast<int>(palette.size()); ++i) {
        const PaletteEntry& e = palette[static_cast<std::size_t>(i)];
        table[i] = qRgb(e.red, e.green, e.blue);
    }
    return table;
}

bool isIndexed(PixelFormat format) {
    return format == PixelFormat::pf1bit || format == PixelFormat::pf8bit;
}

}  // namespace

bool hasQImageView(PixelFormat format) {
    return viewFormat(format) != QImage::Format_Invalid;
}

QImage qimageView(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) return QImage();
    if (!hasQImageView(bitmap.pixelFormat())) {
        Bitmap copy(bitmap);
        copy.convertTo24();
        return toQImage(copy);
    }
    // Passing the bitmap's stride lets QImage step over any row padding instead of reading it as
    // pixels.
    QImage image(bitmap.bits(), bitmap.width(), bitmap.height(),
                 static_cast<qsizetype>(bitmap.stride()), viewFormat(bitmap.pixelFormat()));
    if (isIndexed(bitmap.pixelFormat())) image.setColorTable(colourTable(bitmap));
    return image;
}

QImage qimageWritableView(Bitmap& bitmap) {
    if (bitmap.isEmpty()) return QImage();
    if (!hasQImageView(bitmap.pixelFormat()))
        throw std::invalid_argument("no QImage view for this pixel format");
    QImage image(bitmap.bits(), bitmap.width(), bitmap.height(),
                 static_cast<qsizetype>(bitmap.stride()), viewFormat(bitmap.pixelFormat()));
    if (isIndexed(bitmap.pixelFormat())) image.setColorTable(colourTable(bitmap));
    return image;
}

QImage toQImage(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) return QImage();
    if (!hasQImageView(bitmap.pixelFormat())) {
        // Converting a copy leaves the caller's bitmap in its own format.
        Bitmap copy(bitmap);
        copy.convertTo24();
        return toQImage(copy);
    }
    // copy() of a view gives an image with its own pixels.
    return qimageView(bitmap).copy();
}

Bitmap bitmapFromQImage(const QImage& image) {
    if (image.isNull()) return Bitmap();
    // An image already in BGR888 is used without conversion; any other format is converted, which
    // also drops alpha.
    const QImage source = image.format() == QImage::Format_BGR888
                              ? image
                              : image.convertToFormat(QImage::Format_BGR888);
    if (source.isNull()) throw InvalidImageError("the image could not be converted to 24 bits");
    Bitmap bitmap = Bitmap::uninitialized(source.width(), source.height());
    // Only width times 3 bytes of each row are pixels; the rest of the stride is zeroed, because
    // uninitialized leaves it unset. With a width of 5 and a stride of 16, for example, 15 bytes
    // are copied and 1 is zeroed.
    const std::size_t rowBytes = static_cast<std::size_t>(source.width()) * 3;
    for (int y = 0; y < source.height(); ++y) {
        std::uint8_t* row = bitmap.scanLine(y);
        std::memcpy(row, source.constScanLine(y), rowBytes);
        std::memset(row + rowBytes, 0, bitmap.stride() - rowBytes);
    }
    return bitmap;
}

}  // namespace olmo
