/*
 * Tests the bridge between Bitmap and QImage. qimageView wraps a bitmap's pixels in a QImage
 * without copying where the format allows it, and toQImage copies them. qimageWritableView lets Qt
 * paint straight into the bitmap, and bitmapFromQImage copies a QImage back into a 24-bit bitmap.
 * Colours are checked against the bitmap's own convertTo24 result, read through pixel24, so every
 * pixel format is judged by one reference. Random pixels and palettes come from a fixed seed, so a
 * failure repeats on every run.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <random>

#include "imaging/Bitmap.h"
#include "platform/BitmapQt.h"

namespace olmo {
namespace {

// A bitmap of the format with pseudo-random pixel bytes and a palette for indexed formats.
Bitmap randomBitmap(int width, int height, PixelFormat format) {
    Bitmap b(width, height, format);
    // The fixed seed 42 makes every run fill the same bytes, so a failing pixel is the same each
    // time.
    std::mt19937 rng(42);
    for (int y = 0; y < height; ++y) {
        // Every byte of the stride gets a random value, padding included, so nothing can rely on
        // zeroed padding.
        for (std::size_t i = 0; i < b.stride(); ++i) b.scanLine(y)[i] = rng() & 0xFF;
    }
    if (format == PixelFormat::pf1bit || format == PixelFormat::pf4bit ||
        format == PixelFormat::pf8bit) {
        // One entry per possible index: 2, 16 or 256 entries for 1, 4 and 8 bits, so every random
        // index has a colour.
        std::vector<PaletteEntry> palette(std::size_t{1} << bitsPerPixel(format));
        for (auto& e : palette)
            e = {std::uint8_t(rng()), std::uint8_t(rng()), std::uint8_t(rng()), 0};
        b.setPalette(palette);
    }
    return b;
}

// Reads pixel x of row y of a 24-bit bitmap, stored blue, green, red, as a QRgb comparable with
// QImage::pixel.
QRgb pixel24(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.scanLine(y) + 3 * x;
    return qRgb(p[2], p[1], p[0]);
}

TEST(BitmapQt, ViewShowsTheSameColoursAsTheBitmapsOwnConversion) {
    const PixelFormat formats[] = {PixelFormat::pf1bit,  PixelFormat::pf4bit,  PixelFormat::pf8bit,
                                   PixelFormat::pf15bit, PixelFormat::pf16bit, PixelFormat::pf24bit,
                                   PixelFormat::pf32bit};
    for (const PixelFormat format : formats) {
        SCOPED_TRACE(bitsPerPixel(format));
        // Width 5 leaves row padding in every format.
        const Bitmap bitmap = randomBitmap(5, 3, format);
        // The reference colours come from a copy of the bitmap converted to 24 bits by the bitmap
        // itself.
        Bitmap expected(bitmap);
        expected.convertTo24();
        const QImage view = qimageView(bitmap);
        ASSERT_EQ(view.size(), QSize(5, 3));
        // Only formats that hasQImageView accepts must share the bitmap's memory and stride; the
        // others are still compared colour by colour.
        if (hasQImageView(format)) {
            EXPECT_EQ(view.constBits(), bitmap.bits()) << "not a zero-copy view";
            EXPECT_EQ(view.bytesPerLine(), static_cast<qsizetype>(bitmap.stride()));
        }
        const QImage copy = toQImage(bitmap);
        // toQImage must copy even for formats that could be viewed in place.
        EXPECT_NE(copy.constBits(), bitmap.bits());
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(view.pixel(x, y), pixel24(expected, x, y)) << x << "," << y;
                EXPECT_EQ(copy.pixel(x, y), pixel24(expected, x, y)) << x << "," << y;
            }
        }
    }
}

TEST(BitmapQt, IndexedViewWithShortPaletteReadsBlackBeyondIt) {
    Bitmap b(2, 1, PixelFormat::pf8bit);
    // Entry 1 is stored {40, 50, 60}; the expected qRgb(60, 50, 40) shows palette entries are read
    // as blue, green, red.
    b.setPalette({{10, 20, 30, 0}, {40, 50, 60, 0}});
    b.scanLine(0)[0] = 1;
    // Index 200 lies far past the two-entry palette; both the view and its RGB32 conversion must
    // show black for it.
    b.scanLine(0)[1] = 200;
    const QImage view = qimageView(b);
    EXPECT_EQ(view.pixel(0, 0), qRgb(60, 50, 40));
    EXPECT_EQ(view.pixel(1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(view.convertToFormat(QImage::Format_RGB32).pixel(1, 0), qRgb(0, 0, 0));
}

TEST(BitmapQt, WritableViewWritesTheBitmapAndReadOnlyViewNever) {
    Bitmap b(3, 2);
    {
        // The painter lives in this block, so its drawing is finished before the bitmap is read.
        QImage view = qimageWritableView(b);
        QPainter painter(&view);
        painter.fillRect(QRect(1, 1, 1, 1), QColor(1, 2, 3));
    }
    EXPECT_EQ(pixel24(b, 1, 1), qRgb(1, 2, 3));
    EXPECT_EQ(pixel24(b, 0, 0), qRgb(0, 0, 0));

    // A read-only view shares the bitmap's bytes, but a write through it must land in a private
    // copy of the QImage.
    QImage readOnly = qimageView(b);
    readOnly.setPixel(0, 0, qRgb(9, 9, 9));  // detaches
    EXPECT_EQ(pixel24(b, 0, 0), qRgb(0, 0, 0));

    Bitmap b4(2, 2, PixelFormat::pf4bit);
    // A 4-bit bitmap has no writable view, and asking for one throws std::invalid_argument.
    EXPECT_THROW(qimageWritableView(b4), std::invalid_argument);
    // An empty bitmap gives a null QImage rather than a zero-sized one.
    EXPECT_TRUE(qimageView(Bitmap()).isNull());
}

TEST(BitmapQt, CopyFromQImageIs24BitBgrWithZeroPadding) {
    QImage image(5, 2, QImage::Format_ARGB32);
    image.fill(qRgba(10, 20, 30, 0));  // alpha dropped, colour kept
    image.setPixel(4, 1, qRgba(200, 100, 50, 255));
    const Bitmap b = bitmapFromQImage(image);
    ASSERT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
    ASSERT_EQ(b.width(), 5);
    EXPECT_EQ(pixel24(b, 0, 0), qRgb(10, 20, 30));
    // Pixel 4 of row 1 starts at byte 4 * 3 = 12, with blue, green, red following.
    const std::uint8_t* p = b.scanLine(1) + 12;
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[1], 100);
    EXPECT_EQ(p[2], 200);
    // A 5-pixel row holds 15 bytes of data; each byte from 15 up to the stride must be zero.
    for (std::size_t i = 15; i < b.stride(); ++i) EXPECT_EQ(b.scanLine(0)[i], 0) << i;
    // Round trip through a view.
    EXPECT_TRUE(bitmapFromQImage(qimageView(b)).samePixels(b));
    EXPECT_TRUE(bitmapFromQImage(QImage()).isEmpty());
}

}  // namespace
}  // namespace olmo
