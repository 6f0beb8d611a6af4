/*
 * Records, for each control, the geometry it was placed at and the container's size at that
 * moment. On each resize of the container, every control's geometry is worked out again from those
 * records through follow, never from its last result. A control clamped to zero size in a small
 * container therefore gets its size back when the container grows again.
 */
#include "widgets/Locks.h"

#include <QEvent>
#include <QWidget>

Locks::Locks(QWidget *container) : QObject(container), m_container(container)
{
    container->installEventFilter(this);
}

void Locks::place(QWidget *control, const QRect &geometry, Edges edges)
{
    if (!m_entries.contains(control))
        connect(control, &QObject::destroyed, this, [this, control] { m_entries.remove(control); });
    m_entries.insert(control, Entry{control, geometry, m_container->size(), edges});
    control->setGeometry(geometry);
}

Locks::Edges Locks::edges(QWidget *control) const
{
    const auto it = m_entries.constFind(control);
    return it == m_entries.constEnd() ? Edges() : it->edges;
}

QRect Locks::follow(const QRect &g, const QSize &from, const QSize &to, Edges edges)
{
    // A control placed at x 10 with width 100 in a container 300 wide, locked Left and Right: at
    // 400 wide, dw is 100 and its width becomes 200. Locked Right only, it moves to x 110.
    const int dw = to.width() - from.width();
    const int dh = to.height() - from.height();
    QRect r = g;
    if (edges.testFlag(Right)) {
        if (edges.testFlag(Left))
            r.setWidth(g.width() + dw);
        else
            r.moveLeft(g.left() + dw);
    }
    if (edges.testFlag(Bottom)) {
        if (edges.testFlag(Top))
            r.setHeight(g.height() + dh);
        else
            r.moveTop(g.top() + dh);
    }
    // A container smaller than the locked margins leaves the control no room, never a negative size.
    r.setWidth(qMax(0, r.width()));
    r.setHeight(qMax(0, r.height()));
    return r;
}

void Locks::apply()
{
    const QSize now = m_container->size();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // An entry whose control is already gone, with its QPointer null, is dropped here.
        if (!it->control) {
            it = m_entries.erase(it);
            continue;
        }
        it->control->setGeometry(follow(it->geometry, it->containerSize, now, it->edges));
        ++it;
    }
}

bool Locks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_container && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}

QFont Locks::sizedFont(const QFont &base, qreal size)
{
    constexpr qreal StandardSize = 13.0;
    QFont f = base;
    // With a 10-point base, a layout size of 13 gives 10 points and a size of 26 gives 20.
    f.setPointSizeF(base.pointSizeF() * size / StandardSize);
    return f;
}
