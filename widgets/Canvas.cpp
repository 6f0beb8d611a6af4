/*
 * Draws an optional backdrop picture and passes painting, mouse and drag-and-drop events to
 * optional callbacks, ignoring each event whose callback is unset. A press starts a gesture only
 * when onMouseDown returns true, and moves and the release are passed on only while that gesture
 * lasts.
 */
#include "widgets/Canvas.h"

#include <QDragEnterEvent>
#include <QMouseEvent>
#include <QPainter>

Canvas::Canvas(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void Canvas::setBackdrop(const QPixmap &picture)
{
    m_backdrop = picture;
    update();
}

void Canvas::paintEvent(QPaintEvent *event)
{
    QPainter g(this);
    g.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_backdrop.isNull()) {
        // A picture made at a higher resolution is drawn at its size in points.
        const QSizeF size = m_backdrop.deviceIndependentSize();
        g.drawPixmap(QRectF(QPointF(0, 0), size), m_backdrop, QRectF(m_backdrop.rect()));
    }
    // onPaint runs after the backdrop, so what it draws lands on top, and it gets only the region
    // being repainted.
    if (onPaint)
        onPaint(g, event->rect());
}

void Canvas::mousePressEvent(QMouseEvent *event)
{
    if (!onMouseDown) {
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // If onMouseDown returns false, m_pressed stays off and the following moves and release are
    // ignored.
    m_pressed = onMouseDown(p.x(), p.y());
    event->accept();
}

void Canvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    if (onMouseDrag) {
        const QPoint p = event->position().toPoint();
        onMouseDrag(p.x(), p.y());
    }
}

void Canvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        event->ignore();
        return;
    }
    // Cleared before onMouseUp runs, so a release ends the gesture even when onMouseUp is unset.
    m_pressed = false;
    if (onMouseUp) {
        const QPoint p = event->position().toPoint();
        onMouseUp(p.x(), p.y());
    }
}

void Canvas::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering uses the same acceptance test as moving, so a drag is judged as soon as it arrives.
    dragMoveEvent(event);
}

void Canvas::dragMoveEvent(QDragMoveEvent *event)
{
    if (onDragOver && !onDragOver(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void Canvas::dragLeaveEvent(QDragLeaveEvent *)
{
    if (onDragExit)
        onDragExit();
}

void Canvas::dropEvent(QDropEvent *event)
{
    if (!onDropObject) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    onDropObject(event->mimeData());
}
