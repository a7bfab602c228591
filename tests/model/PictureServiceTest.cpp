// The picture service: what reaches a consumer (only its newest request, failures too), the
// cache and its budget, decodes ahead, cancelling and shutting down with work in flight.
//
// The worker hooks make the timing deterministic: a probe records which decodes start and
// can hold one file's decode until the test lets it go.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/Picture.h"
#include "model/PictureService.h"

using namespace olmo;
using namespace std::chrono_literals;

namespace {

// The preview area that every preview() request below targets.
const PixelSize kArea{443, 345};

// Only the middle byte of each pixel is written, as x + y wrapped to a byte, which is enough to
// tell decodes apart by size.
Bitmap pattern(int width, int height) {
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) b.scanLine(y)[3 * x + 1] = static_cast<std::uint8_t>(x + y);
    return b;
}

// The write is checked against the full length, so a short write fails the test instead of leaving
// a truncated JPEG that would decode differently.
void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())),
        static_cast<qint64>(bytes.size()));
}

// Watches the workers: which decodes start (in order), how many jobs ended, and holds the
// decode of one chosen file until released.
class WorkerProbe {
public:
    // Runs on a worker thread before each decode: it records the path and wakes any waiter, then
    // blocks while this path is the held one. The wait releases the mutex, so hold() and release()
    // on the test thread can still proceed.
    void before(const PictureRequest& r) {
        std::unique_lock lock(m_mutex);
        m_started.push_back(r.path);
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_held.isEmpty() || r.path != m_held; });
    }
    // Counts ended jobs, whether they succeeded or failed, so settle() can tell when every signal
    // a job sends has been queued.
    void after(const PictureRequest&) {
        std::lock_guard lock(m_mutex);
        ++m_finished;
        m_changed.notify_all();
    }
    // This must be called before the matching request; a decode that already passed before() is
    // not stopped by it.
    void hold(const QString& path) {
        std::lock_guard lock(m_mutex);
        m_held = path;
    }
    // Clearing the held path and notifying lets a blocked worker finish its decode.
    void release() {
        std::lock_guard lock(m_mutex);
        m_held.clear();
        m_changed.notify_all();
    }
    // Each wait gives up after 20 seconds and returns false, so a lost decode fails the assertion
    // instead of hanging the test.
    bool waitStarted(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_started.size() >= n; });
    }
    bool waitFinished(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_finished >= n; });
    }
    // Returns a copy taken under the lock, because workers may still be appending.
    QStringList started() {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QStringList m_started;
    int m_finished = 0;
    QString m_held;
};

// One ready signal unpacked: the consumer name and the result it carried.
struct Delivery {
    QString consumer;
    PictureResult result;
};

class PictureServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerCoreFormats(PictureRegistry::instance());
        ASSERT_TRUE(dir.isValid());
    }
    // stop() releases any held worker first, so destroying the service cannot block forever on a
    // join.
    void TearDown() override { stop(); }

    // A fresh service with a fresh probe->
    void start(int workers, std::size_t budget = PictureService::kDefaultBudget) {
        // The old service is destroyed before the probe is replaced, because its hooks hold a raw
        // pointer to the old probe and its workers could still call them.
        stop();
        probe = std::make_unique<WorkerProbe>();
        service = std::make_unique<PictureService>(nullptr, budget, workers);
        // Both hooks capture the raw probe pointer; this stays valid only because stop() destroys
        // the service before the probe is reset.
        service->setWorkerHooks([p = probe.get()](const PictureRequest& r) { p->before(r); },
                                [p = probe.get()](const PictureRequest& r) { p->after(r); });
        // The spy is attached before any request, so it counts every delivery of this service.
        spy = std::make_unique<QSignalSpy>(service.get(), &PictureService::ready);
    }
    void stop() {
        // Destroying the service joins its workers, and a worker blocked in before() on a held
        // path would never return.
        if (probe) probe->release();  // a held worker would never be joined
        spy.reset();
        service.reset();
    }

    QString jpeg(const QString& name, int width = 160, int height = 120) {
        const QString path = dir.filePath(name);
        writeFile(path, JpegImage::encode(pattern(width, height), 80));
        return path;
    }

    static PictureRequest preview(const QString& path) {
        return {path, PictureFit::PreviewQuality, kArea};
    }
    static PictureRequest full(const QString& path) { return {path, PictureFit::FullSize, {}}; }

    // Each spy entry holds the consumer name as argument 0 and the PictureResult wrapped in a
    // QVariant as argument 1.
    std::vector<Delivery> delivered() const {
        std::vector<Delivery> out;
        for (const QList<QVariant>& args : *spy)
            out.push_back({args.at(0).toString(), qvariant_cast<PictureResult>(args.at(1))});
        return out;
    }
    // Runs the event loop in 10 ms slices until n signals have arrived or 20 seconds have passed.
    bool waitDelivered(qsizetype n) {
        const QDeadlineTimer deadline(20000);
        while (spy->count() < n && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return spy->count() >= n;
    }
    // Once n jobs have ended, everything they sent is in the event queue: run it.
    void settle(int jobs) {
        // The finished count is cumulative since start(), so callers pass the total number of jobs
        // so far, not the number since the last settle.
        ASSERT_TRUE(probe->waitFinished(jobs));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<WorkerProbe> probe;
    QTemporaryDir dir;
    std::unique_ptr<PictureService> service;
    std::unique_ptr<QSignalSpy> spy;
};

// ---------------------------------------------------------------------------------------
// What a consumer is given

TEST_F(PictureServiceTest, NewerRequestSupersedesAnOlderOne) {
    enum class Older { StillDecoding, AlreadySent };
    struct Case {
        const char* name;
        Older older;
        bool newerCached;
    } cases[] = {
        {"older still decoding", Older::StillDecoding, false},
        {"older result already sent, not yet run", Older::AlreadySent, false},
        {"newer one from the cache", Older::StillDecoding, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh single-worker service per case, so decodes run one after another and the probe
        // counts start from zero.
        start(1);
        const QString slow = jpeg(QStringLiteral("slow.jpg"), 640, 480);
        const QString fast = jpeg(QStringLiteral("fast.jpg"), 200, 100);
        if (c.newerCached) {
            // decodeNow caches fast.jpg on this thread, so the newer request below is answered at
            // once.
            ASSERT_TRUE(service->decodeNow(preview(fast)).ok());
        }
        if (c.older == Older::StillDecoding) probe->hold(slow);
        // A miss returns no value; the result arrives later through the ready signal.
        EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(slow)));
        if (c.older == Older::StillDecoding) {
            ASSERT_TRUE(probe->waitStarted(1));
        } else {
            // The worker has finished and queued its signal, but no events have run, so the older
            // result is still waiting in the event queue when the newer request arrives.
            ASSERT_TRUE(probe->waitFinished(1));  // the event loop has not run since
        }

        const std::optional<PictureResult> now =
            service->request(QStringLiteral("preview"), preview(fast));
        EXPECT_EQ(now.has_value(), c.newerCached);
        probe->release();
        // Only slow.jpg is decoded when fast.jpg is already cached; otherwise both are, making two
        // jobs.
        settle(c.newerCached ? 1 : 2);

        const std::vector<Delivery> got = delivered();
        if (c.newerCached) {
            // The newer answer came back directly, and the late result for slow.jpg belongs to a
            // superseded request, so no signal reaches the consumer.
            EXPECT_TRUE(got.empty());
            continue;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].consumer, QStringLiteral("preview"));
        EXPECT_EQ(got[0].result.request.path, fast);
        EXPECT_TRUE(got[0].result.ok());
        EXPECT_EQ(got[0].result.fullWidth, 200);
        // The superseded decode is not wasted: it is in the cache.
        EXPECT_TRUE(service->request(QStringLiteral("other"), preview(slow)));
    }
}

