// The EMF writer read back by a reader that is not ours: emf2svg (Debian emf2svg, installed
// by scripts/deps.sh) turns the metafile into SVG with the bitmap as an embedded PNG, which
// our PNG decoder reads back. Without the converter the test fails.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "codecs/Picture.h"
#include "codecs/WriterRegistry.h"
#include "png/GLDPNG.h"

namespace olmo {
namespace {

namespace fs = std::filesystem;

// Decodes base64 by gathering 6 bits per character and emitting a byte once 8 are held. Characters
// outside the alphabet, = padding included, are skipped, and bits left over at the end are
// dropped. For example, the values 19, 22, 5 and 46 give the bytes 77, 97 and 110.
std::vector<std::uint8_t> fromBase64(const std::string& text) {
    std::vector<std::uint8_t> out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v = -1;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        if (c >= '0' && c <= '9') v = c - '0' + 52;
        if (c == '+') v = 62;
        if (c == '/') v = 63;
        if (v < 0) continue;
        buffer = (buffer << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

TEST(EmfReadBack, Emf2svgDrawsThePicturePixelForPixelAtItsSize) {
    // mkdtemp replaces the trailing XXXXXX in place, so the template must be a writable array.
    char name[] = "/tmp/olmo-emf-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    const fs::path dir = name;
    // Odd width, so row padding is involved; every pixel distinct.
    Bitmap picture(7, 4);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            std::uint8_t* p = picture.scanLine(y) + 3 * x;
            // The channels vary with x and y in different ways; at x 6, y 3 the bytes are 190, 50
            // and 222.
            p[0] = static_cast<std::uint8_t>(10 + 30 * x);
            p[1] = static_cast<std::uint8_t>(200 - 50 * y);
            p[2] = static_cast<std::uint8_t>(7 * x + 60 * y);
        }
    WriterRegistry writers;
    registerCoreWriters(writers);
    const fs::path emf = dir / "picture.emf";
    const fs::path svgPath = dir / "picture.svg";
    savePicture(*writers.find("EMF"), picture, emf.string(), WriteOptions{});

    // Output is silenced; only the exit status and the SVG file matter.
    const std::string command =
        "emf2svg-conv -i '" + emf.string() + "' -o '" + svgPath.string() + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(svgPath, std::ios::binary);
    const std::string svg{std::istreambuf_iterator<char>(in), {}};
    // The directory is removed before any assertion, so a failing check leaves no temporary files
    // behind.
    fs::remove_all(dir);
    ASSERT_EQ(status, 0) << "emf2svg-conv (Debian package emf2svg) is needed";

    // Captures the width, height, x and y of the first embedded image and its base64 PNG data.
    const std::regex image(
        R"re(<image width="([0-9.]+)" height="([0-9.]+)" x="([0-9.]+)" y="([0-9.]+)" xlink:href="data:image/png;base64,([A-Za-z0-9+/=]+)")re");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, image)) << svg.substr(0, 1000);
    // The image must sit at the origin at exactly 7 x 4, so the converter drew it unscaled.
    EXPECT_DOUBLE_EQ(std::stod(m[1]), 7.0);
    EXPECT_DOUBLE_EQ(std::stod(m[2]), 4.0);
    EXPECT_DOUBLE_EQ(std::stod(m[3]), 0.0);
    EXPECT_DOUBLE_EQ(std::stod(m[4]), 0.0);

    PictureRegistry readers;
    registerPngFormat(readers);
    Picture png;
    png.loadFromMemory(fromBase64(m[5]), "PNG", readers);
    Bitmap drawn = png.toBitmap();
    // The decoded PNG may come in another pixel format; converting to 24 bits makes its rows
    // byte-comparable with the source.
    drawn.convertTo24();
    ASSERT_EQ(drawn.width(), 7);
    ASSERT_EQ(drawn.height(), 4);
    // Compares the 7 * 3 = 21 data bytes of each row and leaves out the row padding.
    for (int y = 0; y < 4; ++y)
        EXPECT_TRUE(std::equal(picture.scanLine(y), picture.scanLine(y) + 21, drawn.scanLine(y)))
            << "row " << y;
}

}  // namespace
}  // namespace olmo
