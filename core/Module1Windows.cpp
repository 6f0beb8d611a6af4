#include "core/Module1Windows.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>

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

namespace {
class EscapeCloser : public QObject {
public:
    explicit EscapeCloser(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A key the focused control leaves alone travels up to the window.
        if (watched == m_window && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Escape && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                m_window->close();
                return true;
            }
        }
        return false;
    }

private:
    QWidget *m_window;
};

// Keeps the order in which the application's windows were active, and hands the keyboard back
// along it when the active one goes.
class KeyboardReturn : public QObject {
public:
    explicit KeyboardReturn(QApplication *app) : QObject(app)
    {
        connect(app, &QApplication::focusChanged, this, [this] { noteActive(); });
        app->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            // The window that had the keyboard last (the system may have taken it already).
            if (isOwnWindow(w) && !m_order.isEmpty() && m_order.constLast() == w)
                QTimer::singleShot(0, this, [this, gone = QPointer<QWidget>(w)] { giveBack(gone); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static bool isOwnWindow(const QWidget *w)
    {
        return w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog);
    }

    void noteActive()
    {
        QWidget *active = QApplication::activeWindow();
        if (!active || !isOwnWindow(active))
            return;
        m_order.removeIf([active](const QPointer<QWidget> &w) { return w.isNull() || w == active; });
        m_order.append(active);
    }

    void giveBack(const QPointer<QWidget> &gone)
    {
        QWidget *active = QApplication::activeWindow();
        // Another window of the application has the keyboard already (the window manager gave it).
        if (active && active != gone && active->isVisible())
            return;
        for (auto it = m_order.crbegin(); it != m_order.crend(); ++it) {
            QWidget *w = *it;
            if (w && w != gone && w->isVisible() && !w->isMinimized()) {
                w->activateWindow();
                return;
            }
        }
    }

    QList<QPointer<QWidget>> m_order;
};
} // namespace

void CloseOnEscape(QWidget *window)
{
    throwIfNil(!window, "window to close on Escape");
    window->installEventFilter(new EscapeCloser(window));
}

void ReturnKeyboardOnClose()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    throwIfNil(!app, "application");
    new KeyboardReturn(app);
}

} // namespace Module1
