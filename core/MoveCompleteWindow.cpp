#include "core/MoveCompleteWindow.h"

#include "platform/Errors.h"
#include "platform/Guard.h"

#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>

namespace MoveCompleteWindow {

void Prepare(QWidget *window)
{
    throwIfNil(!window, "draggable window");
    mvWinInitialLocation = QPointF();
    mvWinCurrentLocation = QPointF();
    mvWinNewOrigin = QPointF();
    QScreen *screen = QGuiApplication::primaryScreen();
    throwIfNil(!screen, "main screen");
    mvWinScreenFrame = QRectF(screen->geometry());
    mvWinWindowFrame = QRectF(window->frameGeometry());
}

bool MouseDown(QWidget *window, const QPointF &cursor)
{
    throwIfNil(!window, "draggable window");
    mvWinWindowFrame = QRectF(window->frameGeometry());
    mvWinInitialLocation = cursor - mvWinWindowFrame->topLeft();
    return true;
}

void MouseDrag(QWidget *window, const QPointF &cursor)
{
    throwIfNil(!window || !mvWinInitialLocation || !mvWinNewOrigin, "drag state");
    mvWinCurrentLocation = cursor;
    mvWinNewOrigin = cursor - *mvWinInitialLocation;
    window->move(mvWinNewOrigin->toPoint());
}

bool isBackgroundPress(QWidget *window, const QMouseEvent *event)
{
    if (!window || !event)
        return false;
    QWidget *target = window->childAt(window->mapFromGlobal(event->globalPosition().toPoint()));
    for (QWidget *w = target; w && w != window; w = w->parentWidget()) {
        const bool container = w->metaObject() == &QWidget::staticMetaObject ||
                               w->metaObject() == &QFrame::staticMetaObject ||
                               w->property("pxBackground").toBool();
        if (!container)
            return false;
    }
    return true;
}

bool BackgroundDrag::mousePress(QWidget *window, QMouseEvent *event,
                                const std::function<bool(int, int)> &press, const char *where)
{
    m_dragging = false;
    if (event->button() != Qt::LeftButton || !isBackgroundPress(window, event))
        return false;
    m_cursor = event->globalPosition();
    const QPoint p = event->position().toPoint();
    Guard::run([&] { m_dragging = press(p.x(), p.y()); }, where);
    return true;
}

bool BackgroundDrag::mouseMove(QMouseEvent *event, const std::function<void(int, int)> &drag,
                               const char *where)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return false;
    m_cursor = event->globalPosition();
    const QPoint p = event->position().toPoint();
    if (!Guard::run([&] { drag(p.x(), p.y()); }, where))
        m_dragging = false;
    return true;
}

} // namespace MoveCompleteWindow
