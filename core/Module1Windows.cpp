#include "core/Module1Windows.h"

#include "platform/Errors.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <QWidget>

namespace Module1 {

QPoint PlaceBeside(const QRect &main, int placedWidth, int screenWidth, int topOffset)
{
    const int top = main.y() + topOffset;
    if (main.x() + main.width() + placedWidth <= screenWidth)
        return {main.x() + main.width(), top};
    if (placedWidth <= main.x())
        return {main.x() - placedWidth, top};
    // Truncated toward zero, so a centred window may sit at a negative left.
    return {int(main.x() + main.width() / 2.0 - placedWidth / 2.0), top};
}

static void place(QWidget *mainWindow, QWidget *window, int topOffset)
{
    throwIfNil(!mainWindow || !window, "window to place");
    QScreen *screen = QGuiApplication::primaryScreen();
    throwIfNil(!screen, "main screen");
    // Content-area geometry of both windows; only the main screen's width bounds the placement.
    const QPoint at = PlaceBeside(mainWindow->geometry(), window->geometry().width(),
                                  screen->geometry().width(), topOffset);
    window->setGeometry(QRect(at, window->geometry().size()));
    ShowInFront(window);
}

void ReplaceWindow(QWidget *mainWindow, QWidget *window)
{
    place(mainWindow, window, 0);
}

void ReplaceWindowSettings(QWidget *mainWindow, QWidget *window)
{
    place(mainWindow, window, 50);
}

bool NeedsFixAutoSaveAndRestore()
{
    return false;
}

void FixAutoSaveAndRestore(QWidget *window, QWidget *toolbar)
{
    throwIfNil(!window || !toolbar, "window or toolbar");
    window->resize(window->width(), window->height() + 1);
    toolbar->setVisible(false);
    QThread::msleep(200);
    window->resize(window->width(), window->height() - 1);
    toolbar->setVisible(true);
}

void ShowInFront(QWidget *window)
{
    throwIfNil(!window, "window to show");
    // A window the user minimised comes back before it is raised.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace Module1
