/*
 * An event filter on the picture turns a drag with one of the chosen buttons into scroll-bar moves
 * of its scroll area. A press records the start point, each move shifts both bars by the pointer's
 * distance from it, and a release ends the drag. The filter always returns false, so the picture
 * still receives every event.
 */
#include "widgets/DragScroll.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>

namespace olmo {

DragScroll::DragScroll(QScrollArea* area, QWidget* picture, Qt::MouseButtons buttons,
                       bool repaintAtOnce)
    : QObject(picture),
      m_area(area),
      m_picture(picture),
      m_buttons(buttons),
      m_repaintAtOnce(repaintAtOnce) {
    picture->installEventFilter(this);
}

bool DragScroll::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_picture) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (m_buttons & mouse->button()) {
                m_dragging = true;
                m_dragStart = mouse->position().toPoint();
                m_picture->setCursor(Qt::ClosedHandCursor);
            }
            break;
        }
        case QEvent::MouseMove:
            if (m_dragging) {
                const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
                QScrollBar* h = m_area->horizontalScrollBar();
                QScrollBar* v = m_area->verticalScrollBar();
                // m_dragStart is never updated during the drag, because scrolling moves the
                // picture under the pointer: a press at x = 100 and a move to 90 add 10 to the
                // bar, which shifts the picture 10 left, so x = 100 is under the pointer again.
                // Each bar clamps to its own range.
                h->setValue(h->value() + (m_dragStart.x() - at.x()));
                v->setValue(v->value() + (m_dragStart.y() - at.y()));
                if (m_repaintAtOnce) m_picture->repaint();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (m_dragging) {
                m_dragging = false;
                m_picture->unsetCursor();
            }
            break;
        default:
            break;
    }
    return false;
}

}  // namespace olmo
