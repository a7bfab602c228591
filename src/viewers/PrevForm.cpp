/*
 * Shows a picture in a framed top-level window at the screen's top-left corner. The window is
 * sized to the image but no larger than the work area, with a black scroll area and drag
 * scrolling. openWith is the common path: it hands the bitmap to the TZoomImage, records the base
 * caption and size, then places and shows the window. Callers open either at real size or with a
 * stretched copy that fits the screen. OpenPicture also enables the popup menu and keeps the full
 * picture as the zoom source. The menu's seven steps scale the fitted base size in fit mode and
 * the full size otherwise.
 */
#include "viewers/PrevForm.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

#include "codecs/Picture.h"
#include "viewers/ZoomImage.h"
#include "widgets/DragScroll.h"

namespace olmo {

namespace {

// percent names the menu entry and is the lookup key, factor scales the source size, and suffix is
// appended to the caption.
struct ZoomStep {
    int percent;
    double factor;
    const char* suffix;
};

constexpr std::array<ZoomStep, 7> kZoomSteps{{
    {25, 0.25, "×0.25"},
    {50, 0.5, "×0.5"},
    {75, 0.75, "×0.75"},
    {100, 1.0, "×1.0"},
    {150, 1.5, "×1.5"},
    {200, 2.0, "×2.0"},
    {300, 3.0, "×3.0"},
}};

// Returns null for a percent that is not in the table, e.g. 125.
const ZoomStep* findStep(int percent) {
    const auto it = std::find_if(kZoomSteps.begin(), kZoomSteps.end(),
                                 [percent](const ZoomStep& s) { return s.percent == percent; });
    return it == kZoomSteps.end() ? nullptr : &*it;
}

// The room left for the client area under the caption and the frame.
int usableHeight(const ScreenMetrics& metrics) {
    // Example: a work area 1040 high with a caption height of 23 leaves 1040 - 29 = 1011.
    return metrics.workArea.height() - (metrics.captionHeight + 6);
}

// The picture stretched (nearest neighbour) to size; the picture itself when the size is its
// own.
Bitmap stretched(const Bitmap& picture, PixelSize size) {
    if (size.width == picture.width() && size.height == picture.height()) return picture;
    Bitmap target(size.width, size.height);
    stretchDraw(picture, target, Rect{0, 0, size.width, size.height});
    return target;
}

}  // namespace

PixelSize fittedSize(PixelSize picture, const ScreenMetrics& metrics) {
    // A picture that fits the work area on both sides is returned unchanged; a square one that
    // doesn't goes to the height branch, since its ratio is exactly 1.
    if (picture.width <= metrics.workArea.width() && picture.height <= metrics.workArea.height())
        return picture;
    // A height of zero or less is returned as it is, before the division.
    if (picture.height <= 0) return picture;
    // The ratio is kept in single precision, like the window system's float arithmetic the
    // sizes were first worked out with.
    const double ratio = static_cast<float>(static_cast<double>(picture.width) / picture.height);
    // Example on a 1920-wide screen: 3000 x 1500 has ratio 2, so w = trunc(1670.4) = 1670 and the
    // height is 835.
    if (ratio > 1) {
        const int w = static_cast<int>(std::trunc(metrics.screen.width() * 0.87));
        return {w, static_cast<int>(std::trunc(w / ratio))};
    }
    // Example with 1011 usable: 2000 x 3000 has a float ratio just over 0.6666667, so the width is
    // trunc(674.00002) = 674.
    const int h = usableHeight(metrics);
    return {static_cast<int>(std::trunc(h * ratio)), h};
}

PixelSize clientSize(PixelSize image, const ScreenMetrics& metrics) {
    // Example: a 3000 x 2000 image on a 1920 x 1040 work area with a caption of 23 gives 1920 x
    // 1011; the scroll area scrolls the rest.
    return {std::min(image.width, metrics.workArea.width()),
            std::min(image.height, usableHeight(metrics))};
}

PixelSize zoomTarget(PixelSize base, PixelSize full, bool fitMode, double factor) {
    // Example: base 1670 x 835 in fit mode at 150% gives 2505 x 1252, the half pixel truncated.
    const PixelSize from = fitMode ? base : full;
    return {static_cast<int>(std::trunc(from.width * factor)),
            static_cast<int>(std::trunc(from.height * factor))};
}

QString previewCaption(const QString& path, PixelSize picture) {
    // Only the file name is kept, e.g. "photo.jpg (4000×3000)".
    return QStringLiteral("%1 (%2×%3)")
        .arg(QFileInfo(path).fileName())
        .arg(picture.width)
        .arg(picture.height);
}

TPreviewForm::TPreviewForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("PreviewForm"));
    // No maximize button is offered.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScrollBox = new QScrollArea(this);
    layout->addWidget(ScrollBox);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    // An image smaller than the box sits in its middle, in each direction on its own.
    ScrollBox->setAlignment(Qt::AlignCenter);
    // The image keeps its own size, and scroll bars appear when it is larger than the window.
    ScrollBox->setWidgetResizable(false);
    QPalette black = ScrollBox->palette();
    black.setColor(QPalette::Window, Qt::black);
    ScrollBox->setPalette(black);
    ScrollBox->setBackgroundRole(QPalette::Window);
    ScrollBox->setAutoFillBackground(true);
    ScrollBox->viewport()->setPalette(black);
    ScrollBox->viewport()->setAutoFillBackground(true);
    // With tracking on, the value changes while a scroll bar's handle is dragged.
    ScrollBox->horizontalScrollBar()->setTracking(true);
    ScrollBox->verticalScrollBar()->setTracking(true);

    Image = new TZoomImage;
    Image->setObjectName(QStringLiteral("Image"));
    // The zoomed picture computes only what is in view: paint each drag step at once.
    new DragScroll(ScrollBox, Image, Qt::LeftButton, true);
    ScrollBox->setWidget(Image);

    // Both the scroll area and the image raise the menu, so a right-click on the black margin
    // around a small image works too.
    ScrollBox->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ScrollBox, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { showPopup(ScrollBox->mapToGlobal(pos)); });
    Image->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image, &QWidget::customContextMenuRequested, this,
            [this](QPoint pos) { showPopup(Image->mapToGlobal(pos)); });

    createMenu();
}

