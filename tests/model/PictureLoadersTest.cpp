// The picture loaders: the size each fit gives, the pixels against the core calls they are
// built from, and what a file that cannot be shown gives.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/Bmp.h"
#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "imaging/Stretch.h"
#include "model/PictureLoaders.h"

using namespace olmo;

namespace {

const PixelSize kPreviewArea{443, 345};
const PixelSize kScreen{1024, 768};

// Smooth gradients with some detail, so that a wrong scale or resampling changes pixels.
Bitmap pattern(int width, int height) {
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x + 0] = static_cast<std::uint8_t>(x * 255 / width);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 255 / height);
            row[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) & 0xFF);
        }
    }
    return b;
}

void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

class PictureLoadersTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCoreFormats(PictureRegistry::instance());
        ASSERT_TRUE(dir.isValid());
    }

    QString jpeg(const QString& name, int width, int height) {
        const QString path = dir.filePath(name);
        writeFile(path, JpegImage::encode(pattern(width, height), 85));
        return path;
    }

    QString bmp(const QString& name, int width, int height) {
        const QString path = dir.filePath(name);
        writeFile(path, encodeBmp(pattern(width, height)));
        return path;
    }

    QTemporaryDir dir;
};

struct FitCase {
    int width, height;
    PictureFit fit;
    PixelSize target;
    PixelSize shown;
};

TEST_F(PictureLoadersTest, EachFitGivesItsSizeAndTheFullSize) {
    const FitCase cases[] = {
        // Quality: half scale (ratio 3) then fitted, 332.25 rounds down.
        {1600, 1200, PictureFit::PreviewQuality, kPreviewArea, {443, 332}},
        // Quality: eighth scale gives 450 x 338, fitted to 443 x 333.
        {3600, 2700, PictureFit::PreviewQuality, kPreviewArea, {443, 333}},
        // Quality: a small picture is not enlarged.
        {300, 200, PictureFit::PreviewQuality, kPreviewArea, {300, 200}},
        // Fast: halved to 300 x 200, which fits and is shown as decoded.
        {600, 400, PictureFit::PreviewFast, kPreviewArea, {300, 200}},
        // Fast: not halved (height <= 280, width < 371).
        {360, 270, PictureFit::PreviewFast, kPreviewArea, {360, 270}},
        // Fast: decoded 500 x 475, wider by less than 80, so the base is the height.
        {1000, 950, PictureFit::PreviewFast, kPreviewArea, {345, 327}},
        // Screen: the single-precision ratio truncates 767.99998.
        {1600, 1200, PictureFit::FitScreen, kScreen, {1024, 767}},
        {800, 600, PictureFit::FitScreen, kScreen, {800, 600}},
        // Screen: wider than high, so only the width is fitted.
        {2000, 1900, PictureFit::FitScreen, kScreen, {1024, 972}},
        // Full size ignores the target.
        {1600, 1200, PictureFit::FullSize, {10, 10}, {1600, 1200}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.width << "x" << c.height << " fit " << static_cast<int>(c.fit));
        const QString path = jpeg(QStringLiteral("p.jpg"), c.width, c.height);
        const PictureResult r = loadPicture({path, c.fit, c.target});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.bitmap->width(), c.shown.width);
        EXPECT_EQ(r.bitmap->height(), c.shown.height);
        EXPECT_EQ(r.bitmap->pixelFormat(), PixelFormat::pf24bit);
        EXPECT_EQ(r.fullWidth, c.width);
        EXPECT_EQ(r.fullHeight, c.height);
        EXPECT_EQ(r.request.path, path);
    }
}