// A request under one consumer name does not supersede a request under another, so both results
// are delivered, in the order the single worker ran them.
TEST_F(PictureServiceTest, ConsumersAreIndependent) {
    start(1);
    const QString a = jpeg(QStringLiteral("a.jpg"));
    const QString b = jpeg(QStringLiteral("b.jpg"), 90, 60);
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(a)));
    EXPECT_FALSE(service->request(QStringLiteral("editor"), full(b)));
    settle(2);
    const std::vector<Delivery> got = delivered();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].consumer, QStringLiteral("preview"));
    EXPECT_EQ(got[0].result.request.path, a);
    EXPECT_EQ(got[1].consumer, QStringLiteral("editor"));
    // A full-size request keeps the stored width of 90.
    EXPECT_EQ(got[1].result.bitmap->width(), 90);
}

TEST_F(PictureServiceTest, VanishedFileGivesAFailedResult) {
    start(1);
    // Gone before the request, and gone while the request waited for the worker.
    const QString before = jpeg(QStringLiteral("before.jpg"));
    QFile::remove(before);
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(before)));
    ASSERT_TRUE(waitDelivered(1));

    const QString blocker = jpeg(QStringLiteral("blocker.jpg"));
    const QString during = jpeg(QStringLiteral("during.jpg"));
    // With one worker held on blocker.jpg, the request for during.jpg stays queued, so its file
    // can be removed before its decode begins.
    probe->hold(blocker);
    service->request(QStringLiteral("other"), preview(blocker));
    ASSERT_TRUE(probe->waitStarted(1));
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(during)));
    QFile::remove(during);
    probe->release();
    settle(2);

    const std::vector<Delivery> got = delivered();
    // got[1] is the successful decode of blocker.jpg for the consumer "other".
    ASSERT_EQ(got.size(), 3u);
    for (const Delivery& d : {got[0], got[2]}) {
        EXPECT_EQ(d.consumer, QStringLiteral("preview"));
        EXPECT_FALSE(d.result.ok());
        EXPECT_EQ(d.result.fullWidth, 0);
        EXPECT_EQ(d.result.fullHeight, 0);
    }
    EXPECT_EQ(got[0].result.request.path, before);
    EXPECT_EQ(got[2].result.request.path, during);
    // Only the blocker's bitmap is in the cache, so neither failure was stored.
    EXPECT_EQ(service->cacheBytes(), got[1].result.bitmap->sizeInBytes());  // failures not kept
}

// ---------------------------------------------------------------------------------------
// The cache

TEST_F(PictureServiceTest, CachedRequestIsAnsweredAtOnceWithoutSignal) {
    start(1);
    const QString a = jpeg(QStringLiteral("a.jpg"), 160, 120);
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(a)));
    settle(1);
    ASSERT_EQ(spy->count(), 1);
    const PictureResult first = delivered()[0].result;

    const std::optional<PictureResult> again =
        service->request(QStringLiteral("preview"), preview(a));
    ASSERT_TRUE(again);
    // The same bitmap pointer shows that the hit shares the cached picture rather than decoding
    // again.
    EXPECT_EQ(again->bitmap, first.bitmap);  // the same picture, not a new decode
    EXPECT_EQ(again->fullWidth, 160);
    // Another fit or another target is another picture.
    EXPECT_FALSE(service->request(QStringLiteral("x"), {a, PictureFit::PreviewFast, kArea}));
    EXPECT_FALSE(service->request(QStringLiteral("y"), {a, PictureFit::PreviewQuality, {100, 80}}));
    // Three jobs in total: the first decode plus the two misses.
    settle(3);
    EXPECT_EQ(spy->count(), 3);

    // A rewritten file is decoded afresh.
    writeFile(a, JpegImage::encode(pattern(80, 60), 80));
    // The file was rewritten at 80 x 60, and the expected miss shows the old 160 x 120 entry is
    // not served for it.
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(a)));
    settle(4);
    ASSERT_EQ(spy->count(), 4);
    EXPECT_EQ(delivered()[3].result.fullWidth, 80);
}

