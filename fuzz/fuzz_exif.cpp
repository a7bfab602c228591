// libFuzzer target for the Exif Orientation reader: any bytes, as a whole JPEG file and as
// the contents of one APP1 segment. The reader must stay inside the bytes (AddressSanitizer
// sees every read; each input is an exact-size buffer) and always answer 1 ... 8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "codecs/ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const int asFile = olmo::readExifOrientation(bytes);
    const int asSegment = olmo::exifOrientationOfSegment(bytes);
    if (asFile < 1 || asFile > 8 || asSegment < 1 || asSegment > 8) std::abort();

    // The same bytes as the one APP1 segment of a file: the marker walk must reach them and
    // give the same answer.
    if (size <= 0xFFFF - 2) {
        const std::size_t length = size + 2;
        std::vector<std::uint8_t> file{0xFF,
                                       0xD8,
                                       0xFF,
                                       0xE1,
                                       static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length & 0xFF)};
        file.insert(file.end(), data, data + size);
        file.shrink_to_fit();
        if (olmo::readExifOrientation(file) != asSegment) std::abort();
    }
    return 0;
}
