#pragma once
// PreviewPane: the main window's preview area. A sunken frame ("PanelDummy") around the
// area the picture is fitted to ("Panel1"), which holds the picture ("Image1") centred.
// It asks the picture service for a file at the quality or the fast loader's fit to the
// area, shows the busy cursor while the picture is not ready, shows the placeholder picture
// when the file cannot be read, and keeps the picture centred when the area changes size
// (without loading again). The decode never runs on the UI thread.

#include <QFrame>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "model/PictureService.h"
#include "platform/BusyCursor.h"

namespace olmo {

class TImage;

class PreviewPane : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBevel = 2;
    // The pane's requests to the picture service.
    static inline const QString kConsumer = QStringLiteral("preview");

    // service: where pictures come from; without one the pane makes its own.
    explicit PreviewPane(QWidget* parent = nullptr, PictureService* service = nullptr);
    ~PreviewPane() override;

    TImage* image() const { return Image1; }
    // The area the picture is fitted to.
    QWidget* area() const { return Panel1; }
    PictureService& pictures() const { return *m_service; }
    // The background of the area and its frame.
    void setFrameColor(const QColor& colour);

    // Whether the pictures asked for from now on stand upright by their Exif Orientation
    // (off: the stored pixels).
    void setExifOrientation(bool on) { m_exifOrientation = on; }
    bool exifOrientation() const { return m_exifOrientation; }

    // Shows path fitted to the area with the quality loader (quality) or the fast one,
    // centred. whenShown runs once it is on screen: at once when the picture was ready,
    // never when a newer showFile or clear() came first.
    void showFile(const QString& path, bool quality, std::function<void()> whenShown = {});
    // Decodes paths ahead at the fit of the last showFile, so that showing them later is
    // immediate.
    void prefetch(const QStringList& paths);
    // No picture; a picture still on its way is dropped.
    void clear();
    bool hasPicture() const;
    // A picture asked for is not shown yet.
    bool isLoading() const { return !m_pending.isEmpty(); }
    // The full pixel size of the picture shown, upright when it was turned (0 x 0 for the
    // placeholder or none).
    int imageWidth() const { return FImageWidth; }
    int imageHeight() const { return FImageHeight; }

    // Places image centred in panel's inner area (panel's client minus a 2-pixel bevel).
    static void CenterImage(QWidget* image, QWidget* panel);

signals:
    // A double click on the area or the picture.
    void doubleClicked();
    // A mouse button went down on the picture.
    void pictureMouseDown(Qt::MouseButton button);
    // The context menu was asked for over source (the area or the picture) at pos.
    void contextMenuRequested(QWidget* source, const QPoint& pos);
    // The picture of path is on screen.
    void pictureShown(const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void serviceReady(const QString& consumer, const PictureResult& result);
    PictureRequest requestFor(const QString& path) const;
    void display(const PictureResult& result);
    void finishLoading();

    PictureService* m_service = nullptr;
    QWidget* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    int FImageWidth = 0;
    int FImageHeight = 0;
    PictureFit m_fit = PictureFit::PreviewQuality;
    PixelSize m_target;
    bool m_exifOrientation = false;
    QString m_pending;  // the path asked for and not shown yet
    std::function<void()> m_whenShown;
    std::optional<BusyCursor> m_busy;
};

}  // namespace olmo
