#pragma once
// Dragging a picture inside its scroll area: while a button of the given set is held on the
// picture, the point under the pointer stays under it. Lives as long as the picture.

#include <QObject>
#include <QPoint>

class QScrollArea;
class QWidget;

namespace olmo {

class DragScroll : public QObject {
public:
    // repaintAtOnce paints the picture on every move rather than when Qt next paints, for
    // pictures that draw only what is in view.
    DragScroll(QScrollArea* area, QWidget* picture, Qt::MouseButtons buttons, bool repaintAtOnce);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QScrollArea* m_area;
    QWidget* m_picture;
    Qt::MouseButtons m_buttons;
    bool m_repaintAtOnce;
    bool m_dragging = false;
    QPoint m_dragStart;
};

}  // namespace olmo
