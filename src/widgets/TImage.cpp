#include "widgets/TImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace olmo {

namespace {

// A deep copy of the bitmap in Qt's form (24-bit BGR rows keep their 4-byte padding).
QImage imageOf(const Bitmap& bitmap) {
    if (bitmap.isEmpty()) return QImage();
    if (bitmap.pixelFormat() == PixelFormat::pf24bit) {
        return QImage(bitmap.bits(), bitmap.width(), bitmap.height(),
                      static_cast<qsizetype>(bitmap.stride()), QImage::Format_BGR888)
            .copy();
    }
    Bitmap copy(bitmap);
    copy.convertTo24();
    return imageOf(copy);
}

}  // namespace

TImage::TImage(QWidget* parent) : QWidget(parent) {
    resize(0, 0);
}

void TImage::SetAutoSize(bool value) {
    m_autoSize = value;
    if (m_autoSize) resize(m_picture.width(), m_picture.height());
}

void TImage::setPicture(Bitmap picture) {
    m_picture = std::move(picture);
    m_image = imageOf(m_picture);
    if (m_autoSize) resize(m_picture.width(), m_picture.height());
    update();
}

void TImage::clearPicture() {
    setPicture(Bitmap());
}

void TImage::paintEvent(QPaintEvent*) {
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void TImage::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
    emit DoubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

}  // namespace olmo
