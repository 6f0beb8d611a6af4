/*
 * Lets a window be dragged by its background. The free functions keep the drag in the namespace's
 * shared optionals: Prepare first, then MouseDown, then MouseDrag. BackgroundDrag filters the
 * window's mouse events and sends background presses and drags to the handlers it was given.
 */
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
    // These are set to a value, not emptied. That is what lets MouseDrag's check pass; without
    // Prepare, MouseDrag throws.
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
    // The cursor's offset from the frame origin: a frame at (100,50) with the cursor at (130,60)
    // gives (30,10).
    mvWinInitialLocation = cursor - mvWinWindowFrame->topLeft();
    return true;
}

void MouseDrag(QWidget *window, const QPointF &cursor)
{
    throwIfNil(!window || !mvWinInitialLocation || !mvWinNewOrigin, "drag state");
    mvWinCurrentLocation = cursor;
    // Continuing the example, a cursor at (200,90) moves the frame origin to (170,80). Nothing
    // clamps it to the screen.
    mvWinNewOrigin = cursor - *mvWinInitialLocation;
    window->move(mvWinNewOrigin->toPoint());
}

bool isBackgroundPress(QWidget *window, const QMouseEvent *event)
{
    if (!window || !event)
        return false;
    QWidget *target = window->childAt(window->mapFromGlobal(event->globalPosition().toPoint()));
    // Every widget from the one hit up to the window must count as background. A press on the
    // window itself (childAt gives null) skips the loop and counts.
    for (QWidget *w = target; w && w != window; w = w->parentWidget()) {
        // The class must match exactly, so a subclass of QWidget or QFrame is a control unless it
        // sets pxBackground.
        const bool container = w->metaObject() == &QWidget::staticMetaObject ||
                               w->metaObject() == &QFrame::staticMetaObject ||
                               w->property("pxBackground").toBool();
        if (!container)
            return false;
    }
    return true;
}

BackgroundDrag::BackgroundDrag(QWidget *window, Press press, Drag drag, const char *windowName)
    : m_window(window), m_press(std::move(press)), m_drag(std::move(drag)),
      m_pressWhere(QByteArray(windowName) + ".Event_MouseDown"),
      m_dragWhere(QByteArray(windowName) + ".Event_MouseDrag")
{
    window->installEventFilter(this);
}

bool BackgroundDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    // A widget takes the second press of a double click as a press too.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *press = static_cast<QMouseEvent *>(event);
        // Each press first ends any earlier drag, so a press that is refused or throws leaves no
        // drag running.
        m_dragging = false;
        if (press->button() != Qt::LeftButton || !isBackgroundPress(m_window, press))
            return false;
        m_cursor = press->globalPosition();
        const QPoint p = press->position().toPoint();
        Guard::run([&] { m_dragging = m_press(p.x(), p.y()); }, m_pressWhere.constData());
        // The press is taken even when the handler refuses it, so the window's own handler never
        // sees background presses.
        return true;
    }
    case QEvent::MouseMove: {
        auto *move = static_cast<QMouseEvent *>(event);
        if (!m_dragging || !(move->buttons() & Qt::LeftButton))
            return false;
        m_cursor = move->globalPosition();
        const QPoint p = move->position().toPoint();
        // A false result from Guard::run, as after a throw, stops the drag steps until the next
        // press.
        if (!Guard::run([&] { m_drag(p.x(), p.y()); }, m_dragWhere.constData()))
            m_dragging = false;
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        // The release is still passed on to the window.
        return false;
    default:
        return false;
    }
}

} // namespace MoveCompleteWindow