TPreviewForm::~TPreviewForm() = default;

void TPreviewForm::createMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* close = PopupMenu1->addAction(QStringLiteral("閉じる(&C)"));
    close->setObjectName(QStringLiteral("Close1"));
    connect(close, &QAction::triggered, this, &TPreviewForm::Close1Click);
    PopupMenu1->addSeparator();
    m_zoomGroup = new QActionGroup(this);
    // Exclusive, so only one step is checked at a time; 100% is checked at start.
    m_zoomGroup->setExclusive(true);
    for (const ZoomStep& step : kZoomSteps) {
        QAction* entry = PopupMenu1->addAction(QStringLiteral("%1%").arg(step.percent));
        entry->setObjectName(QStringLiteral("zoom%1").arg(step.percent));
        entry->setCheckable(true);
        entry->setChecked(step.percent == 100);
        m_zoomGroup->addAction(entry);
        // The percent is copied into the lambda, so each entry zooms to its own step.
        const int percent = step.percent;
        connect(entry, &QAction::triggered, this, [this, percent] { zoom(percent); });
    }
}

void TPreviewForm::showPopup(QPoint globalPos) {
    // OpenPicture turns the menu on; OpenRealSize alone leaves m_popupEnabled as it is.
    if (m_popupEnabled) PopupMenu1->popup(globalPos);
}

ScreenMetrics TPreviewForm::screenMetrics() const {
    // A non-empty stored m_metrics takes precedence over the live screen values.
    if (!m_metrics.screen.isEmpty()) return m_metrics;
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    ScreenMetrics metrics;
    // Without any screen, 1024 x 768 is assumed and serves as the work area too.
    metrics.screen = s ? s->geometry() : QRect(0, 0, 1024, 768);
    metrics.workArea = s ? s->availableGeometry() : metrics.screen;
    metrics.captionHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return metrics;
}

