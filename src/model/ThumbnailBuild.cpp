/*
 * Runs a fixed pool of threads that claim item indexes in order under one mutex, render them
 * outside the lock, and park each result in its slot of m_results until the consumer takes it.
 * m_nextStart, m_nextTake and m_end are the shared cursors: workers block on m_workChanged while
 * the window is full, and waitNext blocks on m_resultStored. An error, limit or cancel shrinks the
 * run.
 */
#include "model/ThumbnailBuild.h"

#include <algorithm>
#include <utility>

namespace olmo {

// hardware_concurrency may report 0 when the count is unknown, so the result is at least 1.
int ThumbnailBuild::defaultThreadCount() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ThumbnailBuild::ThumbnailBuild(std::size_t count, int threads, Render render, Ready ready)
    : m_render(std::move(render)), m_ready(std::move(ready)), m_results(count), m_end(count) {
    if (threads <= 0) threads = defaultThreadCount();
    // No more threads than items; a count of 0 starts none.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(threads), count);
    // Enough look-ahead to keep every worker busy while the consumer is slower for a moment.
    m_window = std::max<std::size_t>(4 * workers, 8);
    m_workers.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) m_workers.emplace_back([this] { work(); });
}

ThumbnailBuild::~ThumbnailBuild() {
    cancel();
    for (std::thread& t : m_workers) t.join();
}

void ThumbnailBuild::work() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            // A worker may start index i only while i < m_nextTake + m_window: with two workers
            // the window is 8, so before anything is taken only items 0 to 7 start.
            m_workChanged.wait(lock, [this] {
                return m_cancelled || m_nextStart >= m_end || m_nextStart < m_nextTake + m_window;
            });
            if (m_cancelled || m_nextStart >= m_end) return;
            index = m_nextStart++;
        }
        Result result;
        result.index = index;
        try {
            result.built = m_render(index);
        } catch (...) {
            result.error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            // Later items already being rendered still store their results, but takeLocked never
            // hands them out.
            if (result.error) m_end = std::min(m_end, index + 1);
            m_results[index] = std::move(result);
        }
        m_resultStored.notify_all();
        if (m_ready) m_ready();
    }
}

std::optional<ThumbnailBuild::Result> ThumbnailBuild::takeLocked() {
    if (m_nextTake >= m_end || !m_results[m_nextTake]) return std::nullopt;
    std::optional<Result> result = std::move(m_results[m_nextTake]);
    m_results[m_nextTake].reset();
    ++m_nextTake;
    if (result->error) m_end = m_nextTake;
    m_workChanged.notify_all();
    return result;
}

std::optional<ThumbnailBuild::Result> ThumbnailBuild::takeNext() {
    std::lock_guard lock(m_mutex);
    return takeLocked();
}

std::optional<ThumbnailBuild::Result> ThumbnailBuild::waitNext() {
    std::unique_lock lock(m_mutex);
    m_resultStored.wait(lock, [this] {
        return m_cancelled || m_nextTake >= m_end || m_results[m_nextTake].has_value();
    });
    return takeLocked();
}

bool ThumbnailBuild::done() const {
    std::lock_guard lock(m_mutex);
    return m_nextTake >= m_end;
}

void ThumbnailBuild::limit(std::size_t end) {
    {
        std::lock_guard lock(m_mutex);
        // The end only shrinks and never drops below what was already taken: with m_end 10 and
        // m_nextTake 4, limit(2) sets it to 4 and done() turns true.
        m_end = std::min(m_end, std::max(end, m_nextTake));
    }
    m_workChanged.notify_all();
    m_resultStored.notify_all();
}

void ThumbnailBuild::cancel() {
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_workChanged.notify_all();
    m_resultStored.notify_all();
}

}  // namespace olmo
