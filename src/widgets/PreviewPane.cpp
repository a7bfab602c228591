#include "widgets/PreviewPane.h"

#include <QEvent>
#include <QFile>
#include <QVBoxLayout>

#include "codecs/PlaceholderPicture.h"
#include "imaging/Fit.h"
#include "imaging/Stretch.h"
#include "platform/ErrorHandler.h"
#include "widgets/TImage.h"

namespace olmo {

namespace {

const QColor kGrey(0x80, 0x80, 0x80);

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, colour);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

JpegImage::Scale scaleFor(int denominator) {
    switch (denominator) {
        case 8:
            return JpegImage::Scale::Eighth;
        case 4:
            return JpegImage::Scale::Quarter;
        case 2:
            return JpegImage::Scale::Half;
        default:
            return JpegImage::Scale::Full;
    }
}

}  // namespace

PreviewPane::PreviewPane(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PanelDummy"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(kBevel);
    setBackground(this, kGrey);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);  // the frame is the bevel
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    setBackground(Panel1, kGrey);
    Panel1->setContextMenuPolicy(Qt::CustomContextMenu);
    Panel1->installEventFilter(this);
    layout->addWidget(Panel1);

    Image1 = new TImage(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setContextMenuPolicy(Qt::CustomContextMenu);

    connect(Image1, &TImage::MouseDown, this,
            [this](Qt::MouseButton button, QPoint) { emit pictureMouseDown(button); });
    connect(Image1, &TImage::DoubleClicked, this, &PreviewPane::doubleClicked);
    for (QWidget* w : {Panel1, static_cast<QWidget*>(Image1)}) {
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { emit contextMenuRequested(w, pos); });
    }
}

void PreviewPane::setFrameColor(const QColor& colour) {
    setBackground(Panel1, colour);
    setBackground(this, colour);
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel1) {
        if (event->type() == QEvent::Resize)
            runGuarded([this] { CenterImage(Image1, this); });
        else if (event->type() == QEvent::MouseButtonDblClick)
            emit doubleClicked();
    }
    return QFrame::eventFilter(watched, event);
}

void PreviewPane::showFile(const QString& path, bool quality) {
    if (quality)
        LoadPreviewQuality(path);
    else
        LoadPreviewFast(path);
    CenterImage(Image1, this);
}

void PreviewPane::clear() {
    Image1->clearPicture();
}

bool PreviewPane::hasPicture() const {
    return Image1->hasPicture();
}

void PreviewPane::showPlaceholder() {
    Image1->setPicture(fileBmpPlaceholder());
    FImageWidth = 0;
    FImageHeight = 0;
}

JpegImage PreviewPane::openJpeg(const QString& path) {
    JpegImage jpeg;
    jpeg.loadFromFile(QFile::encodeName(path).toStdString());
    FImageWidth = jpeg.fullWidth();
    FImageHeight = jpeg.fullHeight();
    return jpeg;
}

void PreviewPane::LoadPreviewQuality(const QString& path) {
    Image1->clearPicture();
    try {
        JpegImage jpeg = openJpeg(path);
        const PreviewFit fit = fitPreviewQuality({jpeg.fullWidth(), jpeg.fullHeight()},
                                                 {Panel1->width(), Panel1->height()});
        jpeg.setScale(scaleFor(fit.denominator));
        Bitmap bitmap = jpeg.decode();
        bitmap.convertTo24();
        ResizeBitmap(bitmap, fit.shown.width, fit.shown.height);
        Image1->setPicture(std::move(bitmap));
    } catch (const std::exception&) {
        showPlaceholder();
    }
}

void PreviewPane::LoadPreviewFast(const QString& path) {
    Image1->clearPicture();
    try {
        JpegImage jpeg = openJpeg(path);
        const PreviewFit fit = fitPreviewFast({jpeg.fullWidth(), jpeg.fullHeight()},
                                              {Panel1->width(), Panel1->height()});
        jpeg.setScale(scaleFor(fit.denominator));
        Bitmap decoded = jpeg.decode();
        decoded.convertTo24();
        const PixelSize shown = fit.shown;
        if (decoded.width() == shown.width && decoded.height() == shown.height) {
            Image1->setPicture(std::move(decoded));
        } else {
            Bitmap stretched(shown.width, shown.height);
            stretchDraw(decoded, stretched, Rect{0, 0, shown.width, shown.height});
            Image1->setPicture(std::move(stretched));
        }
    } catch (const std::exception&) {
        showPlaceholder();
    }
}

void PreviewPane::CenterImage(QWidget* image, QWidget* panel) {
    // The picture's size, not the widget's: an empty image has no size.
    auto* timage = qobject_cast<TImage*>(image);
    const int w = timage ? timage->picture().width() : image->width();
    const int h = timage ? timage->picture().height() : image->height();
    // Integer division truncates toward zero, as the placement rule wants.
    image->move((panel->width() - w - 2 * kBevel) / 2, (panel->height() - h - 2 * kBevel) / 2);
}

}  // namespace olmo
