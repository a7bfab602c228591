#pragma once
// TImage: a widget that shows one Bitmap at its top-left corner and, with AutoSize on (the
// default), sizes itself to it. Windows load pictures into it and other windows read them
// back through picture().

#include <QWidget>

#include "imaging/Bitmap.h"
#include "model/PictureLoaders.h"

namespace olmo {

class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);

    // The picture shown; an empty bitmap when there is none.
    const Bitmap& picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isEmpty(); }
    void setPicture(Bitmap picture);
    void clearPicture();

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    Bitmap m_picture;
    bool m_autoSize = true;
};

// Shows a picture fitted to the screen in image: the picture, or, when the file could not be
// read, nothing and the warning "不正なファイルです。". Returns whether a picture is shown.
bool showFittedToScreen(TImage& image, const PictureResult& result);

}  // namespace olmo
