#include "widgets/TImage.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/BitmapQt.h"
#include "widgets/UiServices.h"

namespace olmo {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    resize(0, 0);
}

void TImage::SetAutoSize(bool value) {
    m_autoSize = value;
    if (m_autoSize) resize(m_picture.width(), m_picture.height());
}

void TImage::setPicture(Bitmap picture) {
    m_picture = std::move(picture);
    if (m_autoSize) resize(m_picture.width(), m_picture.height());
    update();
}

void TImage::clearPicture() {
    setPicture(Bitmap());
}

void TImage::paintEvent(QPaintEvent*) {
    if (m_picture.isEmpty()) return;
    // A view over the bitmap's own pixels, valid for this paint only.
    QPainter painter(this);
    painter.drawImage(0, 0, qimageView(m_picture));
}

void TImage::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void TImage::mouseDoubleClickEvent(QMouseEvent* event) {
    // Handled here: passed on, the parent would act on the same double-click again.
    event->accept();
    emit DoubleClicked();
}

bool showFittedToScreen(TImage& image, const PictureResult& result) {
    image.clearPicture();
    if (!result.ok()) {
        ui().warning(QStringLiteral("不正なファイルです。"));
        return false;
    }
    image.setPicture(*result.bitmap);
    return true;
}

}  // namespace olmo
