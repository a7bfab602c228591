// The thumbnail service: results in list order with the single-threaded renderer's pixels,
// Stop after the thumbnail in progress, a read error ending the build, a new build dropping
// the old one.

#include "model/ThumbnailService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <vector>

#include "ThumbnailTestFiles.h"
#include "codecs/Picture.h"
#include "model/ThumbnailCache.h"
#include "support/Wait.h"

using namespace olmo;
using namespace olmo::testing;

namespace {

// The lambdas capture this, so a Recorder must be disconnected or outlived by the service before
// it is destroyed.
struct Recorder {
    std::vector<ThumbnailItem> items;
    // Each end is recorded with the count of thumbnails delivered; a correct build gives exactly
    // one.
    std::vector<std::pair<ThumbnailBuildEnd, int>> ends;
    std::vector<std::pair<int, QString>> failures;

    explicit Recorder(ThumbnailService& service) {
        QObject::connect(&service, &ThumbnailService::thumbnailReady,
                         [this](const ThumbnailItem& item) { items.push_back(item); });
        QObject::connect(&service, &ThumbnailService::finished,
                         [this](ThumbnailBuildEnd end, int n) { ends.emplace_back(end, n); });
        QObject::connect(&service, &ThumbnailService::failed,
                         [this](int index, const QString&, const QString& message) {
                             failures.emplace_back(index, message);
                         });
    }
    bool waitFinished() {
        // Returns false if no finished signal came while waiting; callers assert on the result.
        return waitUntil([this] { return !ends.empty(); });
    }
};

class ThumbnailServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCoreFormats(PictureRegistry::instance());
        ASSERT_TRUE(m_dir.isValid());
    }
    QString folder() const { return m_dir.path(); }

    // The same file n times: cheap to write, and enough to keep several workers busy.
    QStringList copies(int n) {
        const QString first = folder() + QStringLiteral("/c000.jpg");
        writeBytes(first, JpegImage::encode(photoLike(400, 300)));
        QStringList paths{first};
        for (int i = 1; i < n; ++i) {
            paths << folder() + QStringLiteral("/c%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            // Copying the first file is cheaper than encoding each one again.
            QFile::copy(first, paths.last());
        }
        return paths;
    }

private:
    QTemporaryDir m_dir;
};

}  // namespace

TEST_F(ThumbnailServiceTest, ParallelThumbnailsAreTheSingleThreadedOnesInOrder) {
    const QStringList paths = mixedPictures(folder(), 24);
    ThumbnailStyle style;
    style.cell = {60, 60};
    style.background = {1, 2, 3};
    // One worker and four must give identical results, so any reordering or pixel difference from
    // running in parallel shows up here.
    for (const int threads : {1, 4}) {
        ThumbnailService service;
        service.setThreadCount(threads);
        Recorder r(service);
        service.start(paths, style);
        ASSERT_TRUE(r.waitFinished());
        ASSERT_EQ(r.items.size(), 24u) << threads;
        EXPECT_EQ(
            r.ends,
            (std::vector<std::pair<ThumbnailBuildEnd, int>>{{ThumbnailBuildEnd::Complete, 24}}));
        for (int i = 0; i < 24; ++i) {
            const ThumbnailItem& item = r.items[static_cast<std::size_t>(i)];
            // Items arrive in list order even when later files finish first on other threads.
            ASSERT_EQ(item.index, i);
            EXPECT_EQ(item.path, paths[i]);
            const Thumbnail single = renderThumbnailFile(local(paths[i]), style);
            EXPECT_TRUE(item.cell.samePixels(single.cell)) << i << " with " << threads;
            EXPECT_EQ(item.placed, single.placed) << i;
            // mixedPictures writes text for i % 7 == 5, e.g. indexes 5, 12 and 19; these are not
            // decoded and get a placeholder.
            EXPECT_EQ(item.decoded, i % 7 != 5) << i;  // text files get the placeholder
        }
    }
}

