#include "core/MoveCompleteWindow.h"

#include "platform/Errors.h"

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

} // namespace MoveCompleteWindow
