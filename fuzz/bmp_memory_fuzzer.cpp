// libFuzzer target: any bytes through the BMP reader from memory, as the catalogue and the
// picture loader use it. A decoded picture must expand through its palette (which may be
// shorter than the depth allows), and writing it and reading it back must give the same
// pixels.

#include <cstdint>
#include <span>

#include "codecs/Bmp.h"
#include "fuzz_support.h"

using namespace olmo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Run-length data can fill a picture of any size from a few bytes.
    if (fuzz::claimedPixels(bytes) > fuzz::kDecodePixels) return 0;
    Bitmap bitmap;
    try {
        bitmap = decodeBmp(bytes);
    } catch (const InvalidImageError&) {
        return 0;
    }
    if (bitmap.isEmpty()) fuzz::fail("a decoded BMP is empty");
    if (bitmap.bitsPerPixel() <= 8 &&
        (bitmap.palette().empty() || bitmap.palette().size() > (1u << bitmap.bitsPerPixel())))
        fuzz::fail("palette size does not fit the depth");

    const Bitmap again = decodeBmp(encodeBmp(bitmap));
    if (!again.samePixels(bitmap)) fuzz::fail("written and read back, the pixels differ");

    Bitmap rgb = bitmap;
    rgb.convertTo24();
    return 0;
}