TEST_F(ThumbnailServiceTest, StopKeepsTheThumbnailInProgressAndNothingAfter) {
    const QStringList paths = copies(100);
    {
        // Stop pressed while the 6th was being made: the 6th is kept, nothing after it.
        ThumbnailService service;
        service.setThreadCount(4);
        Recorder r(service);
        QObject::connect(&service, &ThumbnailService::thumbnailReady,
                         [&service](const ThumbnailItem& item) {
                             // Index 5 is the sixth thumbnail, so stopping from its own signal
                             // must keep it and drop everything after.
                             if (item.index == 5) service.stop();
                         });
        service.start(paths, {});
        ASSERT_TRUE(r.waitFinished());
        // The wait lets signals from workers that were still busy arrive, so any thumbnail after
        // the sixth would be counted.
        QTest::qWait(50);
        EXPECT_EQ(r.items.size(), 6u);
        EXPECT_EQ(
            r.ends,
            (std::vector<std::pair<ThumbnailBuildEnd, int>>{{ThumbnailBuildEnd::Stopped, 6}}));
        EXPECT_FALSE(service.isRunning());
    }
    {
        // Stop before anything arrived: the first thumbnail is the one in progress.
        ThumbnailService service;
        Recorder r(service);
        service.start(paths, {});
        // Stop comes straight after start, before any event is handled, yet the thumbnail in
        // progress, index 0, is still delivered.
        service.stop();
        ASSERT_TRUE(r.waitFinished());
        ASSERT_EQ(r.items.size(), 1u);
        EXPECT_EQ(r.items[0].index, 0);
        EXPECT_EQ(r.ends.front(), std::pair(ThumbnailBuildEnd::Stopped, 1));
    }
}

TEST_F(ThumbnailServiceTest, AReadErrorEndsTheBuildAfterTheThumbnailsBeforeIt) {
    QStringList paths = mixedPictures(folder(), 6);
    // A folder named like a picture cannot be read as a file, which gives a read error.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("folder.jpg")));
    // Inserted at index 2, it lets indexes 0 and 1 finish first; with three workers, later files
    // may already be done but must not be delivered.
    paths.insert(2, folder() + QStringLiteral("/folder.jpg"));
    ThumbnailService service;
    service.setThreadCount(3);
    Recorder r(service);
    service.start(paths, {});
    ASSERT_TRUE(r.waitFinished());
    QTest::qWait(50);
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[1].index, 1);
    ASSERT_EQ(r.failures.size(), 1u);
    EXPECT_EQ(r.failures[0].first, 2);
    EXPECT_FALSE(r.failures[0].second.isEmpty());
    // The build ends as Failed, counting only the two thumbnails before the error.
    EXPECT_EQ(r.ends,
              (std::vector<std::pair<ThumbnailBuildEnd, int>>{{ThumbnailBuildEnd::Failed, 2}}));
}

TEST_F(ThumbnailServiceTest, ANewBuildDropsTheOldOne) {
    const QStringList many = copies(60);
    const QStringList few = mixedPictures(folder(), 3);
    ThumbnailService service;
    Recorder r(service);
    service.start(many, {});
    // Starting again at once drops the first build; none of its 60 items may show up.
    service.start(few, {});
    ASSERT_TRUE(r.waitFinished());
    QTest::qWait(50);
    ASSERT_EQ(r.items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(r.items[i].path, few[static_cast<int>(i)]);
    // The dropped build does not report an end of its own.
    EXPECT_EQ(r.ends.size(), 1u);

    // An empty list finishes at once; a service destroyed mid-build leaves quietly.
    r.ends.clear();
    // An empty list ends as Complete with 0.
    service.start({}, {});
    ASSERT_TRUE(r.waitFinished());
    EXPECT_EQ(r.ends.front(), std::pair(ThumbnailBuildEnd::Complete, 0));
    auto doomed = std::make_unique<ThumbnailService>();
    doomed->start(many, {});
    // Destroying the service while workers are busy must not crash or deliver signals later; the
    // wait gives stray events a chance to run.
    doomed.reset();
    QTest::qWait(20);
}

TEST_F(ThumbnailServiceTest, ASecondBuildComesFromTheCacheUnchanged) {
    const QStringList paths = mixedPictures(folder(), 14);
    QTemporaryDir cacheDir;
    // The service shares ownership of the cache, so the cache lives as long as either holds it.
    auto cache = std::make_shared<ThumbnailCache>(local(cacheDir.path()));
    ThumbnailService service;
    service.setCache(cache);
    std::vector<ThumbnailItem> builds[2];
    for (auto& items : builds) {
        Recorder r(service);
        service.start(paths, {});
        ASSERT_TRUE(r.waitFinished());
        items = r.items;
        // Disconnecting before this Recorder goes out of scope keeps the service from calling into
        // a destroyed object during the second build.
        QObject::disconnect(&service, nullptr, nullptr, nullptr);
    }
    ASSERT_EQ(builds[0].size(), 14u);
    ASSERT_EQ(builds[1].size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_FALSE(builds[0][i].fromCache);
        // Every item of the second build, including the placeholders, comes from the cache with
        // unchanged pixels.
        EXPECT_TRUE(builds[1][i].fromCache) << i;
        EXPECT_TRUE(builds[1][i].cell.samePixels(builds[0][i].cell)) << i;
        EXPECT_EQ(builds[1][i].placed, builds[0][i].placed);
        EXPECT_EQ(builds[1][i].decoded, builds[0][i].decoded);
    }
}
