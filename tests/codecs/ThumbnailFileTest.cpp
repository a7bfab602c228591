// Files to thumbnails: the scaled JPEG decode, the orientation, BMP data under a .jpg name,
// the placeholder for what is no picture, and the errors that stop a build.

#include "codecs/ThumbnailFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/PlaceholderPicture.h"
#include "imaging/Errors.h"
#include "imaging/Orientation.h"
#include "imaging/Stretch.h"

using namespace olmo;

namespace {

const std::string kData = OLMO_TEST_DATA;

class ThumbnailFile : public ::testing::Test {
protected:
    void SetUp() override {
        registerCoreFormats(PictureRegistry::instance());
        m_dir = std::filesystem::temp_directory_path() /
                ("olmo-thumbfile-" +
                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (m_dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string dir() const { return m_dir.string(); }

private:
    std::filesystem::path m_dir;
};

// Smooth colour ramps with some texture, so resampling and sharpening have work to do.
Bitmap photoLike(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = b.scanLine(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 255 / w);
            p[1] = static_cast<std::uint8_t>(y * 255 / h);
            p[2] = static_cast<std::uint8_t>(((x / 7) ^ (y / 5)) * 37);
        }
    return b;
}

// What the smooth renderer must produce: the picture at the decoding scale, resampled to
// the fitted size, sharpened, drawn at the placed position on the background.
Bitmap expectedSmooth(Bitmap decoded, PixelSize cell, PlacedRect r, Rgb background) {
    decoded.convertTo24();
    ResizeBitmap(decoded, r.right - r.left, r.bottom - r.top);
    decoded = Convolve3x3(std::move(decoded), kSharpenKernel);
    Bitmap out(cell.width, cell.height);
    for (int y = 0; y < cell.height; ++y)
        for (int x = 0; x < cell.width; ++x) {
            std::uint8_t* p = out.scanLine(y) + 3 * x;
            const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            const std::uint8_t* s = in ? decoded.scanLine(y - r.top) + 3 * (x - r.left) : nullptr;
            p[0] = s ? s[0] : background.blue;
            p[1] = s ? s[1] : background.green;
            p[2] = s ? s[2] : background.red;
        }
    return out;
}

}  // namespace

TEST_F(ThumbnailFile, JpegDecodesAtTheReducedScale) {
    const std::string path = write("a.jpg", JpegImage::encode(photoLike(1600, 1200)));
    JpegImage jpeg;
    jpeg.loadFromFile(path);
    const Bitmap eighth = jpeg.decode(JpegImage::Scale::Eighth);  // 200 x 150
    const struct {
        PixelSize cell;
        PlacedRect placed;
    } cases[] = {{{48, 48}, {0, 6, 48, 42}}, {{98, 84}, {0, 5, 98, 79}}};
    for (const auto& c : cases) {
        ThumbnailStyle style;
        style.cell = c.cell;
        style.background = {128, 128, 128};
        const Thumbnail t = renderThumbnailFile(path, style);
        EXPECT_TRUE(t.decoded);
        EXPECT_EQ(t.placed, c.placed) << c.cell.width;
        EXPECT_TRUE(t.cell.samePixels(expectedSmooth(eighth, c.cell, c.placed, style.background)))
            << c.cell.width;
    }
    // Fast: the same decode stretched, nothing else.
    ThumbnailStyle fast;
    fast.smooth = false;
    const Thumbnail t = renderThumbnailFile(path, fast);
    EXPECT_EQ(t.placed, (PlacedRect{0, 9, 70, 61}));  // 4:3 is 70 x 52, never 53
    Bitmap expected = expectedSmooth(Bitmap(70, 52), {70, 70}, {0, 9, 70, 61}, fast.background);
    StretchNearest(eighth, expected, 0, 9, 70, 52);
    EXPECT_TRUE(t.cell.samePixels(expected));
}

TEST_F(ThumbnailFile, FollowsTheExifOrientationOnlyWhenAsked) {
    // Landscape_6 stores 1200 x 1800 pixels a quarter turn off; upright it is 1800 x 1200.
    const std::string path = kData + "/jpeg/exif-orientation/Landscape_6.jpg";
    ThumbnailStyle style;
    EXPECT_EQ(renderThumbnailFile(path, style).placed, (PlacedRect{11, 0, 58, 70}));
    style.exifOrientation = true;
    const Thumbnail upright = renderThumbnailFile(path, style);
    EXPECT_EQ(upright.placed, (PlacedRect{0, 11, 70, 58}));

    // Ratio 1800 div 70 = 25 on the upright width: 1/8, turned, then fitted.
    JpegImage jpeg;
    jpeg.loadFromFile(path);
    Bitmap decoded = jpeg.decode(JpegImage::Scale::Eighth);
    orientBitmap(decoded, 6);
    EXPECT_TRUE(upright.cell.samePixels(
        expectedSmooth(decoded, {70, 70}, upright.placed, style.background)));
}

TEST_F(ThumbnailFile, InvalidPicturesGetThePlaceholderOrTheirBmpContent) {
    const std::vector<std::uint8_t> bmp = encodeBmp(photoLike(140, 100));
    ThumbnailStyle style;
    const Thumbnail fromBmp = renderThumbnailFile(write("real.bmp", bmp), style);
    ASSERT_TRUE(fromBmp.decoded);

    Thumbnail placeholder{Bitmap(70, 70), {}, false};
    const BmpGraphic fileBmp(fileBmpPlaceholder());
    placeholder.placed = renderThumbnail(placeholder.cell, fileBmp, style);

    const std::string corruptAfterHeader =
        kData + "/jpeg/jpeg-decoder/crashtest/imagetestsuite/d085a42245996e5750a30ccb48791bcf.jpg";
    const struct {
        std::string path;
        const Thumbnail& expected;
    } cases[] = {
        {write("bmp-inside.jpg", bmp), fromBmp},
        {write("text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'}), placeholder},
        {write("empty.jpeg", {}), placeholder},
        // An icon is never tried as BMP data.
        {write("icon.ico", bmp), placeholder},
        {write("unknown.xyz", bmp), fromBmp},
        // The header is accepted, the decoder then fails: no picture either.
        {corruptAfterHeader, placeholder},
    };
    for (const auto& c : cases) {
        const Thumbnail t = renderThumbnailFile(c.path, style);
        EXPECT_EQ(t.decoded, c.expected.decoded) << c.path;
        EXPECT_EQ(t.placed, c.expected.placed) << c.path;
        EXPECT_TRUE(t.cell.samePixels(c.expected.cell)) << c.path;
    }
}

TEST_F(ThumbnailFile, UnreadableFilesStopTheCaller) {
    std::filesystem::create_directory(dir() + "/folder.jpg");
    EXPECT_THROW(renderThumbnailFile(dir() + "/folder.jpg", {}), ImageIoError);
    EXPECT_THROW(renderThumbnailFile(dir() + "/gone.jpg", {}), ImageIoError);
}
