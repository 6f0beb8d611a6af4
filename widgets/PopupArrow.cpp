/*
 * Draws a filled triangle in the palette's window-text colour, turned to its facing, and forwards
 * presses to a handler.
 */
#include "widgets/PopupArrow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>

PopupArrow::PopupArrow(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PopupArrow::setFacingDirection(Facing facing)
{
    m_facing = facing;
    update();
}

void PopupArrow::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    // s is half the smaller side: a 20×16 arrow gives a triangle 8 wide and 8 high around the
    // centre.
    const qreal s = qMin(width(), height()) * 0.5;
    g.translate(width() / 2.0, height() / 2.0);
    // Indexed by the Facing values 0 to 3; the upward triangle is turned clockwise by 90 for East
    // and by 270 for West.
    static constexpr qreal rotation[] = {0, 180, 90, 270};
    g.rotate(rotation[m_facing]);
    g.setPen(Qt::NoPen);
    g.setBrush(palette().color(QPalette::WindowText));
    g.drawPolygon(QPolygonF({QPointF(0, -s / 2), QPointF(s / 2, s / 2), QPointF(-s / 2, s / 2)}));
}

void PopupArrow::mousePressEvent(QMouseEvent *event)
{
    if (!onMouseDown) {
        // Without a handler the press is ignored, so it goes on to the parent widget.
        event->ignore();
        return;
    }
    const QPoint p = event->position().toPoint();
    // The handler's result is not used; the press is always accepted.
    onMouseDown(p.x(), p.y());
    event->accept();
}