TEST_F(PictureServiceTest, CacheStaysWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    // 100 x 100 at 24 bits is 30000 bytes: room for two.
    start(1, 65000);
    const QString a = jpeg(QStringLiteral("a.jpg"), 100, 100);
    const QString b = jpeg(QStringLiteral("b.jpg"), 100, 100);
    const QString c = jpeg(QStringLiteral("c.jpg"), 100, 100);
    const auto cached = [&](const QString& path) {
        return service->request(QStringLiteral("probe"), full(path)).has_value();
    };
    // decodeNow decodes on this thread and stores the result in the cache.
    EXPECT_TRUE(service->decodeNow(full(a)).ok());
    EXPECT_TRUE(service->decodeNow(full(b)).ok());
    EXPECT_EQ(service->cacheBytes(), 60000u);
    // A hit refreshes recency, so b becomes the least recently used entry.
    EXPECT_TRUE(cached(a));  // a is now the most recently used
    // Adding c would exceed the budget, so b is evicted.
    EXPECT_TRUE(service->decodeNow(full(c)).ok());
    EXPECT_EQ(service->cacheBytes(), 60000u);
    EXPECT_TRUE(cached(a));
    EXPECT_TRUE(cached(c));
    // This miss is also a request, so the worker is now asked to decode b.
    EXPECT_FALSE(cached(b));
    // a was touched before c at the two checks above, so a is the entry evicted when b is stored.
    settle(1);  // the miss above asked the worker for b, which now pushes a out
    EXPECT_EQ(service->cacheBytes(), 60000u);
    EXPECT_TRUE(cached(b));

    // A picture larger than the whole budget is delivered but not kept.
    const QString huge = jpeg(QStringLiteral("huge.jpg"), 200, 200);
    const std::size_t before = service->cacheBytes();
    EXPECT_TRUE(service->decodeNow(full(huge)).ok());
    // decodeNow did not keep the huge picture, so this request misses and queues a decode.
    EXPECT_FALSE(service->request(QStringLiteral("editor"), full(huge)));
    settle(2);
    // The first delivery was b for "probe"; the second is the huge picture for "editor".
    ASSERT_TRUE(waitDelivered(2));
    const PictureResult big = delivered().back().result;
    EXPECT_TRUE(big.ok());
    EXPECT_EQ(big.bitmap->width(), 200);
    // The oversized result was not inserted, so nothing was evicted to make room for it.
    EXPECT_EQ(service->cacheBytes(), before);
    EXPECT_TRUE(cached(b));
    EXPECT_TRUE(cached(c));
}

TEST_F(PictureServiceTest, DecodeNowMatchesTheLoaderAndFillsTheCache) {
    start(1);
    const QString a = jpeg(QStringLiteral("a.jpg"), 640, 480);
    const PictureResult now = service->decodeNow(preview(a));
    ASSERT_TRUE(now.ok());
    EXPECT_TRUE(now.bitmap->samePixels(*loadPicture(preview(a)).bitmap));
    EXPECT_EQ(service->decodeNow(preview(a)).bitmap, now.bitmap);
    EXPECT_TRUE(service->request(QStringLiteral("preview"), preview(a)));
    // A missing file gives a failed result rather than an exception.
    EXPECT_FALSE(service->decodeNow(preview(dir.filePath(QStringLiteral("none.jpg")))).ok());
    // Every decode here went through decodeNow, so the worker hooks never ran.
    EXPECT_TRUE(probe->started().isEmpty());  // the workers did nothing
}

// ---------------------------------------------------------------------------------------
// Decoding ahead

