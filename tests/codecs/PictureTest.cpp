/*
 * Exercises picture loading through a format registry, nearest-neighbour stretching and whole-file
 * writing. Each test builds its own PictureRegistry filled by registerCoreFormats, writes encoded
 * bytes under chosen names into a TempDir, and loads them back, so the extension picks the decoder
 * while the bytes decide success. Failures come in two kinds: a path that cannot be read throws
 * ImageIoError, while unknown extensions, mismatched or empty data and any loader failure throw
 * InvalidImageError, and in both cases the Picture keeps what it held. The stretch tests read
 * back, from each target pixel, the source coordinates that coordinates() stored in it.
 */
#include "codecs/Picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "imaging/Errors.h"

using namespace olmo;

namespace {

// Owns a fresh folder for one test. The run's random seed plus the test name keep two tests of one
// run apart, and the folder goes, with everything in it, when the object is destroyed.
class TempDir {
public:
    TempDir() {
        m_path =
            std::filesystem::temp_directory_path() /
            ("olmo-picture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run left under the same name, so a test starts in an empty
        // folder; the entry count at the end of the WriteFileBytes test relies on this.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() { std::filesystem::remove_all(m_path); }
    // file("") yields the folder itself, which the WriteFileBytes test lists.
    std::string file(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// A 24-bit bitmap whose pixel (x, y) is (x, y, 7).
Bitmap coordinates(int w, int h) {
    // Bytes 0 and 1 of each pixel hold its own x and y, so after a stretch every target pixel
    // tells which source pixel it came from; the casts wrap past 255, so the sizes used here stay
    // far below that.
    Bitmap bmp(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = bmp.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
        }
    return bmp;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything reads it; an empty vector still creates the file with no bytes, as empty.jpg
    // needs.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// find ignores case and a leading dot, and finds nothing for an empty extension. Registering an
// extension that is already there replaces its entry rather than adding one, so the count stays
// the same.
TEST(PictureRegistry, MatchesExtensionsWithoutRegardToCaseAndReplaces) {
    PictureRegistry registry;
    registerCoreFormats(registry);
    for (const char* ext : {"JPG", "jpeg", "Jpe", "bmp", ".BMP"})
        EXPECT_NE(registry.find(ext), nullptr) << ext;
    EXPECT_EQ(registry.find("png"), nullptr);  // the PNG codec registers itself
    EXPECT_EQ(registry.find(""), nullptr);

    const std::size_t count = registry.formats().size();
    registry.registerFormat("bmp", "replacement", [](std::span<const std::uint8_t>) {
        return std::unique_ptr<Graphic>();
    });
    EXPECT_EQ(registry.formats().size(), count);
    // Looked up as BMP although registered as bmp: the replacement is reached whatever the case.
    EXPECT_EQ(registry.find("BMP")->description, "replacement");
    // The entry's extension reads BMP even though the replacement was registered in lower case.
    EXPECT_EQ(registry.find("BMP")->extension, "BMP");
}

TEST(Picture, LoadsByExtensionAndTellsInvalidImagesFromIoErrors) {
    TempDir dir;
    PictureRegistry registry;
    registerCoreFormats(registry);
    const Bitmap bmp = coordinates(5, 3);
    writeBytes(dir.file("p.BmP"), encodeBmp(bmp));
    writeBytes(dir.file("p.jpeg"), JpegImage::encode(bmp));
    // BMP bytes under a .jpg name go to the JPEG decoder, because the extension, not the content,
    // chooses it; this load must fail as an invalid image.
    writeBytes(dir.file("bmp-data.jpg"), encodeBmp(bmp));
    writeBytes(dir.file("text.bmp"), {'h', 'e', 'l', 'l', 'o'});
    writeBytes(dir.file("empty.jpg"), {});
    // Valid BMP data under an unregistered extension is refused as well: the content is not
    // examined to find a decoder.
    writeBytes(dir.file("p.txt"), encodeBmp(bmp));
    // A folder with a picture's name cannot be read as a file, so loading it counts as an I/O
    // failure.
    std::filesystem::create_directory(dir.file("folder.bmp"));

    Picture picture;
    // The extension is matched regardless of case, so p.BmP loads through the BMP decoder and
    // gives back the exact pixels.
    picture.loadFromFile(dir.file("p.BmP"), registry);
    EXPECT_EQ(picture.width(), 5);
    EXPECT_EQ(picture.height(), 3);
    EXPECT_TRUE(picture.toBitmap().samePixels(bmp));

    Picture jpeg;
    jpeg.loadFromFile(dir.file("p.jpeg"), registry);
    EXPECT_EQ(jpeg.width(), 5);
    EXPECT_EQ(jpeg.toBitmap().pixelFormat(), PixelFormat::pf24bit);

    struct Case {
        const char* name;
        bool ioError;
    };
    // Every case runs on the picture still holding the 5 x 3 BMP. no-extension names no file that
    // exists, yet it must fail as an invalid image, not as an I/O error: a missing or unknown
    // extension is refused before the file is opened. Only missing.bmp and folder.bmp, whose
    // extension is known, reach the read and fail there.
    for (const Case c :
         {Case{"bmp-data.jpg", false}, Case{"text.bmp", false}, Case{"empty.jpg", false},
          Case{"p.txt", false}, Case{"no-extension", false}, Case{"missing.bmp", true},
          Case{"folder.bmp", true}}) {
        SCOPED_TRACE(c.name);
        if (c.ioError)
            EXPECT_THROW(picture.loadFromFile(dir.file(c.name), registry), ImageIoError);
        else
            EXPECT_THROW(picture.loadFromFile(dir.file(c.name), registry), InvalidImageError);
        // A failed load leaves the picture that was there.
        EXPECT_EQ(picture.width(), 5);
    }

    // loadFromMemory takes the extension separately; gif has no entry, so valid BMP bytes are
    // still refused.
    picture.loadFromMemory(encodeBmp(coordinates(2, 2)), "bmp", registry);
    EXPECT_EQ(picture.width(), 2);
    EXPECT_THROW(picture.loadFromMemory(encodeBmp(bmp), "gif", registry), InvalidImageError);
}

// A decoder returning null, throwing its own exception or returning a graphic without pixels all
// surface as InvalidImageError; the lookup of NUL finds the nul entry.
TEST(Picture, LoaderFailuresOfAnyKindAreInvalidImages) {
    PictureRegistry registry;
    registry.registerFormat(
        "nul", "nothing", [](std::span<const std::uint8_t>) { return std::unique_ptr<Graphic>(); });
    registry.registerFormat("odd", "odd",
                            [](std::span<const std::uint8_t>) -> std::unique_ptr<Graphic> {
                                throw std::runtime_error("codec's own exception");
                            });
    // A decoder that ends without a picture (a PNG without image data does) gives no
    // picture either.
    registry.registerFormat("emp", "empty", [](std::span<const std::uint8_t>) {
        // A graphic exists here, but its default Bitmap holds no pixels, and the load still counts
        // as a failure.
        return std::unique_ptr<Graphic>(std::make_unique<BmpGraphic>(Bitmap()));
    });
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    Picture picture;
    for (const char* ext : {"NUL", "odd", "emp"})
        EXPECT_THROW(picture.loadFromMemory(bytes, ext, registry), InvalidImageError) << ext;
    EXPECT_TRUE(picture.isEmpty());
    EXPECT_TRUE(picture.toBitmap().isEmpty());
    Bitmap target(2, 2);
    // Both sides are freshly constructed 2 x 2 bitmaps, so equal pixels show that draw wrote
    // nothing.
    picture.draw(target, {0, 0, 2, 2});  // an empty picture draws nothing
    EXPECT_TRUE(target.samePixels(Bitmap(2, 2)));
}

TEST(StretchDraw, NearestNeighbourWithIntegerArithmeticClippedToTheTarget) {
    struct Case {
        int sw, sh;
        Rect dest;
        int tw, th;
    };
    // Each case maps target column x to source column (x - left) * sw / width, and rows likewise.
    // Enlarging 2 x 3 to 5 x 7, target (4, 6) reads source (4 * 2 / 5, 6 * 3 / 7) = (1, 2).
    // Hanging over at -3 with width 8, target x 0 reads source (0 + 3) * 4 / 8 = 1, so clipping
    // keeps the mapping of the whole rectangle.
    const Case cases[] = {
        {3, 2, {0, 0, 3, 2}, 3, 2},    // same size: a copy
        {2, 3, {0, 0, 5, 7}, 5, 7},    // enlarged by uneven factors
        {7, 5, {1, 1, 3, 2}, 6, 4},    // reduced, placed inside
        {4, 4, {-3, -2, 8, 8}, 6, 5},  // hanging over every edge
        {4, 4, {5, 5, 3, 3}, 6, 6},    // mostly outside
        {4, 4, {10, 0, 3, 3}, 6, 6},   // wholly outside
        {4, 4, {0, 0, 0, 3}, 6, 6},    // no width
        {4, 4, {0, 0, 3, -2}, 6, 6},   // negative height
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sw << "x" << c.sh << " into " << c.dest.left << "," << c.dest.top << " "
                     << c.dest.width << "x" << c.dest.height);
        const Bitmap source = coordinates(c.sw, c.sh);
        Bitmap target(c.tw, c.th);
        // 200 marks untouched bytes; no source here has a coordinate that large.
        for (int y = 0; y < c.th; ++y) std::fill_n(target.scanLine(y), 3 * c.tw, 200);
        stretchDraw(source, target, c.dest);
        for (int y = 0; y < c.th; ++y)
            for (int x = 0; x < c.tw; ++x) {
                const std::uint8_t* p = target.scanLine(y) + 3 * x;
                // A zero or negative width or height makes this false for every pixel, so the
                // divisions below never run with a zero divisor.
                const bool inside = x >= c.dest.left && x < c.dest.left + c.dest.width &&
                                    y >= c.dest.top && y < c.dest.top + c.dest.height;
                if (inside) {
                    ASSERT_EQ(p[0], (x - c.dest.left) * c.sw / c.dest.width) << x << "," << y;
                    ASSERT_EQ(p[1], (y - c.dest.top) * c.sh / c.dest.height) << x << "," << y;
                    ASSERT_EQ(p[2], 7);
                } else {
                    // Outside the rectangle only the first byte is checked against the fill.
                    ASSERT_EQ(p[0], 200) << x << "," << y;
                }
            }
    }
}

TEST(StretchDraw, IndexedSourceThroughItsPaletteAndTargetMustBe24Bit) {
    // A 4-bit source is drawn through its palette: the first byte holds pixel 0 in its high half
    // and pixel 1 in its low half, and stretching 2 to 4 repeats each, giving entry 0's three
    // bytes twice, then entry 1's; the entries' fourth byte is not copied.
    Bitmap source(2, 1, PixelFormat::pf4bit);
    source.setPalette({{1, 2, 3, 0}, {4, 5, 6, 0}});
    source.scanLine(0)[0] = 0x01;  // pixels 0, 1
    Bitmap target(4, 1);
    stretchDraw(source, target, {0, 0, 4, 1});
    const std::uint8_t expected[] = {1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6};
    EXPECT_TRUE(std::equal(expected, expected + 12, target.scanLine(0)));

    Bitmap indexedTarget(4, 1, PixelFormat::pf8bit);
    // An indexed target is refused with std::logic_error rather than drawn.
    EXPECT_THROW(stretchDraw(source, indexedTarget, {0, 0, 4, 1}), std::logic_error);
}

// writeFileBytes replaces a file's content yet keeps the permissions it had, and refuses a folder
// or a missing parent with ImageIoError.
TEST(WriteFileBytes, ReplacesKeepingPermissionsAndRefusesImpossibleTargets) {
    TempDir dir;
    const std::string path = dir.file("out.bin");
    writeFileBytes(path, std::vector<std::uint8_t>{1, 2, 3});
    // A distinct mask is set between the two writes, so keeping it can be checked exactly.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    writeFileBytes(path, std::vector<std::uint8_t>{4, 5});
    EXPECT_EQ(readFileBytes(path), (std::vector<std::uint8_t>{4, 5}));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);

    // A target that is a folder cannot be replaced.
    std::filesystem::create_directory(dir.file("sub"));
    EXPECT_THROW(writeFileBytes(dir.file("sub"), std::vector<std::uint8_t>{1}), ImageIoError);
    // A missing parent folder is not created; the write fails.
    EXPECT_THROW(writeFileBytes(dir.file("none/out.bin"), std::vector<std::uint8_t>{1}),
                 ImageIoError);
    // Counting what remains shows that the two failed writes left no other entry in the folder.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(""))) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // out.bin and sub
}
