#pragma once

#include <QWidget>

#include <functional>

// A small triangle pointing in one of four directions; a press goes to its mouse-down handler.
class PopupArrow : public QWidget {
    Q_OBJECT
public:
    enum Facing { North = 0, South = 1, East = 2, West = 3 };

    explicit PopupArrow(QWidget *parent = nullptr);
    Facing FacingDirection() const { return m_facing; }
    void setFacingDirection(Facing facing);

    std::function<bool(int x, int y)> onMouseDown;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Facing m_facing = North;
};
