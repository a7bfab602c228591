// libFuzzer target: any bytes as a BMP file on disk. Reading the file must end exactly as
// decoding the same bytes from memory does: the same error, or the same pixels.

#include <cstdint>
#include <span>
#include <string>

#include "codecs/Bmp.h"
#include "fuzz_support.h"

using namespace olmo;

namespace {

struct Outcome {
    std::string error;
    Bitmap bitmap;
};

template <typename Load>
Outcome run(Load load) {
    Outcome out;
    try {
        out.bitmap = load();
    } catch (const InvalidImageError& e) {
        out.error = e.what();
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (fuzz::claimedPixels(bytes) > fuzz::kDecodePixels) return 0;
    const std::string path = fuzz::writeScratch("picture.bmp", bytes);
    const Outcome file = run([&] { return loadBmpFile(path); });
    const Outcome memory = run([&] { return decodeBmp(bytes); });
    if (file.error != memory.error) fuzz::fail("file and memory give different errors");
    if (!file.bitmap.samePixels(memory.bitmap)) fuzz::fail("file and memory differ");
    return 0;
}
