#include "model/PictureService.h"

#include <sys/stat.h>

#include <QFile>
#include <QHashFunctions>
#include <QMetaObject>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace olmo {

namespace {

// Decodes ahead that may wait in the queue; older ones are dropped when more arrive.
constexpr std::size_t kMaxQueuedAhead = 4;

// What identifies one version of a file: a file replaced, rewritten or touched gets a new one.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

std::optional<FileStamp> stampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileStamp{
        static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
        static_cast<std::int64_t>(st.st_size),
        static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

struct CacheKey {
    QString path;
    FileStamp stamp;
    PictureFit fit = PictureFit::PreviewQuality;
    PixelSize target;
    bool exifOrientation = false;
    friend bool operator==(const CacheKey&, const CacheKey&) = default;
};

struct CacheKeyHash {
    std::size_t operator()(const CacheKey& key) const noexcept {
        std::size_t h = qHash(key.path);
        const auto mix = [&h](std::uint64_t v) {
            h ^= std::hash<std::uint64_t>{}(v) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        };
        mix(key.stamp.inode);
        mix(static_cast<std::uint64_t>(key.stamp.size));
        mix(static_cast<std::uint64_t>(key.stamp.modifiedNs));
        mix(static_cast<std::uint64_t>(key.fit));
        mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.target.width)) << 32) |
            static_cast<std::uint32_t>(key.target.height));
        mix(key.exifOrientation ? 1 : 0);
        return h;
    }
};

struct QStringHash {
    std::size_t operator()(const QString& s) const noexcept { return qHash(s); }
};

// The target does not matter for a full-size picture: one cache entry serves every caller.
PictureRequest normalised(const PictureRequest& request) {
    PictureRequest r = request;
    if (r.fit == PictureFit::FullSize) r.target = PixelSize{};
    return r;
}

CacheKey keyFor(const PictureRequest& normalisedRequest, const FileStamp& stamp) {
    return {normalisedRequest.path, stamp, normalisedRequest.fit, normalisedRequest.target,
            normalisedRequest.exifOrientation};
}

// A consumer waiting for a job's result, with the request it made and its ticket.
struct Waiter {
    QString consumer;
    quint64 ticket = 0;
    PictureRequest request;
};

enum class Queue : std::uint8_t { None, Wanted, Ahead };

struct Job {
    PictureRequest request;
    CacheKey key;
    std::vector<Waiter> waiters;
    quint64 epoch = 0;
    bool ahead = false;          // decoded ahead for the cache as well
    bool countsAsAhead = false;  // running in one of the slots decodes ahead may take
    bool running = false;
    Queue queue = Queue::None;
};
using JobPtr = std::shared_ptr<Job>;

}  // namespace

struct PictureService::Outgoing {
    QString consumer;
    quint64 ticket = 0;
    PictureResult result;
};

namespace {

struct CacheEntry {
    CacheKey key;
    PictureResult result;
    std::size_t bytes = 0;
};

}  // namespace

struct PictureService::State {
    std::size_t budget = 0;
    int maxAheadRunning = 1;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    quint64 epoch = 0;  // raised by cancelAll: older jobs are discarded
    quint64 lastTicket = 0;

    std::deque<JobPtr> wanted;  // jobs some consumer waits for, first in first out
    std::deque<JobPtr> ahead;   // decodes ahead nobody waits for yet
    std::unordered_map<CacheKey, JobPtr, CacheKeyHash> pending;  // queued or running, by key
    int aheadRunning = 0;
    // Each consumer's newest ticket; a result is delivered only under that ticket.
    std::unordered_map<QString, quint64, QStringHash> latest;

    std::list<CacheEntry> lru;  // most recently used first
    std::unordered_map<CacheKey, std::list<CacheEntry>::iterator, CacheKeyHash> index;
    std::size_t bytes = 0;

    // Results on their way to the owner's thread, and whether a drain is already asked for.
    std::vector<Outgoing> outbox;
    bool drainAsked = false;

    JobHook beforeDecode;
    JobHook afterJob;
    std::vector<std::thread> workers;

    bool canRun() const {
        return !wanted.empty() || (!ahead.empty() && aheadRunning < maxAheadRunning);
    }

    JobPtr takeJob() {
        JobPtr job;
        if (!wanted.empty()) {
            job = wanted.front();
            wanted.pop_front();
        } else {
            job = ahead.front();
            ahead.pop_front();
            job->countsAsAhead = true;
            ++aheadRunning;
        }
        job->queue = Queue::None;
        job->running = true;
        return job;
    }