PixelSize TPreviewForm::imageSize() const {
    return Image->pictureSize();
}

void TPreviewForm::showPicture(Bitmap picture) {
    Image->setPicture(std::move(picture));
}

// The window at the screen's corner, its client area as large as the image allows.
void TPreviewForm::place() {
    const ScreenMetrics metrics = screenMetrics();
    const PixelSize client = clientSize(imageSize(), metrics);
    // Moved to the screen's corner, not the work area's.
    move(metrics.screen.topLeft());
    resize(client.width, client.height);
}

void TPreviewForm::openWith(Bitmap shown, const QString& caption) {
    // The picture is set before imageSize() is read, since the base size and the placement come
    // from the image.
    showPicture(std::move(shown));
    m_baseCaption = caption;
    setWindowTitle(caption);
    m_baseSize = imageSize();
    place();
    show();
}

void TPreviewForm::OpenRealSize(const Bitmap& picture, const QString& path) {
    // The caption uses the picture's own size.
    openWith(picture, previewCaption(path, {picture.width(), picture.height()}));
}

void TPreviewForm::OpenPicture(std::shared_ptr<const Bitmap> picture, const QString& path,
                               bool fitted, bool fromCatalogue) {
    // The menu is enabled before opening; fit mode and the zoom source are stored after, and
    // zoom() reads them.
    setPopupEnabled(true);
    if (fitted)
        OpenFitted(*picture, path);
    else
        OpenRealSize(*picture, path);
    setFitMode(fitted);
    // Shared ownership keeps the full picture alive for later zoom steps.
    setZoomSource(std::move(picture));
    setOpenedFromCatalogue(fromCatalogue);
}

void TPreviewForm::OpenFitted(const Bitmap& picture, const QString& path) {
    const PixelSize own{picture.width(), picture.height()};
    const PixelSize fitted = fittedSize(own, screenMetrics());
    // The caption shows the picture's own size, not the stretched one.
    openWith(stretched(picture, fitted),
             previewCaption(path, own) + QStringLiteral(" - サイズ調整 "));
}

void TPreviewForm::zoom(int percent) {
    const ZoomStep* step = findStep(percent);
    // Unknown steps and an empty or absent source leave the window unchanged.
    if (!step || !m_zoomSource || m_zoomSource->isEmpty()) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The destructor restores the cursor on every way out, the catch's return included.
    const struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Checks the matching entry when zoom() is called other than from the menu.
    if (QAction* entry = findChild<QAction*>(QStringLiteral("zoom%1").arg(percent)))
        entry->setChecked(true);
    const PixelSize full{m_zoomSource->width(), m_zoomSource->height()};
    const PixelSize target = zoomTarget(m_baseSize, full, m_fitMode, step->factor);
    // The view computes only what is on screen, so any step of any picture can be shown; a
    // step that truncates a side to nothing shows nothing new.
    try {
        Image->setZoomed(m_zoomSource, target);
    } catch (const std::exception&) {
        // On failure the window keeps its previous image, size and caption.
        return;
    }
    place();
    // Pending events, the resize and repaint among them, run while the wait cursor is still shown.
    QCoreApplication::processEvents();
    // Example: "photo.jpg (4000×3000) - サイズ調整 " followed by "×1.5".
    setWindowTitle(m_baseCaption + QString::fromUtf8(step->suffix));
}

void TPreviewForm::Close1Click() {
    close();
}

void TPreviewForm::keyReleaseEvent(QKeyEvent* event) {
    // Acts on the release, once; auto-repeat releases are ignored.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        close();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TPreviewForm::closeEvent(QCloseEvent* event) {
    // The main window shows through where this one was: repaint it now.
    if (!m_fromCatalogue) {
        if (QWidget* owner = parentWidget()) owner->repaint();
    }
    QWidget::closeEvent(event);
}

}  // namespace olmo