TEST_F(PictureServiceTest, FailingDecodeAheadLeavesNoTrace) {
    start(1);
    // A damaged file that is later repaired in place with the same size and time stamp: a
    // cached failure would hide the good picture.
    const std::vector<std::uint8_t> good = JpegImage::encode(pattern(120, 90), 80);
    const QString path = dir.filePath(QStringLiteral("repaired.jpg"));
    // Access and modification times are pinned to one fixed value for both versions of the file.
    const timespec stamp[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    // Bytes of the good JPEG's length that are not a JPEG, so the decode ahead fails.
    writeFile(path, std::vector<std::uint8_t>(good.size(), 0xAB));
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), stamp, 0), 0);
    struct stat damaged {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &damaged), 0);

    // A failed decode ahead sends no signal and stores nothing.
    service->prefetch(preview(path));
    settle(1);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(service->cacheBytes(), 0u);

    writeFile(path, good);
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), stamp, 0), 0);
    struct stat repaired {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &repaired), 0);
    // Size, inode and modification seconds match, so the repaired file cannot be told from the
    // damaged one by these fields.
    ASSERT_EQ(repaired.st_size, damaged.st_size);
    ASSERT_EQ(repaired.st_ino, damaged.st_ino);
    ASSERT_EQ(repaired.st_mtim.tv_sec, damaged.st_mtim.tv_sec);

    // The request must miss and decode again, which only happens because the failure was not
    // cached.
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(path)));
    // Two jobs in total: the failed decode ahead and this request.
    settle(2);
    ASSERT_EQ(spy->count(), 1);
    EXPECT_TRUE(delivered()[0].result.ok());
}

TEST_F(PictureServiceTest, RequestsGoBeforeDecodesAhead) {
    start(1);
    const QString first = jpeg(QStringLiteral("first.jpg"));
    const QString next = jpeg(QStringLiteral("next.jpg"));
    const QString previous = jpeg(QStringLiteral("previous.jpg"));
    const QString shown = jpeg(QStringLiteral("shown.jpg"));
    probe->hold(first);
    // One worker held on first.jpg, so the decodes ahead and the later request all queue behind
    // it.
    service->request(QStringLiteral("preview"), preview(first));
    ASSERT_TRUE(probe->waitStarted(1));
    service->prefetch(preview(next));
    service->prefetch(preview(previous));
    service->request(QStringLiteral("other"), preview(shown));
    probe->release();
    settle(4);
    // The request for shown.jpg is run before both decodes ahead, and the decodes ahead keep the
    // order they were queued in.
    EXPECT_EQ(probe->started(), (QStringList{first, shown, next, previous}));
    // The decodes ahead are cached and cost no signal.
    EXPECT_EQ(spy->count(), 2);
    EXPECT_TRUE(service->request(QStringLiteral("preview"), preview(next)));
    EXPECT_TRUE(service->request(QStringLiteral("preview"), preview(previous)));
}

TEST_F(PictureServiceTest, DecodesAheadLeaveAWorkerForRequests) {
    start(2);
    const QString ahead1 = jpeg(QStringLiteral("ahead1.jpg"));
    const QString ahead2 = jpeg(QStringLiteral("ahead2.jpg"));
    const QString shown = jpeg(QStringLiteral("shown.jpg"));
    probe->hold(ahead1);
    service->prefetch(preview(ahead1));
    ASSERT_TRUE(probe->waitStarted(1));
    // The second decode ahead waits even though a worker is idle, leaving that worker free for
    // requests.
    service->prefetch(preview(ahead2));  // waits: one decode ahead at a time
    service->request(QStringLiteral("preview"), preview(shown));
    // Delivered while the decode ahead is still held.
    ASSERT_TRUE(waitDelivered(1));
    EXPECT_EQ(delivered()[0].result.request.path, shown);
    // ahead2.jpg has not started while ahead1.jpg is held.
    EXPECT_EQ(probe->started(), (QStringList{ahead1, shown}));
    probe->release();
    // Three jobs: ahead1.jpg, shown.jpg and the ahead2.jpg decode that ran after the release.
    settle(3);
}