    void enqueue(const JobPtr& job, Queue queue) {
        job->queue = queue;
        if (queue == Queue::Wanted) {
            wanted.push_back(job);
            return;
        }
        ahead.push_back(job);
        while (ahead.size() > kMaxQueuedAhead) {
            pending.erase(ahead.front()->key);
            ahead.front()->queue = Queue::None;
            ahead.pop_front();
        }
    }

    void unqueue(const JobPtr& job) {
        if (job->queue == Queue::Wanted) std::erase(wanted, job);
        if (job->queue == Queue::Ahead) std::erase(ahead, job);
        job->queue = Queue::None;
    }

    // The consumer no longer waits for anything it asked for before. A queued job nobody
    // waits for any more is dropped, or goes back to the decodes ahead when it was one.
    void detach(const QString& consumer) {
        std::vector<JobPtr> orphans;
        for (auto& [key, job] : pending) {
            const auto gone = std::erase_if(
                job->waiters, [&](const Waiter& w) { return w.consumer == consumer; });
            if (gone > 0 && job->waiters.empty() && !job->running) orphans.push_back(job);
        }
        for (const JobPtr& job : orphans) {
            unqueue(job);
            if (job->ahead)
                enqueue(job, Queue::Ahead);
            else
                pending.erase(job->key);
        }
    }

    const PictureResult* lookup(const CacheKey& key) {
        const auto it = index.find(key);
        if (it == index.end()) return nullptr;
        lru.splice(lru.begin(), lru, it->second);
        return &it->second->result;
    }

    void store(const CacheKey& key, const PictureResult& result) {
        if (const auto it = index.find(key); it != index.end()) {
            bytes -= it->second->bytes;
            lru.erase(it->second);
            index.erase(it);
        }
        const std::size_t size = result.bitmap->sizeInBytes();
        if (size > budget) return;  // delivered, but never kept
        while (bytes + size > budget) {
            bytes -= lru.back().bytes;
            index.erase(lru.back().key);
            lru.pop_back();
        }
        lru.push_front({key, result, size});
        index.emplace(key, lru.begin());
        bytes += size;
    }
};

PictureService::PictureService(QObject* parent, std::size_t budgetBytes, int workers)
    : QObject(parent), m_state(std::make_unique<State>()) {
    qRegisterMetaType<olmo::PictureResult>();
    const int count = std::clamp(workers, 1, 4);
    m_state->budget = budgetBytes;
    // With several workers one is always left for the consumers' requests.
    m_state->maxAheadRunning = std::max(1, count - 1);
    try {
        for (int i = 0; i < count; ++i) m_state->workers.emplace_back([this] { workerLoop(); });
    } catch (...) {
        stopWorkers();
        throw;
    }
}

PictureService::~PictureService() {
    stopWorkers();
}

void PictureService::stopWorkers() {
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
        s.wanted.clear();
        s.ahead.clear();
        s.pending.clear();
    }
    s.wake.notify_all();
    for (std::thread& t : s.workers)
        if (t.joinable()) t.join();
    s.workers.clear();
}

std::optional<PictureResult> PictureService::request(const QString& consumer,
                                                     const PictureRequest& request) {
    const PictureRequest wanted = normalised(request);
    const std::optional<FileStamp> stamp = stampOf(request.path);
    State& s = *m_state;
    quint64 ticket = 0;
    {
        std::lock_guard lock(s.mutex);
        s.detach(consumer);
        ticket = ++s.lastTicket;
        s.latest[consumer] = ticket;
        if (stamp) {
            const CacheKey key = keyFor(wanted, *stamp);
            if (const PictureResult* hit = s.lookup(key)) {
                PictureResult result = *hit;
                result.request = request;
                s.latest.erase(consumer);
                return result;
            }
            const Waiter waiter{consumer, ticket, request};
            if (const auto it = s.pending.find(key); it != s.pending.end()) {
                const JobPtr& job = it->second;
                job->waiters.push_back(waiter);
                if (job->queue == Queue::Ahead) {
                    s.unqueue(job);
                    s.enqueue(job, Queue::Wanted);
                }
            } else {
                auto job = std::make_shared<Job>();
                job->request = wanted;
                job->key = key;
                job->waiters.push_back(waiter);
                job->epoch = s.epoch;
                s.pending.emplace(key, job);
                s.enqueue(job, Queue::Wanted);
            }
        }
    }
    if (stamp) {
        s.wake.notify_all();
        return std::nullopt;
    }
    // The file is gone (or is not a file): the consumer gets a failed result all the same.
    PictureResult failed;
    failed.request = request;
    std::vector<Outgoing> out;
    out.push_back({consumer, ticket, failed});
    send(std::move(out));
    return std::nullopt;
}

