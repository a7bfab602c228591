#pragma once
// The parallel core of a thumbnail build, without Qt: worker threads render the items of a
// list and the consumer takes the results strictly in list order.
//
// Workers start items in list order and stay at most a small window ahead of the consumer,
// so a stopped build wastes little work and memory stays at a few cells per worker. An item
// whose rendering throws ends the build there: nothing after it is started any more, and
// the consumer gets the error in that item's turn.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "codecs/ThumbnailFile.h"

namespace olmo {

struct BuiltThumbnail {
    Thumbnail thumbnail;
    bool fromCache = false;
};

class ThumbnailBuild {
public:
    // Renders item i on a worker; may throw.
    using Render = std::function<BuiltThumbnail(std::size_t index)>;
    // Called on a worker each time a result has been stored.
    using Ready = std::function<void()>;

    struct Result {
        std::size_t index = 0;
        BuiltThumbnail built;      // valid when error is null
        std::exception_ptr error;  // what the rendering threw
    };

    // Starts min(threads, count) workers; threads <= 0 means one per processor core.
    ThumbnailBuild(std::size_t count, int threads, Render render, Ready ready = {});
    // Cancels and waits for the workers (each finishes the item it is rendering).
    ~ThumbnailBuild();
    ThumbnailBuild(const ThumbnailBuild&) = delete;
    ThumbnailBuild& operator=(const ThumbnailBuild&) = delete;

    // The next result in list order when it is ready, else nothing. After an error result
    // nothing more comes.
    std::optional<Result> takeNext();
    // The next result in list order, waiting for it; nothing once the build is done.
    std::optional<Result> waitNext();
    // True when every item up to the end (the list's, a limit's or an error's) was taken.
    bool done() const;
    // No item at or after `end` is started or handed out any more.
    void limit(std::size_t end);
    // Stops the workers taking new items.
    void cancel();

    static int defaultThreadCount();

private:
    void work();
    std::optional<Result> takeLocked();

    const Render m_render;
    const Ready m_ready;
    mutable std::mutex m_mutex;
    std::condition_variable m_workChanged;   // workers wait for room in the window
    std::condition_variable m_resultStored;  // waitNext waits for its item
    std::vector<std::optional<Result>> m_results;
    std::size_t m_end = 0;        // first item never to be started
    std::size_t m_nextStart = 0;  // next item a worker takes
    std::size_t m_nextTake = 0;   // next item the consumer takes
    std::size_t m_window = 0;     // how far workers may run ahead of the consumer
    bool m_cancelled = false;
    std::vector<std::thread> m_workers;
};

}  // namespace olmo
