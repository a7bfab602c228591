// libFuzzer target: any bytes through the JPEG layer. The header read gives a size within
// the limits; every scale decodes to the size the header promises (rounded up), and the
// 236-colour decode gives at most 236 colours with every pixel inside its palette.

#include <cstdint>
#include <span>

#include "codecs/JpegImage.h"
#include "fuzz_support.h"

using namespace olmo;

namespace {

constexpr JpegImage::Scale kScales[] = {JpegImage::Scale::Full, JpegImage::Scale::Half,
                                        JpegImage::Scale::Quarter, JpegImage::Scale::Eighth};

void checkDecode(const JpegImage& image) {
    Bitmap bitmap;
    try {
        bitmap = image.decode();
    } catch (const InvalidImageError&) {
        return;
    }
    if (bitmap.width() != image.width() || bitmap.height() != image.height())
        fuzz::fail("decoded size differs from the scaled header size");
    const PixelFormat expected = image.isGrayscale() ? PixelFormat::pf8bit : PixelFormat::pf24bit;
    if (bitmap.pixelFormat() != expected) fuzz::fail("unexpected pixel format");
}

void checkQuantized(const JpegImage& image) {
    Bitmap bitmap;
    try {
        bitmap = image.decodeQuantized236();
    } catch (const InvalidImageError&) {
        return;
    }
    if (bitmap.width() != image.width() || bitmap.height() != image.height())
        fuzz::fail("quantised size differs from the scaled header size");
    const std::size_t colours = bitmap.palette().size();
    if (bitmap.pixelFormat() != PixelFormat::pf8bit || colours == 0 ||
        colours > JpegImage::kQuantizedColors)
        fuzz::fail("quantised picture is not 8 bits with 1 ... 236 colours");
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.scanLine(y)[x] >= colours) fuzz::fail("pixel outside the palette");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JpegImage image;
    try {
        image.loadFromBytes(std::span<const std::uint8_t>(data, size));
    } catch (const InvalidImageError&) {
        if (!image.isEmpty()) fuzz::fail("a refused header leaves data behind");
        return 0;
    }
    const std::int64_t pixels = std::int64_t{image.fullWidth()} * image.fullHeight();
    if (image.fullWidth() <= 0 || image.fullHeight() <= 0 || pixels > Bitmap::kMaxPixels)
        fuzz::fail("header size outside the limits");
    if (pixels > fuzz::kDecodePixels) return 0;

    for (const JpegImage::Scale scale : kScales) {
        image.setScale(scale);
        checkDecode(image);
    }
    // The two-pass quantiser is the slow path: one scale per input, chosen by its length.
    image.setScale(kScales[size % 4]);
    checkQuantized(image);
    return 0;
}
