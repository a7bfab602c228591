#pragma once
// PreviewPane: the main window's preview area. A sunken frame ("PanelDummy") around the
// area the picture is fitted to ("Panel1"), which holds the picture ("Image1") centred.
// It loads a file with the quality or the fast loader at the area's size, shows the
// placeholder picture when the file cannot be read, and keeps the picture centred when the
// area changes size (without loading again).

#include <QFrame>
#include <QString>

#include "codecs/JpegImage.h"

namespace olmo {

class TImage;

class PreviewPane : public QFrame {
    Q_OBJECT
public:
    static constexpr int kBevel = 2;

    explicit PreviewPane(QWidget* parent = nullptr);

    TImage* image() const { return Image1; }
    // The area the picture is fitted to.
    QWidget* area() const { return Panel1; }
    // The background of the area and its frame.
    void setFrameColor(const QColor& colour);

    // Loads path with the quality loader (quality) or the fast one, and centres it.
    void showFile(const QString& path, bool quality);
    // The loaders: path fitted to the area, its full pixel size recorded; the placeholder and
    // 0 x 0 on any failure. The callers centre the picture afterwards.
    void LoadPreviewQuality(const QString& path);
    void LoadPreviewFast(const QString& path);
    // No picture.
    void clear();
    bool hasPicture() const;
    // The full pixel size of the picture shown (0 x 0 for the placeholder or none).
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPlaceholder();
    // Reads a JPEG's header for a loader and records its full pixel size.
    JpegImage openJpeg(const QString& path);

    QWidget* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    int FImageWidth = 0;
    int FImageHeight = 0;
};

}  // namespace olmo
