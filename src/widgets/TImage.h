#pragma once
// TImage: a widget that shows one Bitmap at its top-left corner and, with AutoSize on (the
// default), sizes itself to it. Windows load pictures into it and other windows read them
// back through picture().

#include <QWidget>

#include "imaging/Bitmap.h"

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

}  // namespace olmo
