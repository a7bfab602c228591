/*
 * Tests the picture formats that registerQtPictureFormats adds, loaded through Picture with icon
 * files written by Qt's own image writer. Each test starts from a fresh PictureRegistry filled in
 * SetUp. The tests check loading by extension in either case, flattening transparency onto white
 * in a 24-bit bitmap, stretched drawing, and taking the largest image of a multi-image icon.
 * Undecodable bytes must be refused with InvalidImageError.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include "codecs/Picture.h"
#include "imaging/Errors.h"
#include "platform/QtPictureFormats.h"

namespace olmo {
namespace {

// Encodes image into memory with Qt's writer for the named format, checks that the write succeeded
// and returns the bytes.
std::vector<std::uint8_t> saveAs(const QImage& image, const char* format) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format));
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

class QtPictureFormatsTest : public ::testing::Test {
protected:
    PictureRegistry registry;
    void SetUp() override { registerQtPictureFormats(registry); }
};

TEST_F(QtPictureFormatsTest, IconFileLoadsByExtensionWithTransparencyOverWhite) {
    ASSERT_NE(registry.find("ico"), nullptr);
    QImage icon(48, 40, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    icon.setPixel(3, 5, qRgba(200, 100, 50, 255));
    QTemporaryDir dir;
    // The name ends in upper-case ICO while the format was found as ico, so lookup by extension
    // must ignore case.
    const QString path = dir.filePath("sample.ICO");
    {
        const auto bytes = saveAs(icon, "ico");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    Picture picture;
    picture.loadFromFile(path.toStdString(), registry);
    EXPECT_EQ(picture.width(), 48);
    EXPECT_EQ(picture.height(), 40);
    const Bitmap b = picture.toBitmap();
    ASSERT_EQ(b.pixelFormat(), PixelFormat::pf24bit);
    // Pixel (3, 5) starts at byte 3 * 3 = 9 of row 5; the colour 200, 100, 50 reads back as 50,
    // 100, 200 in blue, green, red order.
    const std::uint8_t* p = b.scanLine(5) + 3 * 3;
    EXPECT_EQ((std::array{p[0], p[1], p[2]}), (std::array<std::uint8_t, 3>{50, 100, 200}));
    // Pixel (0, 0) was fully transparent and must come out white.
    p = b.scanLine(0);
    EXPECT_EQ((std::array{p[0], p[1], p[2]}), (std::array<std::uint8_t, 3>{255, 255, 255}));

    // Drawing stretched into a target.
    Bitmap target(96, 80);
    // Doubling 48 x 40 to 96 x 80 maps source pixel (3, 5) onto target pixels x 6 to 7 and y 10 to
    // 11; (7, 11) lies inside that block.
    picture.draw(target, Rect{0, 0, 96, 80});
    p = target.scanLine(11) + 3 * 7;
    EXPECT_EQ((std::array{p[0], p[1], p[2]}), (std::array<std::uint8_t, 3>{50, 100, 200}));
}

// One icon file holding the images of single-image icon files, in the given order.
std::vector<std::uint8_t> joinIcons(const std::vector<std::vector<std::uint8_t>>& icons) {
    // Reads a little-endian 32-bit value, the byte order of the icon directory.
    auto u32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    auto put32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
    };
    // Icon header: reserved 0, type 1, then the image count, whose high byte is written as 0, so
    // the count must stay below 256.
    std::vector<std::uint8_t> out = {0, 0, 1, 0, std::uint8_t(icons.size()), 0};
    std::vector<std::uint8_t> payloads;
    // The 16-byte directory entries follow the 6-byte header, so image data starts at 6 + 16n,
    // which is 54 for three icons.
    const std::size_t dataStart = 6 + 16 * icons.size();
    for (const auto& icon : icons) {
        // Each input holds one image, so its only directory entry is bytes 6 to 22; entry bytes 8
        // and 12 give the image's size and offset.
        std::vector<std::uint8_t> entry(icon.begin() + 6, icon.begin() + 22);
        const std::uint32_t size = u32(&entry[8]), offset = u32(&entry[12]);
        // The entry is rewritten to point at where its image will sit in the joined file.
        put32(&entry[12], std::uint32_t(dataStart + payloads.size()));
        out.insert(out.end(), entry.begin(), entry.end());
        payloads.insert(payloads.end(), icon.begin() + offset, icon.begin() + offset + size);
    }
    out.insert(out.end(), payloads.begin(), payloads.end());
    return out;
}

TEST_F(QtPictureFormatsTest, SeveralImagesGiveTheLargest) {
    QImage small(16, 16, QImage::Format_RGB32), large(32, 24, QImage::Format_RGB32);
    small.fill(Qt::red);
    large.fill(Qt::blue);
    // Small, large, small: the loader must choose by size, not by first or last place.
    const auto bytes =
        joinIcons({saveAs(small, "ico"), saveAs(large, "ico"), saveAs(small, "ico")});
    Picture picture;
    picture.loadFromMemory(bytes, "ico", registry);
    EXPECT_EQ(picture.width(), 32);
    EXPECT_EQ(picture.height(), 24);
    // The first byte of a 24-bit row is blue, so 255 shows the 32 x 24 image was chosen.
    EXPECT_EQ(picture.toBitmap().scanLine(0)[0], 255);  // blue
}

TEST_F(QtPictureFormatsTest, UndecodableBytesAreAnInvalidImage) {
    // Empty input, plain text and valid PNG bytes given the ICO extension must all fail the same
    // way.
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'c', 'o', 'n'},
        saveAs(QImage(8, 8, QImage::Format_RGB32), "png"),  // a PNG named .ico
    };
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        Picture picture;
        EXPECT_THROW(picture.loadFromMemory(inputs[i], "ICO", registry), InvalidImageError);
    }
    // A truncated icon: the directory promises more than the file holds.
    auto truncated = saveAs(QImage(32, 32, QImage::Format_RGB32), "ico");
    // 30 bytes keep the 6-byte header and the 16-byte entry but only 8 bytes of the image data
    // that the entry promises.
    truncated.resize(30);
    Picture picture;
    EXPECT_THROW(picture.loadFromMemory(truncated, "ICO", registry), InvalidImageError);
}

}  // namespace
}  // namespace olmo
