/*
 * Decodes Windows icon and cursor bytes through Qt's image readers and wraps the result as a
 * Graphic for the picture registry. registerQtPictureFormats adds a loader for each of the two
 * formats only when Qt reports a reader for it. Each loader calls loadWithQt, which picks the
 * entry with the largest claimed size among at most the first 64 images. It refuses images over
 * Bitmap::kMaxPixels both before and after decoding, lays any alpha over white and hands the
 * Bitmap to QtGraphic. QtGraphic only holds that bitmap and answers size, copy and drawing
 * requests from it.
 */
#include "platform/QtPictureFormats.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

#include "imaging/Errors.h"
#include "platform/BitmapQt.h"

namespace olmo {

namespace {

// An icon file may list up to 65535 images; we look at the first ones only.
constexpr int kMaxImagesConsidered = 64;

class QtGraphic final : public Graphic {
public:
    explicit QtGraphic(Bitmap bitmap) : m_bitmap(std::move(bitmap)) {}
    int width() const override { return m_bitmap.width(); }
    int height() const override { return m_bitmap.height(); }
    Bitmap toBitmap() const override { return m_bitmap; }
    void draw(Bitmap& target, const Rect& dest) const override {
        stretchDraw(m_bitmap, target, dest);
    }

private:
    Bitmap m_bitmap;
};

std::unique_ptr<Graphic> loadWithQt(std::span<const std::uint8_t> bytes, const char* format) {
    const std::string name = std::string(format) + " image";
    // fromRawData does not copy, so the span's bytes must stay alive while data, buffer and reader
    // exist; all three are locals, so the caller's span only needs to outlive this call.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Off, the reader uses only the named format and does not sniff the content, so bytes of
    // another format handed in as "ico" fail canRead instead of decoding as that other format.
    reader.setDecideFormatFromContent(false);
    if (!reader.canRead()) throw InvalidImageError("not a valid " + name);

    // The largest image of the file, judged by the sizes the directory claims.
    int best = 0;
    qint64 bestPixels = -1;
    // At least one pass even when imageCount reports 0 or -1, and at most 64: a count of 200 gives
    // 64, a count of 0 gives 1.
    const int count = std::min(std::max(reader.imageCount(), 1), kMaxImagesConsidered);
    for (int i = 0; i < count; ++i) {
        // With one image the reader is already positioned, so it is not moved; a failed jump ends
        // the search with the best image found so far.
        if (count > 1 && !reader.jumpToImage(i)) break;
        const QSize size = reader.size();
        // 64-bit product, because 65535 × 65535 would overflow an int.
        const qint64 pixels = qint64(size.width()) * size.height();
        if (pixels > bestPixels) {
            bestPixels = pixels;
            best = i;
        }
    }
    // Checked on the claimed size first, so an oversized image is refused before any pixels are
    // allocated.
    if (bestPixels > Bitmap::kMaxPixels) throw InvalidImageError(name + " too large");
    // The search loop left the reader on the last image it examined, so it is moved back to the
    // chosen one.
    if (count > 1) reader.jumpToImage(best);

    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        throw InvalidImageError("not a valid " + name + ": " + reader.errorString().toStdString());
    }
    // The decoded size need not match what the directory claimed, so the limit is checked again.
    if (qint64(image.width()) * image.height() > Bitmap::kMaxPixels)
        throw InvalidImageError(name + " too large");
    if (image.hasAlphaChannel()) {
        // Format_RGB32 has no alpha: fully transparent pixels come out white and partly
        // transparent ones blended with white.
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        painter.end();
        image = opaque;
    }
    return std::make_unique<QtGraphic>(bitmapFromQImage(image));
}

}  // namespace

void registerQtPictureFormats(PictureRegistry& registry) {
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    // The lambdas capture nothing, so each registration only fixes the Qt format name passed to
    // loadWithQt.
    if (supported.contains("ico")) {
        registry.registerFormat("ICO", "icon", [](auto bytes) { return loadWithQt(bytes, "ico"); });
    }
    if (supported.contains("cur")) {
        registry.registerFormat("CUR", "cursor",
                                [](auto bytes) { return loadWithQt(bytes, "cur"); });
    }
}

}  // namespace olmo
