// The preview area on its own: the sizes the two loaders show, the placeholder for a file
// that cannot be read, centring, and waiting for pictures decoded on a worker.

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "codecs/JpegImage.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "widgets/PreviewPane.h"
#include "widgets/TImage.h"

using namespace olmo;

namespace {

using olmo::testing::writeJpeg;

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
    // Asks for path and waits until the pane shows it.
    void show(const QString& path, bool quality) {
        m_pane.showFile(path, quality);
        EXPECT_TRUE(olmo::testing::waitUntil([&] { return !m_pane.isLoading(); }))
            << path.toStdString();
    }

    QTemporaryDir m_dir;
    // What the worker hooks use lives longer than the pane and its workers.
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    std::atomic<int> m_decoded = 0;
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
        show(path, c.quality);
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
            show(file("ok.jpg"), quality);  // the previous size must not stay
            show(path, quality);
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
    show(file("a.jpg"), true);
    QFile::remove(file("a.jpg"));  // a second load would show the placeholder
    m_pane.resize(547, 409);
    QTest::qWait(20);
    EXPECT_EQ(shownSize(m_pane), QSize(443, 332));
    EXPECT_EQ(m_pane.image()->pos(), QPoint((543 - 443) / 2, (405 - 332) / 2));
}

// A slow picture asked for first and a quick one asked for after it: only the second is
// shown and reported, and the busy cursor shows exactly while the pane waits.
TEST_F(PreviewPaneTest, ANewerFileSupersedesOneStillDecoding) {
    writeJpeg(file("slow.jpg"), 1600, 1200);
    writeJpeg(file("quick.jpg"), 300, 200);
    m_pane.pictures().setWorkerHooks(
        [this](const PictureRequest& request) {
            if (!request.path.endsWith("slow.jpg")) return;
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [this] { return m_release; });
        },
        {});
    QSignalSpy shown(&m_pane, &PreviewPane::pictureShown);
    QStringList ran;
    m_pane.showFile(file("slow.jpg"), true, [&] { ran << "slow"; });
    EXPECT_TRUE(m_pane.isLoading());
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    m_pane.showFile(file("quick.jpg"), true, [&] { ran << "quick"; });
    EXPECT_TRUE(olmo::testing::waitUntil([&] { return !m_pane.isLoading(); }));
    {
        std::lock_guard lock(m_mutex);
        m_release = true;
    }
    m_released.notify_all();
    QTest::qWait(100);  // the slow result would arrive now
    EXPECT_EQ(ran, QStringList{"quick"});
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), file("quick.jpg"));
    EXPECT_EQ(shownSize(m_pane), QSize(300, 200));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// A picture decoded ahead, or shown before at the same size, is shown at once.
TEST_F(PreviewPaneTest, PicturesDecodedAheadShowAtOnce) {
    writeJpeg(file("a.jpg"), 800, 600);
    writeJpeg(file("b.jpg"), 600, 800);
    show(file("a.jpg"), false);
    m_pane.pictures().setWorkerHooks({}, [this](const PictureRequest&) { ++m_decoded; });
    m_pane.prefetch({file("b.jpg")});
    ASSERT_TRUE(olmo::testing::waitUntil([&] { return m_decoded == 1; }));
    bool ran = false;
    m_pane.showFile(file("b.jpg"), false, [&] { ran = true; });
    EXPECT_TRUE(ran);  // synchronously, without a trip through the event loop
    EXPECT_FALSE(m_pane.isLoading());
    EXPECT_EQ(m_pane.imageWidth(), 600);
    m_pane.showFile(file("a.jpg"), false);
    EXPECT_FALSE(m_pane.isLoading());
    EXPECT_EQ(m_pane.imageWidth(), 800);
}

// Clearing drops a picture still on its way.
TEST_F(PreviewPaneTest, ClearDropsThePictureOnItsWay) {
    writeJpeg(file("a.jpg"), 1600, 1200);
    bool ran = false;
    m_pane.showFile(file("a.jpg"), true, [&] { ran = true; });
    m_pane.clear();
    EXPECT_FALSE(m_pane.isLoading());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    QTest::qWait(300);
    EXPECT_FALSE(ran);
    EXPECT_FALSE(m_pane.hasPicture());
}
