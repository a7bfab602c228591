#pragma once
// Pictures for the windows, decoded off the UI thread.
//
// A window asks for a picture at a fit (PictureLoaders.h) on behalf of a consumer, a stable
// key such as "preview". The decode runs on a worker thread and the result comes back through
// `ready` on the thread that owns the service. A newer request of the same consumer
// supersedes the older one, whose result is never delivered, even when it was already on its
// way. Decoded pictures are kept in a cache keyed by the file (path, device and inode, size,
// modification time), the fit, the target and whether the Exif Orientation is followed, least
// recently used first out, within a byte budget; a picture larger than the whole budget is
// delivered but not kept. Failed decodes are never cached.
//
// Requests of consumers go before decodes ahead (prefetch); with more than one worker, decodes
// ahead never occupy every worker, so a request starts at once. A request for a picture that
// is being decoded ahead joins that decode instead of starting another.

#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "model/PictureLoaders.h"

namespace olmo {

class PictureService : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t kDefaultBudget = std::size_t{256} << 20;
    static constexpr int kDefaultWorkers = 2;

    explicit PictureService(QObject* parent = nullptr, std::size_t budgetBytes = kDefaultBudget,
                            int workers = kDefaultWorkers);
    ~PictureService() override;  // stops and joins the worker(s)

    PictureService(const PictureService&) = delete;
    PictureService& operator=(const PictureService&) = delete;

    // Asks for a picture for a consumer. A newer request for the same consumer supersedes an
    // older one: the older result is never delivered. When the picture is in the cache (same
    // file, fit, target and orientation flag) the result is returned at once and `ready` is
    // NOT emitted; otherwise returns nullopt and emits `ready` later on the thread that owns
    // the service (with a failed result when the file is gone or cannot be decoded).
    std::optional<PictureResult> request(const QString& consumer, const PictureRequest& request);
    // Decodes ahead into the cache at low priority; no signal, and a failure leaves no trace.
    // Cheap when already cached or under way. Only the newest few decodes ahead wait in the
    // queue; older ones that have not started are dropped.
    void prefetch(const PictureRequest& request);
    // Drops all queued work and every result still in flight (a folder change). Results of
    // decodes already running are discarded when they finish, neither delivered nor cached.
    void cancelAll();
    // Blocking decode on the calling thread, same code path, bypassing the workers; uses and
    // fills the cache. Safe to call from any thread.
    PictureResult decodeNow(const PictureRequest& request);

    std::size_t cacheBytes() const;
    std::size_t budgetBytes() const;

    // Test seams, run on the worker: `beforeDecode` just before a job's decode starts,
    // `afterJob` once its result has been cached and sent (or dropped). Set them while the
    // service is idle.
    using JobHook = std::function<void(const PictureRequest&)>;
    void setWorkerHooks(JobHook beforeDecode, JobHook afterJob);

signals:
    void ready(const QString& consumer, const olmo::PictureResult& result);

private slots:
    // Emits the results waiting in the outbox whose consumers still want them.
    void drainOutbox();

private:
    struct State;
    void stopWorkers();
    void workerLoop();
    // Queues results for drainOutbox on the owner's thread.
    struct Outgoing;
    void send(std::vector<Outgoing> results);

    std::unique_ptr<State> m_state;
};

}  // namespace olmo
