// The preview area on its own: the sizes the two loaders show, the placeholder for a file
// that cannot be read, and centring.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "codecs/JpegImage.h"
#include "widgets/PreviewPane.h"
#include "widgets/TImage.h"

using namespace olmo;

namespace {

void writeJpeg(const QString& path, int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) bitmap.scanLine(y)[0] = static_cast<std::uint8_t>(y);
    const std::vector<std::uint8_t> bytes = JpegImage::encode(bitmap, 50);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

QSize shownSize(const PreviewPane& pane) {
    return {pane.image()->picture().width(), pane.image()->picture().height()};
}

class PreviewPaneTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The main window's design size: a 443 x 345 area inside the 2-pixel bevel.
        m_pane.resize(447, 349);
        m_pane.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_pane));
        ASSERT_EQ(m_pane.area()->size(), QSize(443, 345));
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
    PreviewPane m_pane;
};

}  // namespace

TEST_F(PreviewPaneTest, LoadersFitThePictureToTheArea) {
    const struct {
        int width, height;
        bool quality;
        QSize shown;
    } cases[] = {
        {1600, 1200, true, {443, 332}},   // half scale 800x600, 332.25 rounds down
        {3600, 2700, true, {443, 333}},   // eighth scale 450x338, 332.76 rounds up
        {887, 600, true, {443, 299}},     // r = 2: half scale 444x300, 443/444*300 = 299.32
        {300, 200, true, {300, 200}},     // smaller than the panel: not enlarged
        {600, 400, false, {300, 200}},    // halved, then fits
        {360, 270, false, {360, 270}},    // no halving
        {1000, 950, false, {345, 327}},   // decoded 500x475: wider by 25, so height-based
        {1600, 1200, false, {443, 332}},  // decoded 800x600: 443 / 1.3333334 = 332.25
    };
    for (const auto& c : cases) {
        const QString path = file(QStringLiteral("p%1x%2.jpg").arg(c.width).arg(c.height));
        writeJpeg(path, c.width, c.height);
        m_pane.showFile(path, c.quality);
        EXPECT_EQ(shownSize(m_pane), c.shown)
            << c.width << "x" << c.height << (c.quality ? " quality" : " fast");
        EXPECT_EQ(m_pane.imageWidth(), c.width);
        EXPECT_EQ(m_pane.imageHeight(), c.height);
        EXPECT_EQ(m_pane.image()->picture().pixelFormat(), PixelFormat::pf24bit);
        // Centred in the area.
        EXPECT_EQ(m_pane.image()->pos(),
                  QPoint((443 - c.shown.width()) / 2, (345 - c.shown.height()) / 2));
    }
}

TEST_F(PreviewPaneTest, UnreadableOrMissingFileShowsThePlaceholderAndZeroSize) {
    writeJpeg(file("ok.jpg"), 100, 80);
    QFile junk(file("junk.jpg"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    for (bool quality : {true, false}) {
        for (const QString& path : {file("junk.jpg"), file("missing.jpg"), m_dir.path()}) {
            m_pane.showFile(file("ok.jpg"), quality);  // the previous size must not stay
            m_pane.showFile(path, quality);
            EXPECT_EQ(shownSize(m_pane), QSize(70, 70)) << path.toStdString();
            EXPECT_EQ(m_pane.imageWidth(), 0);
            EXPECT_EQ(m_pane.imageHeight(), 0);
        }
    }
    m_pane.clear();
    EXPECT_FALSE(m_pane.hasPicture());
}

TEST_F(PreviewPaneTest, ResizingRecentresWithoutLoadingAgain) {
    writeJpeg(file("a.jpg"), 1600, 1200);
    m_pane.showFile(file("a.jpg"), true);
    QFile::remove(file("a.jpg"));  // a second load would show the placeholder
    m_pane.resize(547, 409);
    QTest::qWait(20);
    EXPECT_EQ(shownSize(m_pane), QSize(443, 332));
    EXPECT_EQ(m_pane.image()->pos(), QPoint((543 - 443) / 2, (405 - 332) / 2));
}
