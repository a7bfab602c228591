// libFuzzer target: any bytes through the picture loader, which chooses the decoder by the
// file's extension alone. The bytes go in from memory under every registered extension
// (a PNG named .jpg must fail cleanly too) and from a file named by its real format; every
// picture that loads must draw into a small target.

#include <cstdint>
#include <span>
#include <string>

#include "codecs/Picture.h"
#include "fuzz_support.h"
#include "png/GLDPNG.h"

using namespace olmo;

namespace {

const PictureRegistry& registry() {
    static const PictureRegistry r = [] {
        PictureRegistry formats;
        registerCoreFormats(formats);
        registerPngFormat(formats);
        return formats;
    }();
    return r;
}

void checkPicture(const Picture& picture) {
    if (picture.isEmpty() || picture.width() <= 0 || picture.height() <= 0)
        fuzz::fail("a loaded picture has no size");
    const Bitmap bitmap = picture.toBitmap();
    if (bitmap.width() != picture.width() || bitmap.height() != picture.height())
        fuzz::fail("bitmap size differs from the picture size");
    Bitmap target(17, 11);
    picture.draw(target, {-3, 2, 19, 7});
}

// The extension a file of these bytes would carry.
const char* nameFor(std::span<const std::uint8_t> b) {
    if (b.size() >= 2 && b[0] == 'B' && b[1] == 'M') return "picture.bmp";
    if (b.size() >= 2 && b[0] == 0x89 && b[1] == 'P') return "picture.png";
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xD8) return "picture.JPG";
    return "picture.jpe";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (fuzz::claimedPixels(bytes) > fuzz::kDecodePixels) return 0;
    for (const auto& format : registry().formats()) {
        Picture picture;
        try {
            picture.loadFromMemory(bytes, format.extension, registry());
        } catch (const InvalidImageError&) {
            if (!picture.isEmpty()) fuzz::fail("a failed load leaves a picture");
            continue;
        }
        checkPicture(picture);
    }
    Picture picture;
    try {
        picture.loadFromFile(fuzz::writeScratch(nameFor(bytes), bytes), registry());
    } catch (const InvalidImageError&) {
        return 0;
    }
    checkPicture(picture);
    return 0;
}
