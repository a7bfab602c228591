#pragma once
// TZoomImage: the picture inside the real-size window. It shows either a bitmap 1:1 or a
// zoom source resized to any size. A resized picture is never made whole: the widget has
// the full size (so the scroll area's ranges are the full picture's), and only the part on
// screen plus a margin is computed, with the program's resize and exactly its pixels. When
// scrolling uncovers pixels outside that part, the part moves with the view and only the
// newly uncovered strips are computed; the rest is kept.

#include <QRect>
#include <QWidget>
#include <memory>

#include "imaging/Bitmap.h"
#include "imaging/Fit.h"

namespace olmo {

class TZoomImage : public QWidget {
    Q_OBJECT
public:
    // Pixels computed beyond each side of the visible part, so that small scrolls are
    // served from what is already there.
    static constexpr int kMargin = 256;

    explicit TZoomImage(QWidget* parent = nullptr);

    // Shows picture 1:1.
    void setPicture(Bitmap picture);
    // Shows source resized to size as ResizeBitmap would make it. A source of another depth
    // is converted to 24 bits once, as ResizeBitmap converts it. Throws ImageMathError for a
    // size ResizeBitmap refuses, and then shows what it showed before.
    void setZoomed(std::shared_ptr<const Bitmap> source, PixelSize size);
    void clearPicture();

    bool hasPicture() const { return m_source != nullptr; }
    // The size of the picture shown, which is the widget's size.
    PixelSize pictureSize() const { return m_size; }
    // The part of a resized picture computed so far, in picture coordinates; empty for a
    // picture shown 1:1, which needs no computing.
    QRect renderedArea() const { return m_renderedArea; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isOneToOne() const;
    QRect pictureRect() const { return {0, 0, m_size.width, m_size.height}; }
    // Makes sure the rendered part covers needed (inside the picture).
    void ensureRendered(const QRect& needed);
    void renderInto(Bitmap& target, const QRect& targetArea, const QRect& part) const;

    std::shared_ptr<const Bitmap> m_source;
    PixelSize m_size;
    Bitmap m_rendered;
    QRect m_renderedArea;
};

}  // namespace olmo
