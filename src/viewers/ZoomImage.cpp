#include "viewers/ZoomImage.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cstring>
#include <exception>
#include <string>

#include "imaging/Errors.h"
#include "imaging/Stretch.h"
#include "platform/BitmapQt.h"

namespace olmo {

namespace {

// Copies the pixels of area (inside both) from one bitmap to another, each placed at its
// own origin.
void copyArea(const Bitmap& from, const QRect& fromOrigin, Bitmap& to, const QRect& toOrigin,
              const QRect& area) {
    const std::size_t bytes = 3 * static_cast<std::size_t>(area.width());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::uint8_t* s =
            from.scanLine(y - fromOrigin.top()) + 3 * (area.left() - fromOrigin.left());
        std::uint8_t* d = to.scanLine(y - toOrigin.top()) + 3 * (area.left() - toOrigin.left());
        std::memcpy(d, s, bytes);
    }
}

}  // namespace

TZoomImage::TZoomImage(QWidget* parent) : QWidget(parent) {
    // Every pixel inside the widget is painted; nothing behind it needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(0, 0);
}

void TZoomImage::setPicture(Bitmap picture) {
    if (picture.isEmpty()) {
        clearPicture();
        return;
    }
    const PixelSize size{picture.width(), picture.height()};
    m_source = std::make_shared<const Bitmap>(std::move(picture));
    m_size = size;
    m_rendered = Bitmap();
    m_renderedArea = QRect();
    resize(m_size.width, m_size.height);
    update();
}

void TZoomImage::setZoomed(std::shared_ptr<const Bitmap> source, PixelSize size) {
    if (!source || source->isEmpty()) {
        clearPicture();
        return;
    }
    if ((size.width != source->width() && size.width <= 0) ||
        (size.height != source->height() && size.height <= 0))
        throw ImageMathError("Division by zero: cannot resize to " + std::to_string(size.width) +
                             " x " + std::to_string(size.height));
    if (source->pixelFormat() != PixelFormat::pf24bit) {
        auto converted = std::make_shared<Bitmap>(*source);
        converted->convertTo24();
        source = std::move(converted);
    }
    m_source = std::move(source);
    m_size = size;
    m_rendered = Bitmap();
    m_renderedArea = QRect();
    resize(m_size.width, m_size.height);
    update();
}

void TZoomImage::clearPicture() {
    m_source.reset();
    m_size = {};
    m_rendered = Bitmap();
    m_renderedArea = QRect();
    resize(0, 0);
    update();
}

bool TZoomImage::isOneToOne() const {
    return m_source && m_size == PixelSize{m_source->width(), m_source->height()};
}

void TZoomImage::renderInto(Bitmap& target, const QRect& targetArea, const QRect& part) const {
    const Bitmap pixels =
        ResizeBitmapRegion(*m_source, m_size.width, m_size.height,
                           {part.left(), part.top(), part.right() + 1, part.bottom() + 1});
    copyArea(pixels, part, target, targetArea, part);
}

void TZoomImage::ensureRendered(const QRect& needed) {
    if (needed.isEmpty() || m_renderedArea.contains(needed)) return;
    const QRect area =
        needed.adjusted(-kMargin, -kMargin, kMargin, kMargin).intersected(pictureRect());
    Bitmap rendered = Bitmap::uninitialized(area.width(), area.height());
    // What is already there is kept; only the strips around it are computed.
    const QRect kept = area.intersected(m_renderedArea);
    if (!kept.isEmpty()) copyArea(m_rendered, m_renderedArea, rendered, area, kept);
    for (const QRect& part : QRegion(area).subtracted(QRegion(kept)))
        renderInto(rendered, area, part);
    m_rendered = std::move(rendered);
    m_renderedArea = area;
}

void TZoomImage::paintEvent(QPaintEvent* event) {
    if (!m_source) return;
    QPainter painter(this);
    if (isOneToOne()) {
        // A view over the bitmap's own pixels, valid for this paint only.
        painter.drawImage(0, 0, qimageView(*m_source));
        return;
    }
    // What is on screen now, and what this paint asks for (more, when the widget is drawn
    // off screen).
    const QRect needed =
        (event->rect() | visibleRegion().boundingRect()).intersected(pictureRect());
    try {
        ensureRendered(needed);
    } catch (const std::exception&) {
        // Out of memory for even a screenful: leave the area black rather than fail the paint.
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    painter.drawImage(m_renderedArea.topLeft(), qimageView(m_rendered));
}

}  // namespace olmo
