#pragma once
// The PNG properties of a TGLDPNG: what the decoder read from a file, or what the encoder
// writes. Colour values are 0x00BBGGRR; -1 means none, and 0x01000000 + n names palette
// entry n.

#include <array>
#include <cstdint>
#include <string>

namespace olmo {

// A tIME record. Zero everywhere means "no time".
struct TGLDPNGTime {
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    friend bool operator==(const TGLDPNGTime&, const TGLDPNGTime&) = default;
};

// cHRM: white x, white y, red x, red y, green x, green y, blue x, blue y (times 100000).
using TGLDPNGChromaticity = std::array<std::uint32_t, 8>;
// gIFg: the four bytes as stored (disposal method, user input flag, delay time).
using TGLDPNGGifExtension = std::array<std::uint8_t, 4>;

// The current UTC time as a tIME record.
TGLDPNGTime currentPngTime();

struct TGLDPNGProperties {
    // Bytes per IDAT chunk when writing; 256 ... 100000.
    int IDATSize = 32768;
    // Deflate level 0 ... 9; any other value means zlib's default level.
    int CompressionLevel = -1;
    // 0 adaptive, 1 None, 2 Sub, 3 Up, 4 Average, 5 Paeth; above 5 means None.
    int FilterMode = 1;
    // 0 none, 1 Adam7.
    int Interlaced = 0;
    // Text of the "Comment" tEXt chunks, joined by CR LF.
    std::string Comment;
    std::int32_t BackgroundColor = -1;
    std::int32_t TransparentColor = -1;
    double Gamma = 0.45455;
    // sBIT: red in bits 0-7, green 8-15, blue 16-23, alpha 24-31; 0 = none.
    std::uint32_t SignificantBits = 0;
    // pHYs: 0 unknown, 1 per metre, 2 per inch (converted to per metre when written).
    int PixelUnit = 0;
    std::uint32_t PixelsPerUnitX = 0;
    std::uint32_t PixelsPerUnitY = 0;
    // When writing: true stamps the current UTC time, false writes ImageTime.
    bool UseCurrentTime = true;
    TGLDPNGTime ImageTime = currentPngTime();
    TGLDPNGChromaticity Chromaticity{};
    TGLDPNGGifExtension GifExtension{};
};

}  // namespace olmo
