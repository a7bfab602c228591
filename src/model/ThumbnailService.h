#pragma once
// ThumbnailService: the thumbnails of a list of files, rendered on worker threads and handed
// to the UI thread strictly in list order.
//
// A build renders the files of its list with renderThumbnailFile (the same renderer as a
// single-threaded loop, so every pixel is the same), through the disk cache when one is set.
// Results arrive as `thumbnailReady` signals on the service's thread, one per file, in list
// order, never two for one file and never out of turn. A file that is no picture gets the
// placeholder (decoded = false) and the build goes on. Any other error (a file that cannot
// be read, memory exhaustion) ends the build at that file: the thumbnails before it have been
// delivered, `failed` names the file, and nothing after it is delivered.
//
// Every build ends with exactly one `finished`, unless a newer start() or cancel() dropped
// it. Handlers may call stop(), cancel() or start() from inside `thumbnailReady`; a stop
// requested there keeps the thumbnail just delivered and delivers nothing more.

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

#include "codecs/ThumbnailFile.h"
#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo {

class ThumbnailBuild;
class ThumbnailCache;

struct ThumbnailItem {
    int index = -1;  // position in the build's list
    QString path;
    Bitmap cell;           // 24-bit, the style's cell size
    PlacedRect placed;     // where the picture went in the cell
    bool decoded = false;  // false: the placeholder stands in for a file that is no picture
    bool fromCache = false;
};

// Why a build ended.
enum class ThumbnailBuildEnd {
    Complete,  // every file of the list was delivered
    Stopped,   // stop(): the thumbnail in progress was delivered, nothing after it
    Failed,    // `failed` was emitted for the file at which the build ended
};

class ThumbnailService : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailService(QObject* parent = nullptr);
    ~ThumbnailService() override;

    // Worker threads of the next builds; 0 (the default) is one per processor core.
    void setThreadCount(int threads);
    int threadCount() const { return m_threads; }
    // The disk cache of the next builds; null (the default) renders every file afresh.
    void setCache(std::shared_ptr<ThumbnailCache> cache);

    // Starts rendering the files (full paths) in order. A build still running is dropped
    // first: nothing more of it is delivered and it gets no `finished`. An empty list
    // finishes (Complete, 0) from the event loop.
    void start(const QStringList& paths, const ThumbnailStyle& style);
    // Ends the running build after the thumbnail in progress: the next file in list order is
    // still delivered (unless stop() is called from inside a `thumbnailReady` handler, which
    // keeps only the thumbnail just delivered), then `finished(Stopped)`.
    void stop();
    // Drops the running build at once: nothing more is delivered, no `finished`.
    void cancel();

    bool isRunning() const { return m_build != nullptr; }
    // Thumbnails delivered by the current or last build.
    int deliveredCount() const { return m_delivered; }

signals:
    void thumbnailReady(const olmo::ThumbnailItem& item);
    void failed(int index, const QString& path, const QString& message);
    void finished(olmo::ThumbnailBuildEnd end, int delivered);

private:
    void deliverReady(std::uint64_t generation);
    void finish(ThumbnailBuildEnd end);

    int m_threads = 0;
    std::shared_ptr<ThumbnailCache> m_cache;
    std::unique_ptr<ThumbnailBuild> m_build;
    QStringList m_paths;
    std::uint64_t m_generation = 0;
    int m_delivered = 0;
    int m_stopAt = -1;  // after stop(): the build ends once this many are delivered
    bool m_delivering = false;
};

}  // namespace olmo

Q_DECLARE_METATYPE(olmo::ThumbnailItem)
Q_DECLARE_METATYPE(olmo::ThumbnailBuildEnd)
