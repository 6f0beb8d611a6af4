#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

class QMimeData;

// A transparent drawing surface: it shows its backdrop picture at its top-left corner, then lets
// its paint handler draw on top. It takes no keyboard focus. A press goes to the mouse-down
// handler when one is set (which keeps the press); without one the press passes to the window.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget *parent = nullptr);

    QPixmap Backdrop() const { return m_backdrop; }
    void setBackdrop(const QPixmap &picture);

    std::function<void(QPainter &g, const QRect &area)> onPaint;
    std::function<bool(int x, int y)> onMouseDown;
    std::function<void(int x, int y)> onMouseDrag;
    std::function<void(int x, int y)> onMouseUp;
    // Drag and drop: enter/move (return true to refuse), leave, drop.
    std::function<bool(const QMimeData *data, const QPoint &pos)> onDragOver;
    std::function<void()> onDragExit;
    std::function<void(const QMimeData *data)> onDropObject;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPixmap m_backdrop;
    bool m_pressed = false;
};
