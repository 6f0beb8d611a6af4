#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace Module1 {
// Where a window of placedWidth goes beside the main window's content rectangle: to its right when it
// fits on the main screen, else to its left when it fits there, else centred over it; topOffset is
// added to the main window's top. Equality counts as fitting.
QPoint PlaceBeside(const QRect &main, int placedWidth, int screenWidth, int topOffset);
// Places window beside mainWindow (same top) and activates it.
void ReplaceWindow(QWidget *mainWindow, QWidget *window);
// The same, 50 pixels lower (the settings window).
void ReplaceWindowSettings(QWidget *mainWindow, QWidget *window);
// Nudges the window's height and the toolbar's visibility to make a restored frame stick. Only
// needed where the system's frame restore misbehaves, which it does not here.
bool NeedsFixAutoSaveAndRestore();
void FixAutoSaveAndRestore(QWidget *window, QWidget *toolbar);
// Shows a window and brings it to the front, out of the dock if it was minimized.
void ShowInFront(QWidget *window);
// Escape closes the window when none of its controls takes the key for itself (an open edit ends
// first).
void CloseOnEscape(QWidget *window);
// From now on, when the application's active window closes or hides, the window of the application
// that was active before it and is still shown takes the keyboard again. A window manager does that
// on most desktops; without one the keyboard would go to the screen's root, where no key reaches
// the application until a click. Main thread; once per application.
void ReturnKeyboardOnClose();
} // namespace Module1