void PictureService::prefetch(const PictureRequest& request) {
    const PictureRequest wanted = normalised(request);
    const std::optional<FileStamp> stamp = stampOf(request.path);
    if (!stamp) return;
    const CacheKey key = keyFor(wanted, *stamp);
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        if (s.lookup(key)) return;
        if (const auto it = s.pending.find(key); it != s.pending.end()) {
            it->second->ahead = true;
            return;
        }
        auto job = std::make_shared<Job>();
        job->request = wanted;
        job->key = key;
        job->epoch = s.epoch;
        job->ahead = true;
        s.pending.emplace(key, job);
        s.enqueue(job, Queue::Ahead);
    }
    s.wake.notify_all();
}

void PictureService::cancelAll() {
    State& s = *m_state;
    std::lock_guard lock(s.mutex);
    ++s.epoch;
    for (const JobPtr& job : s.wanted) job->queue = Queue::None;
    for (const JobPtr& job : s.ahead) job->queue = Queue::None;
    s.wanted.clear();
    s.ahead.clear();
    // What still runs is discarded when it ends; a new request starts afresh.
    s.pending.clear();
    s.latest.clear();
}

PictureResult PictureService::decodeNow(const PictureRequest& request) {
    const PictureRequest wanted = normalised(request);
    const std::optional<FileStamp> stamp = stampOf(request.path);
    State& s = *m_state;
    if (stamp) {
        std::lock_guard lock(s.mutex);
        if (const PictureResult* hit = s.lookup(keyFor(wanted, *stamp))) {
            PictureResult result = *hit;
            result.request = request;
            return result;
        }
    }
    PictureResult result = loadPicture(wanted);
    if (stamp && result.ok() && stampOf(request.path) == stamp) {
        std::lock_guard lock(s.mutex);
        s.store(keyFor(wanted, *stamp), result);
    }
    result.request = request;
    return result;
}

std::size_t PictureService::cacheBytes() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->bytes;
}

std::size_t PictureService::budgetBytes() const {
    return m_state->budget;
}

void PictureService::setWorkerHooks(JobHook beforeDecode, JobHook afterJob) {
    std::lock_guard lock(m_state->mutex);
    m_state->beforeDecode = std::move(beforeDecode);
    m_state->afterJob = std::move(afterJob);
}

void PictureService::workerLoop() {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&s] { return s.stopping || s.canRun(); });
        if (s.stopping) return;
        const JobPtr job = s.takeJob();
        const JobHook beforeDecode = s.beforeDecode;
        const JobHook afterJob = s.afterJob;
        lock.unlock();

        if (beforeDecode) beforeDecode(job->request);
        const PictureResult result = loadPicture(job->request);
        // A file changed while it was read gives a result that belongs to no stamp.
        const bool unchanged = stampOf(job->request.path) == job->key.stamp;

        lock.lock();
        if (job->countsAsAhead) --s.aheadRunning;
        if (const auto it = s.pending.find(job->key); it != s.pending.end() && it->second == job)
            s.pending.erase(it);
        const bool current = job->epoch == s.epoch && !s.stopping;
        if (current && result.ok() && unchanged) s.store(job->key, result);
        std::vector<Outgoing> out;
        if (current) {
            for (const Waiter& w : job->waiters) {
                out.push_back({w.consumer, w.ticket, result});
                out.back().result.request = w.request;
            }
            job->waiters.clear();
        }
        lock.unlock();

        send(std::move(out));
        if (afterJob) afterJob(job->request);
        s.wake.notify_all();  // a slot for decodes ahead may be free again
        lock.lock();
    }
}

void PictureService::send(std::vector<Outgoing> results) {
    if (results.empty()) return;
    State& s = *m_state;
    bool ask = false;
    {
        std::lock_guard lock(s.mutex);
        for (Outgoing& r : results) s.outbox.push_back(std::move(r));
        ask = !s.drainAsked;
        s.drainAsked = true;
    }
    // The results themselves go through the outbox under our own lock; the queued call only
    // wakes the owner's thread. A call still queued when the service dies dies with it.
    if (ask) QMetaObject::invokeMethod(this, "drainOutbox", Qt::QueuedConnection);
}

void PictureService::drainOutbox() {
    State& s = *m_state;
    std::vector<Outgoing> batch;
    {
        std::lock_guard lock(s.mutex);
        batch.swap(s.outbox);
        s.drainAsked = false;
    }
    for (const Outgoing& r : batch) {
        {
            // Checked one by one: a slot run for an earlier result may have asked anew.
            std::lock_guard lock(s.mutex);
            const auto it = s.latest.find(r.consumer);
            if (it == s.latest.end() || it->second != r.ticket) continue;  // superseded
            s.latest.erase(it);
        }
        emit ready(r.consumer, r.result);
    }
}

}  // namespace olmo
