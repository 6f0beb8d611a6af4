#pragma once

#include <QList>
#include <QRect>

#include <functional>

class QKeyEvent;
class QPainter;
class QWidget;

// What the controls that draw themselves need to be controls of the keyboard as well.

// Draws the keyboard-focus frame along the inside of the widget's edge (or of area), in the
// highlight colour that text fields use for theirs.
void drawFocusFrame(QWidget *widget, QPainter &g, int width = 2, const QRect &area = QRect());
// The same, painted onto the widget itself after its own painting (at the end of a paint event).
void paintFocusFrame(QWidget *widget, int width = 2);
// Whether the widget has the focus and its window is in keyboard use (a Tab or a shortcut moved the
// focus there): then a control that is pressed by keys shows its focus, as check boxes and buttons do.
bool showsKeyboardFocus(const QWidget *widget);
// Space, Return or Enter without modifiers: the keys that press a focused button.
bool isPressKey(const QKeyEvent *key);
// Whether the widget's window has a default button (shown or not): there Return and Enter belong to
// that button, and a focused control is pressed by Space alone.
bool hasDefaultButton(const QWidget *widget);

// Draws the focus frame over the control's own painting whenever it has the focus, for a control
// whose style shows no focus of its own; as wide as a frame control's border unless width is given.
// Lives as long as the control.
void showFocusFrame(QWidget *control, int width = 0);
// Draws the focus frame over a button's own painting while it has the focus and the keyboard is in
// use, so the focused button never looks like the merely default one. Lives as long as the button.
void showKeyboardFocusFrame(QWidget *button);
// Makes a control that draws itself a control of the keyboard: a Tab stop (a click leaves the focus
// where it was, so the mouse works as before), a focus frame while the keyboard is in use, and
// Space runs press, before any window shortcut of the key; so do Return and Enter in a window
// without a default button. Lives as long as the control.
void makeKeyboardControl(QWidget *control, std::function<void()> press);

// The controls in the order the eye reads them in their window: rows from top to bottom, each row
// from left to right. Two controls share a row when the middle of each lies within the other's height,
// so a tall control beside a row of small ones counts before them, by its top.
QList<QWidget *> inReadingOrder(QList<QWidget *> controls);
// Tab goes through the controls in reading order.
void setReadingTabOrder(const QList<QWidget *> &controls);
// Tab goes through every control of the window that takes the focus by Tab, in reading order.
void setReadingTabOrder(QWidget *window);
