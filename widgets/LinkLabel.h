#pragma once

#include "widgets/FittedLabel.h"

#include <functional>

// A plain-text label that reports presses and the pointer entering and leaving it, so a window can
// use it as a link or a button. A press handler that returns false lets the press go on to the window.
// A text too long for it is cut with an ellipsis and shown whole under the pointer.
class LinkLabel : public FittedLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget *parent = nullptr);

    std::function<bool(int x, int y)> onMouseDown;
    std::function<void()> onMouseEnter;
    std::function<void()> onMouseExit;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
};
