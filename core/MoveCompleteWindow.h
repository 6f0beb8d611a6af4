#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

class QMouseEvent;
class QWidget;

// The drag state shared by the windows that can be dragged by their background (one drag at a time).
// Points and frames are global screen coordinates of whole windows (frame geometry).
namespace MoveCompleteWindow {
// The cursor's offset from the pressed window's frame origin, from a press on.
inline std::optional<QPointF> mvWinInitialLocation;
// The cursor at the last drag step.
inline std::optional<QPointF> mvWinCurrentLocation;
// The frame origin set at the last drag step.
inline std::optional<QPointF> mvWinNewOrigin;
// The main screen's frame when a draggable window opened.
inline std::optional<QRectF> mvWinScreenFrame;
// The frame of the window that opened or was pressed last.
inline std::optional<QRectF> mvWinWindowFrame;

// Step 1, while a draggable window opens: fresh points, the screen's and the window's frames.
void Prepare(QWidget *window);
// Step 2, a press on the window's background at the cursor's global position; returns true.
bool MouseDown(QWidget *window, const QPointF &cursor);
// Step 3, each move with the button held: the window moves with the cursor, on no screen's leash.
void MouseDrag(QWidget *window, const QPointF &cursor);

// True when the press lands on the window's background: on the window itself or on a plain container
// widget in it, not on a control. A widget can count as background with the property "pxBackground".
bool isBackgroundPress(QWidget *window, const QMouseEvent *event);

// Watches a draggable window's mouse events and routes them to its press and drag handlers
// (Event_MouseDown, Event_MouseDrag): a left press on the background runs the press handler, whose
// answer starts the drag; each move with the button held runs the drag handler; the release ends it.
// Handlers run under the exception guard, as "<window>.Event_MouseDown" and "<window>.Event_MouseDrag",
// and one that throws ends the drag. The events it takes do not reach the window's own handlers.
class BackgroundDrag : public QObject {
    Q_OBJECT
public:
    using Press = std::function<bool(int x, int y)>;
    using Drag = std::function<void(int x, int y)>;

    BackgroundDrag(QWidget *window, Press press, Drag drag, const char *windowName);
    // The pointer's global position at the event being handled.
    QPointF cursor() const { return m_cursor; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_window;
    Press m_press;
    Drag m_drag;
    QByteArray m_pressWhere;
    QByteArray m_dragWhere;
    bool m_dragging = false;
    QPointF m_cursor;
};
} // namespace MoveCompleteWindow
