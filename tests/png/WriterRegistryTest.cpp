// The writer registry: lookup by extension, the codecs' and the PNG layer's writers, and
// the 236-colour path the BMP and PNG saves take.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/WriterRegistry.h"
#include "imaging/Errors.h"
#include "png/GLDPNG.h"

namespace olmo {
namespace {

WriterRegistry allWriters() {
    WriterRegistry registry;
    registerCoreWriters(registry);
    registerPngWriter(registry);
    return registry;
}

// Many colours: a gradient in every channel.
Bitmap colourful() {
    Bitmap b(64, 48);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 4);
            p[1] = static_cast<std::uint8_t>(y * 5);
            p[2] = static_cast<std::uint8_t>((x * y) & 0xFF);
        }
    return b;
}

Bitmap decodePng(const std::vector<std::uint8_t>& bytes) {
    TGLDPNG png;
    TMemoryStream stream = TMemoryStream::borrow(bytes);
    png.LoadFromStream(stream);
    return png.Image();
}

// Colours actually used by an indexed picture.
std::size_t usedIndices(const Bitmap& b) {
    std::set<std::uint8_t> used;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) used.insert(b.scanLine(y)[x]);
    return used.size();
}

TEST(WriterRegistry, FindsWritersByExtensionInRegistrationOrder) {
    const WriterRegistry registry = allWriters();
    std::string order;
    for (const auto& f : registry.formats()) order += f.extension + " ";
    EXPECT_EQ(order, "BMP JPG JPEG JPE EMF PNG ");

    struct Case {
        const char* path;
        const char* extension;  // nullptr: no writer
    };
    const Case cases[] = {
        {"a.bmp", "BMP"},           {"/x/y/b.JpEg", "JPEG"}, {"dir.png/c.Png", "PNG"},
        {"photo.jpe", "JPE"},       {"d.gif", nullptr},      {"no-extension", nullptr},
        {"dir.png/plain", nullptr},
    };
    for (const Case& c : cases) {
        const auto* f = registry.forPath(c.path);
        if (!c.extension) {
            EXPECT_EQ(f, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(f, nullptr) << c.path;
        EXPECT_EQ(f->extension, c.extension) << c.path;
    }
    EXPECT_EQ(registry.find(".png"), registry.find("PNG"));
}

TEST(WriterRegistry, TheReductionGivesPalettePicturesForBmpAndPngOnly) {
    const WriterRegistry registry = allWriters();
    WriteOptions reduce;
    reduce.reduceTo236 = true;

    const Bitmap bmp = decodeBmp(encodePicture(*registry.find("BMP"), colourful(), reduce));
    EXPECT_EQ(bmp.pixelFormat(), PixelFormat::pf8bit);
    EXPECT_LE(usedIndices(bmp), 236u);
    EXPECT_GT(usedIndices(bmp), 16u);  // a dithered picture, not a few flat colours

    const Bitmap png = decodePng(encodePicture(*registry.find("PNG"), colourful(), reduce));
    EXPECT_EQ(png.pixelFormat(), PixelFormat::pf8bit);
    EXPECT_LE(usedIndices(png), 236u);

    // JPEG has no palette: the option does not apply, the picture is written in full colour.
    const auto jpeg = encodePicture(*registry.find("JPG"), colourful(), reduce);
    EXPECT_EQ(jpeg, JpegImage::encode(colourful()));

    // Without the option every writer keeps the picture's own format.
    EXPECT_EQ(decodeBmp(encodePicture(*registry.find("BMP"), colourful(), {})).pixelFormat(),
              PixelFormat::pf24bit);
}

TEST(WriterRegistry, ReductionOfAnIndexedPictureGoesThroughItsColours) {
    // A 1-bit picture: black and white through its palette, not the raw indices 0 and 1.
    Bitmap bits(16, 16, PixelFormat::pf1bit);
    bits.setPalette({{0, 0, 0, 0}, {255, 255, 255, 0}});
    for (int y = 0; y < 16; ++y) bits.scanLine(y)[0] = y < 8 ? 0xFF : 0x00;
    Bitmap reduced = ReduceTo236Colours(bits);
    ASSERT_EQ(reduced.pixelFormat(), PixelFormat::pf8bit);
    reduced.convertTo24();
    EXPECT_GT(reduced.scanLine(2)[3 * 2], 200);  // white stays light
    EXPECT_LT(reduced.scanLine(13)[3 * 2], 55);  // black stays dark

    EXPECT_THROW(ReduceTo236Colours(Bitmap()), InvalidImageError);
}

TEST(WriterRegistry, SaveWritesTheFormatWhateverTheNameAndKeepsTheOldFileOnFailure) {
    const WriterRegistry registry = allWriters();
    const auto dir =
        std::filesystem::temp_directory_path() / ("olmo-writers-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string txt = (dir / "picture.txt").string();
    savePicture(*registry.find("BMP"), colourful(), txt, {});
    std::ifstream in(txt, std::ios::binary);
    const std::vector<std::uint8_t> written{std::istreambuf_iterator<char>(in), {}};
    EXPECT_TRUE(decodeBmp(written).samePixels(colourful()));

    // An empty picture cannot be encoded: nothing is written over the file.
    EXPECT_THROW(savePicture(*registry.find("PNG"), Bitmap(), txt, {}), std::exception);
    EXPECT_EQ(readFileBytes(txt), written);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace olmo
