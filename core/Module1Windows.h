#pragma once

#include <QPoint>
#include <QRect>

#include <functional>

class QWidget;

namespace Module1 {
// Where a window of placedWidth goes beside the main window's content rectangle: to its right when it
// fits on the main screen, else to its left when it fits there, else centred over it; topOffset is
// added to the main window's top. Equality counts as fitting.
QPoint PlaceBeside(const QRect &main, int placedWidth, int screenWidth, int topOffset);
// Places window beside mainWindow (same top), inside the screen, and activates it.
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
// From now on every window of the application opens with its whole frame, the window manager's
// decoration included, inside the available area of the screen that holds the main window
// (mainWindow() gives it; none: the window's own screen), wherever it was put: it is fitted when it
// is shown, again once the code that showed it has placed it, and again when a window manager
// frames it. Main thread; once per application.
void KeepWindowsOnScreen(std::function<QWidget *()> mainWindow);
// Moves window so that its frame lies inside that area, and shrinks a window larger than the area to
// it. A window that cannot shrink that far has its top left corner in the area's top left corner, so
// its title bar is on the screen to move it by.
void FitIntoScreen(QWidget *window);
// After the application made a shown window larger (before: its geometry until then): moves it up and
// to the left as far as the growth pushed its frame past the bottom and right of that area, never past
// the area's top and left. Along an edge the frame already ran past, where the user put it, it stays.
void KeepGrowthOnScreen(QWidget *window, const QRect &before);
} // namespace Module1