TEST_F(PictureServiceTest, RequestJoinsTheDecodeAheadOfTheSamePicture) {
    start(2);
    const QString next = jpeg(QStringLiteral("next.jpg"));
    probe->hold(next);
    service->prefetch(preview(next));
    ASSERT_TRUE(probe->waitStarted(1));
    // The request misses the cache but attaches to the decode ahead already running for the same
    // picture instead of queuing another.
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(next)));
    probe->release();
    ASSERT_TRUE(waitDelivered(1));
    // Waiting for the finished job as well makes sure the after() hook ran before the started list
    // is read.
    settle(1);
    EXPECT_EQ(probe->started(), QStringList{next});  // one decode for both
    EXPECT_EQ(spy->count(), 1);
    EXPECT_TRUE(delivered()[0].result.ok());
}

// ---------------------------------------------------------------------------------------
// Cancelling and shutting down

TEST_F(PictureServiceTest, CancelAllDropsQueuedWorkAndResultsInFlight) {
    start(1);
    const QString running = jpeg(QStringLiteral("running.jpg"));
    const QString queued = jpeg(QStringLiteral("queued.jpg"));
    const QString ahead = jpeg(QStringLiteral("ahead.jpg"));
    const QString after = jpeg(QStringLiteral("after.jpg"), 64, 48);
    probe->hold(running);
    service->request(QStringLiteral("preview"), preview(running));
    ASSERT_TRUE(probe->waitStarted(1));
    // These two join the queue behind the held decode, and cancelAll() removes them together with
    // the decode ahead.
    service->request(QStringLiteral("info"), preview(queued));
    service->prefetch(preview(ahead));
    service->cancelAll();
    service->request(QStringLiteral("probe"), preview(after));
    probe->release();
    settle(2);

    // The queued request and the decode ahead never started; only the decode that was running and
    // the request made after cancelAll() did.
    EXPECT_EQ(probe->started(), (QStringList{running, after}));
    const std::vector<Delivery> got = delivered();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result.request.path, after);
    // The decode that was running is neither delivered nor kept.
    EXPECT_EQ(service->cacheBytes(), got[0].result.bitmap->sizeInBytes());
}

TEST_F(PictureServiceTest, RequestAfterCancelAllDoesNotJoinTheDiscardedDecode) {
    start(1);
    const QString a = jpeg(QStringLiteral("a.jpg"));
    probe->hold(a);
    service->request(QStringLiteral("preview"), preview(a));
    ASSERT_TRUE(probe->waitStarted(1));
    service->cancelAll();
    // The cancelled decode of a.jpg is still running, but the new request does not attach to it
    // and queues a fresh decode.
    EXPECT_FALSE(service->request(QStringLiteral("preview"), preview(a)));
    probe->release();
    settle(2);
    // a.jpg is decoded twice, and only the second result is delivered.
    EXPECT_EQ(probe->started(), (QStringList{a, a}));
    ASSERT_EQ(spy->count(), 1);
    EXPECT_TRUE(delivered()[0].result.ok());
}

TEST_F(PictureServiceTest, DestroyedWithWorkInFlight) {
    // Work running, queued and already sent but not yet delivered when the service goes.
    const QString big = jpeg(QStringLiteral("big.jpg"), 1600, 1200);
    std::vector<QString> files;
    for (int i = 0; i < 6; ++i) files.push_back(jpeg(QStringLiteral("f%1.jpg").arg(i), 400, 300));
    start(2);
    service->request(QStringLiteral("sent"), preview(files[0]));
    // files[0]'s result has been sent, but no events have run, so it is still undelivered.
    ASSERT_TRUE(probe->waitFinished(1));
    service->request(QStringLiteral("preview"), full(big));
    for (const QString& f : files) service->prefetch(preview(f));
    // At least two decodes have begun on the two workers, with decodes ahead still queued behind
    // them.
    ASSERT_TRUE(probe->waitStarted(2));
    // The spy is dropped before the service it watches.
    spy.reset();
    service.reset();                    // joins the workers
    QCoreApplication::processEvents();  // the undelivered result died with the service
    // Passing means that destruction with work running, queued and undelivered neither crashed nor
    // hung.
    SUCCEED();
}

}  // namespace