TEST_F(PictureLoadersTest, PixelsAreThoseOfTheCoreCalls) {
    const QString big = jpeg(QStringLiteral("big.jpg"), 1600, 1200);
    JpegImage half;
    half.loadFromFile(local(big));
    half.setScale(JpegImage::Scale::Half);

    // Quality: the half-scale decode resized with ResizeBitmap.
    Bitmap quality = half.decode();
    ResizeBitmap(quality, 443, 332);
    EXPECT_TRUE(
        loadPicture({big, PictureFit::PreviewQuality, kPreviewArea}).bitmap->samePixels(quality));

    // Fast: the half-scale decode stretched without filtering.
    Bitmap fast(443, 332);
    stretchDraw(half.decode(), fast, Rect{0, 0, 443, 332});
    EXPECT_TRUE(loadPicture({big, PictureFit::PreviewFast, kPreviewArea}).bitmap->samePixels(fast));

    // Full size: the plain decode.
    JpegImage full;
    full.loadFromFile(local(big));
    EXPECT_TRUE(loadPicture({big, PictureFit::FullSize, {}}).bitmap->samePixels(full.decode()));

    // Screen: a JPEG is decoded at the largest reduction that still covers the fitted size
    // (half for 3600 x 2700 on 1024 x 768; a quarter would be 900 wide), then stretched; at
    // exactly the fitted size it is not stretched at all.
    const struct {
        int width, height;
        PixelSize shown;
    } screenCases[] = {{3600, 2700, {1024, 767}}, {2048, 1534, {1024, 767}}};
    for (const auto& c : screenCases) {
        const QString large = jpeg(QStringLiteral("large.jpg"), c.width, c.height);
        JpegImage reduced;
        reduced.loadFromFile(local(large));
        reduced.setScale(JpegImage::Scale::Half);
        Bitmap fitted(c.shown.width, c.shown.height);
        stretchDraw(reduced.decode(), fitted, Rect{0, 0, c.shown.width, c.shown.height});
        EXPECT_TRUE(loadPicture({large, PictureFit::FitScreen, kScreen}).bitmap->samePixels(fitted))
            << c.width << "x" << c.height;
    }

    // Screen, and full size of a picture that is not a JPEG: through the picture registry.
    const QString other = bmp(QStringLiteral("other.bmp"), 1600, 1200);
    Picture picture;
    picture.loadFromFile(local(other));
    Bitmap screen(1024, 767);
    picture.draw(screen, Rect{0, 0, 1024, 767});
    EXPECT_TRUE(loadPicture({other, PictureFit::FitScreen, kScreen}).bitmap->samePixels(screen));
    EXPECT_TRUE(
        loadPicture({other, PictureFit::FullSize, {}}).bitmap->samePixels(pattern(1600, 1200)));
}

TEST_F(PictureLoadersTest, GreyJpegComesOut24Bit) {
    // The decoder gives 8-bit grey for a one-component JPEG; every fit hands out 24 bits.
    const QString path = QStringLiteral(OLMO_TEST_DATA "/jpeg/libjpeg-turbo/testimggray.jpg");
    JpegImage probe;
    probe.loadFromFile(local(path));
    ASSERT_TRUE(probe.isGrayscale());
    for (const PictureFit fit : {PictureFit::PreviewQuality, PictureFit::PreviewFast,
                                 PictureFit::FitScreen, PictureFit::FullSize}) {
        SCOPED_TRACE(static_cast<int>(fit));
        const PictureResult r = loadPicture({path, fit, {100, 100}});
        ASSERT_TRUE(r.ok());
        EXPECT_EQ(r.bitmap->pixelFormat(), PixelFormat::pf24bit);
        EXPECT_EQ(r.fullWidth, 227);
        EXPECT_EQ(r.fullHeight, 149);
    }
}

TEST_F(PictureLoadersTest, FilesThatCannotBeShownGiveAnEmptyResult) {
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    // BMP data under a JPEG name: the JPEG decoder refuses it, and so does the registry,
    // which goes by the extension.
    const QString wrongData = dir.filePath(QStringLiteral("bmp-inside.jpg"));
    writeFile(wrongData, encodeBmp(pattern(20, 20)));
    const QString good = jpeg(QStringLiteral("good.jpg"), 600, 400);
    struct Case {
        QString path;
        PictureFit fit;
        PixelSize target;
    } cases[] = {
        {missing, PictureFit::PreviewQuality, kPreviewArea},
        {missing, PictureFit::PreviewFast, kPreviewArea},
        {missing, PictureFit::FitScreen, kScreen},
        {missing, PictureFit::FullSize, {}},
        {wrongData, PictureFit::PreviewQuality, kPreviewArea},
        {wrongData, PictureFit::PreviewFast, kPreviewArea},
        {wrongData, PictureFit::FitScreen, kScreen},
        {wrongData, PictureFit::FullSize, {}},
        {dir.path(), PictureFit::FullSize, {}},
        // An empty preview area cannot be fitted into.
        {good, PictureFit::PreviewQuality, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " fit " + std::to_string(static_cast<int>(c.fit)));
        const PictureResult r = loadPicture({c.path, c.fit, c.target});
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.fullWidth, 0);
        EXPECT_EQ(r.fullHeight, 0);
        EXPECT_EQ(r.request.path, c.path);
    }
}

TEST_F(PictureLoadersTest, TruncatedJpegStillShows) {
    // libjpeg fills what is missing with grey and only warns: the preview shows the rest.
    std::vector<std::uint8_t> bytes = JpegImage::encode(pattern(600, 400), 85);
    bytes.resize(bytes.size() / 2);
    const QString path = dir.filePath(QStringLiteral("cut.jpg"));
    writeFile(path, bytes);
    const PictureResult r = loadPicture({path, PictureFit::PreviewQuality, kPreviewArea});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.fullWidth, 600);
    EXPECT_EQ(r.bitmap->width(), 443);
    EXPECT_EQ(r.bitmap->height(), 295);
}

}  // namespace
