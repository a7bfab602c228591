/*
 * A sunken grey frame holds Panel1, inside which a TImage shows one picture centred. showFile asks
 * the picture service for the file fitted to Panel1's current size; a result the service has at
 * once is shown directly, otherwise a busy cursor stays until serviceReady receives the matching
 * result. display sets the picture, or a placeholder on failure, records the full size, centres
 * it, runs the one-shot callback and emits pictureShown. Mouse presses, double-clicks and
 * context-menu requests of the panel and the picture are passed on as the pane's own signals.
 */
#include "widgets/PreviewPane.h"

#include <QEvent>
#include <QVBoxLayout>

#include "codecs/PlaceholderPicture.h"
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

}  // namespace

PreviewPane::PreviewPane(QWidget* parent, PictureService* service)
    : QFrame(parent), m_service(service ? service : new PictureService(this)) {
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
    // Both the panel and the picture report which widget was clicked, so a receiver can tell the
    // picture from the background.
    for (QWidget* w : {Panel1, static_cast<QWidget*>(Image1)}) {
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint& pos) { emit contextMenuRequested(w, pos); });
    }
    connect(m_service, &PictureService::ready, this, guarded(this, &PreviewPane::serviceReady));
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::setFrameColor(const QColor& colour) {
    setBackground(Panel1, colour);
    setBackground(this, colour);
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
    // The filter never consumes an event; it only re-centres the picture on each resize of Panel1
    // and passes double-clicks on the background on.
    if (watched == Panel1) {
        if (event->type() == QEvent::Resize)
            runGuarded([this] { CenterImage(Image1, this); });
        else if (event->type() == QEvent::MouseButtonDblClick)
            emit doubleClicked();
    }
    return QFrame::eventFilter(watched, event);
}

void PreviewPane::showFile(const QString& path, bool quality, std::function<void()> whenShown) {
    m_fit = quality ? PictureFit::PreviewQuality : PictureFit::PreviewFast;
    // The target size is taken when the request is made; a later resize of the panel centres the
    // old picture but does not request it again.
    m_target = {Panel1->width(), Panel1->height()};
    m_pending = path;
    m_whenShown = std::move(whenShown);
    const std::optional<PictureResult> ready = m_service->request(kConsumer, requestFor(path));
    if (ready) {
        display(*ready);
        return;
    }
    // One busy cursor covers all pending loads: a second showFile before delivery keeps it and
    // replaces m_pending, so the earlier result is ignored by serviceReady when it arrives.
    if (!m_busy) m_busy.emplace();
}

void PreviewPane::prefetch(const QStringList& paths) {
    for (const QString& path : paths) m_service->prefetch(requestFor(path));
}

PictureRequest PreviewPane::requestFor(const QString& path) const {
    PictureRequest request{path, m_fit, m_target};
    request.exifOrientation = m_exifOrientation;
    return request;
}

void PreviewPane::serviceReady(const QString& consumer, const PictureResult& result) {
    // Only the latest request of this pane is delivered; anything else is not ours.
    if (consumer != kConsumer || result.request.path != m_pending || result.request.fit != m_fit ||
        result.request.exifOrientation != m_exifOrientation)
        return;
    display(result);
}

void PreviewPane::display(const PictureResult& result) {
    if (result.ok()) {
        Image1->setPicture(*result.bitmap);
        FImageWidth = result.fullWidth;
        FImageHeight = result.fullHeight;
    } else {
        // A failed load shows the placeholder and records a full size of 0 × 0.
        Image1->setPicture(fileBmpPlaceholder());
        FImageWidth = 0;
        FImageHeight = 0;
    }
    CenterImage(Image1, this);
    // The path and the callback are taken before finishLoading clears them, so the callback and
    // the signal still see this load, and a callback that starts another showFile is not undone by
    // the clearing.
    const QString shown = m_pending;
    std::function<void()> whenShown = std::move(m_whenShown);
    finishLoading();
    if (whenShown) whenShown();
    emit pictureShown(shown);
}

void PreviewPane::finishLoading() {
    m_pending.clear();
    m_whenShown = nullptr;
    m_busy.reset();
}

void PreviewPane::clear() {
    finishLoading();
    Image1->clearPicture();
}

bool PreviewPane::hasPicture() const {
    return Image1->hasPicture();
}

// The offset is (panel − picture − 2·kBevel) / 2 on each axis: 41 gives 20, and a picture larger
// than the panel gives a negative offset, −5 giving −2, so it is cut about equally on both sides.
void PreviewPane::CenterImage(QWidget* image, QWidget* panel) {
    // The picture's size, not the widget's: an empty image has no size.
    auto* timage = qobject_cast<TImage*>(image);
    const int w = timage ? timage->picture().width() : image->width();
    const int h = timage ? timage->picture().height() : image->height();
    // Integer division truncates toward zero, as the placement rule wants.
    image->move((panel->width() - w - 2 * kBevel) / 2, (panel->height() - h - 2 * kBevel) / 2);
}

}  // namespace olmo
