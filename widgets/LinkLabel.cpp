/*
 * Passes presses, and the pointer entering and leaving, to optional handlers, each run through
 * Guard::run under its own name. Without a press handler, the press takes FittedLabel's usual
 * path.
 */
#include "widgets/LinkLabel.h"

#include "platform/Guard.h"

#include <QMouseEvent>

LinkLabel::LinkLabel(QWidget *parent) : FittedLabel(parent) {}

void LinkLabel::mousePressEvent(QMouseEvent *event)
{
    if (!onMouseDown) {
        FittedLabel::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    bool kept = false;
    Guard::run([&] { kept = onMouseDown(p.x(), p.y()); }, "LinkLabel.MouseDown");
    // An ignored press goes on to the parent widget.
    if (kept)
        event->accept();
    else
        event->ignore();
}

void LinkLabel::enterEvent(QEnterEvent *event)
{
    if (onMouseEnter)
        Guard::run(onMouseEnter, "LinkLabel.MouseEnter");
    FittedLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent *event)
{
    if (onMouseExit)
        Guard::run(onMouseExit, "LinkLabel.MouseExit");
    FittedLabel::leaveEvent(event);
}
