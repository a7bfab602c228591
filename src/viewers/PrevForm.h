#pragma once
// TPreviewForm: one picture in a scrollable window at the screen's top-left corner, at its
// real size or reduced to fit the screen, with seven zoom steps that are always worked out
// again from the full picture (only the part on screen is computed), and drag-scrolling. Every
// request makes a new window; the opener owns it, so it goes with its opener at the latest.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

class QAction;
class QActionGroup;
class QMenu;
class QScrollArea;

namespace olmo {

class TZoomImage;

// The screen a window is placed on: the whole screen, the part of it without the task bar,
// and the height of a window caption.
struct ScreenMetrics {
    QRect screen;
    QRect workArea;
    int captionHeight = 0;
};

// The size a picture is shown at when opened fitted: reduced when it is wider or taller
// than the work area, else its own size.
PixelSize fittedSize(PixelSize picture, const ScreenMetrics& metrics);
// The client size of the window for an image of that size.
PixelSize clientSize(PixelSize image, const ScreenMetrics& metrics);
// A zoom step's target: the base size in fit mode, else the full size, times factor,
// truncated.
PixelSize zoomTarget(PixelSize base, PixelSize full, bool fitMode, double factor);
// "photo.jpg (1600×1200)": the file name without its folder and the picture's size.
QString previewCaption(const QString& path, PixelSize picture);

class TPreviewForm : public QWidget {
    Q_OBJECT
public:
    // owner may be null (a window of its own); the window is deleted with its owner.
    explicit TPreviewForm(QWidget* owner);
    ~TPreviewForm() override;

    // The right-click menu opens only when switched on.
    void setPopupEnabled(bool on) { m_popupEnabled = on; }
    bool popupEnabled() const { return m_popupEnabled; }
    // The screen used for placement and fitting; by default the window's screen.
    void setScreenMetrics(const ScreenMetrics& metrics) { m_metrics = metrics; }
    ScreenMetrics screenMetrics() const;

    // Shows picture 1:1.
    void OpenRealSize(const Bitmap& picture, const QString& path);
    // Shows picture reduced when it is larger than the work area, else 1:1.
    void OpenFitted(const Bitmap& picture, const QString& path);

    // Opens a decoded picture as the real-size commands do: fitted or 1:1, zooming from it,
    // with the pop-up menu; fromCatalogue as for setOpenedFromCatalogue.
    void OpenPicture(std::shared_ptr<const Bitmap> picture, const QString& path, bool fitted,
                     bool fromCatalogue);

    // Set by the opener after opening: what the zoom steps start from and how.
    void setZoomSource(std::shared_ptr<const Bitmap> source) { m_zoomSource = std::move(source); }
    void setFitMode(bool on) { m_fitMode = on; }
    bool fitMode() const { return m_fitMode; }
    // A window of the main window repaints it when it closes; the catalogue's does not.
    void setOpenedFromCatalogue(bool on) { m_fromCatalogue = on; }

    // The zoom steps, by menu entry: 25, 50, 75, 100, 150, 200 or 300 %.
    void zoom(int percent);
    void Close1Click();

    QString baseCaption() const { return m_baseCaption; }
    PixelSize baseSize() const { return m_baseSize; }
    // The size of the picture shown (the whole zoomed size, not only what is rendered).
    PixelSize imageSize() const;
    QScrollArea* scrollBox() const { return ScrollBox; }
    TZoomImage* image() const { return Image; }
    QMenu* popupMenu() const { return PopupMenu1; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenu();
    void showPicture(Bitmap picture);
    void place();
    void openWith(Bitmap shown, const QString& caption);
    void showPopup(QPoint globalPos);

    QScrollArea* ScrollBox = nullptr;
    TZoomImage* Image = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QActionGroup* m_zoomGroup = nullptr;

    ScreenMetrics m_metrics;
    bool m_popupEnabled = false;
    bool m_fitMode = false;
    bool m_fromCatalogue = false;
    std::shared_ptr<const Bitmap> m_zoomSource;
    QString m_baseCaption;
    PixelSize m_baseSize;
};

}  // namespace olmo
