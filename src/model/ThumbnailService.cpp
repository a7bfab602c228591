#include "model/ThumbnailService.h"

#include <QFile>
#include <QMetaObject>
#include <exception>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/ThumbnailBuild.h"
#include "model/ThumbnailCache.h"

namespace olmo {

namespace {

QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

ThumbnailService::ThumbnailService(QObject* parent) : QObject(parent) {}

// Joins the workers before the QObject goes, so none posts to a dead object.
ThumbnailService::~ThumbnailService() {
    m_build.reset();
}

void ThumbnailService::setThreadCount(int threads) {
    m_threads = std::max(threads, 0);
}

void ThumbnailService::setCache(std::shared_ptr<ThumbnailCache> cache) {
    m_cache = std::move(cache);
}

void ThumbnailService::start(const QStringList& paths, const ThumbnailStyle& style) {
    cancel();
    const std::uint64_t generation = m_generation;
    m_paths = paths;
    m_delivered = 0;
    m_stopAt = -1;

    auto files = std::make_shared<std::vector<std::string>>();
    files->reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) files->push_back(QFile::encodeName(path).toStdString());
    ThumbnailBuild::Render render = [files, style,
                                     cache = m_cache](std::size_t index) -> BuiltThumbnail {
        const std::string& file = (*files)[index];
        if (cache) return cache->render(file, style);
        return {renderThumbnailFile(file, style), false};
    };
    // Workers only post; the UI thread takes the results in order when the post arrives.
    ThumbnailBuild::Ready ready = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { deliverReady(generation); }, Qt::QueuedConnection);
    };
    m_build = std::make_unique<ThumbnailBuild>(files->size(), m_threads, std::move(render),
                                               std::move(ready));
    // An empty list finishes from the event loop like any other.
    QMetaObject::invokeMethod(
        this, [this, generation] { deliverReady(generation); }, Qt::QueuedConnection);
}

void ThumbnailService::stop() {
    if (!m_build) return;
    // Inside a delivery the thumbnail just handed over is the one in progress.
    m_stopAt = m_delivering ? m_delivered : m_delivered + 1;
    m_build->limit(static_cast<std::size_t>(m_stopAt));
    const std::uint64_t generation = m_generation;
    QMetaObject::invokeMethod(
        this, [this, generation] { deliverReady(generation); }, Qt::QueuedConnection);
}

void ThumbnailService::cancel() {
    ++m_generation;
    m_delivering = false;
    m_build.reset();
}

void ThumbnailService::deliverReady(std::uint64_t generation) {
    // A delivery already under way (a handler running the event loop) takes what is ready.
    if (generation != m_generation || !m_build || m_delivering) return;
    m_delivering = true;
    for (;;) {
        if (m_stopAt >= 0 && m_delivered >= m_stopAt) return finish(ThumbnailBuildEnd::Stopped);
        std::optional<ThumbnailBuild::Result> result = m_build->takeNext();
        if (!result) {
            if (m_build->done()) return finish(ThumbnailBuildEnd::Complete);
            break;
        }
        const int index = static_cast<int>(result->index);
        if (result->error) {
            const QString message = messageOf(result->error);
            const QString path = m_paths.value(index);
            m_build.reset();
            emit failed(index, path, message);
            if (generation != m_generation) return;
            return finish(ThumbnailBuildEnd::Failed);
        }
        ThumbnailItem item;
        item.index = index;
        item.path = m_paths.value(index);
        item.cell = std::move(result->built.thumbnail.cell);
        item.placed = result->built.thumbnail.placed;
        item.decoded = result->built.thumbnail.decoded;
        item.fromCache = result->built.fromCache;
        ++m_delivered;
        emit thumbnailReady(item);
        // The handler may have started another build or cancelled this one.
        if (generation != m_generation || !m_build) return;
    }
    m_delivering = false;
}

void ThumbnailService::finish(ThumbnailBuildEnd end) {
    m_build.reset();
    m_delivering = false;
    ++m_generation;
    emit finished(end, m_delivered);
}

}  // namespace olmo
