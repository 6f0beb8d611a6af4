#include "core/Module1Windows.h"

#include "platform/Errors.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>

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
    FitIntoScreen(window);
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
// The window manager's frame as the system reports it now (the widget's own copy is renewed only
// when the window moves).
QMargins frameMargins(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

// Fits every window as it opens, and again when a window manager frames it. One per application.
class ScreenKeeper : public QObject {
public:
    ScreenKeeper(QApplication *app, std::function<QWidget *()> mainWindow)
        : QObject(app), m_mainWindow(std::move(mainWindow))
    {
        current() = this;
        app->installEventFilter(this);
    }

    // The application's keeper; none before KeepWindowsOnScreen.
    static ScreenKeeper *instance() { return current(); }

    QWidget *mainWindow() const { return m_mainWindow ? m_mainWindow() : nullptr; }

    // The frame a window was fitted with, so that the frame a window manager adds later is seen.
    void noteFitted(QWidget *w, const QMargins &frame) { kept(w).fittedFrame = frame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        QWidget *w = nullptr;
        if (type == QEvent::Show || type == QEvent::Move || type == QEvent::Resize) {
            if (watched->isWidgetType())
                w = static_cast<QWidget *>(watched);
        } else if (type == QEvent::Expose && watched->isWindowType()) {
            // A window manager maps its frame with the window in it: the window is exposed.
            w = QWidget::find(static_cast<QWindow *>(watched)->winId());
        }
        if (!w || !isKept(w))
            return false;
        if (type == QEvent::Show) {
            // A window the system shows again (out of the dock) stays where the user left it.
            if (event->spontaneous())
                return false;
            FitIntoScreen(w);
            // The code that showed the window may place it next (beside the main window, centred).
            QTimer::singleShot(0, w, [w] { fitIfShown(w); });
            return false;
        }
        Kept &k = kept(w);
        // Only a new frame counts: a window the user moved off the screen stays there.
        if (!(k.settle && k.settle->isActive()) &&
            !(w->isVisible() && k.fittedFrame && *k.fittedFrame != frameMargins(w)))
            return false;
        // A window manager reparents the window into its frame, reports a place on the way and then
        // the one it gives the frame: the window is fitted once its frame has stood still.
        if (!k.settle) {
            k.settle = new QTimer(w);
            k.settle->setSingleShot(true);
            k.settle->setInterval(SettleMs);
            connect(k.settle, &QTimer::timeout, w, [w] { fitIfShown(w); });
        }
        k.settle->start();
        return false;
    }

private:
    static constexpr int SettleMs = 150;

    // What the keeper knows of one window.
    struct Kept {
        std::optional<QMargins> fittedFrame; // as last fitted; none before the first fit
        QPointer<QTimer> settle;             // fits the window once its frame stands still
    };

    static QPointer<ScreenKeeper> &current()
    {
        static QPointer<ScreenKeeper> keeper;
        return keeper;
    }

    static bool isKept(const QWidget *w)
    {
        return w->isWindow() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) &&
               !w->testAttribute(Qt::WA_DontShowOnScreen) &&
               !(w->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    }

    static void fitIfShown(QWidget *w)
    {
        if (isKept(w) && w->isVisible())
            FitIntoScreen(w);
    }

    Kept &kept(QWidget *w)
    {
        auto it = m_kept.find(w);
        if (it == m_kept.end()) {
            it = m_kept.insert(w, Kept());
            connect(w, &QObject::destroyed, this, [this, w] { m_kept.remove(w); });
        }
        return *it;
    }

    std::function<QWidget *()> m_mainWindow;
    QHash<const QWidget *, Kept> m_kept;
};

// The available area of the screen that holds the main window (none: the window's own); empty
// when there is no screen at all.
QRect screenAreaFor(const QWidget *window)
{
    const ScreenKeeper *keeper = ScreenKeeper::instance();
    const QWidget *main = keeper ? keeper->mainWindow() : nullptr;
    const QWidget *anchor = main ? main : window;
    const QScreen *s = QGuiApplication::screenAt(anchor->frameGeometry().center());
    if (!s)
        s = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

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

void KeepWindowsOnScreen(std::function<QWidget *()> mainWindow)
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    throwIfNil(!app, "application");
    new ScreenKeeper(app, std::move(mainWindow));
}

void FitIntoScreen(QWidget *window)
{
    throwIfNil(!window, "window to fit");
    const QRect area = screenAreaFor(window);
    if (area.isEmpty())
        return;
    const QMargins margins = frameMargins(window);
    if (ScreenKeeper *keeper = ScreenKeeper::instance())
        keeper->noteFitted(window, margins);
    const QSize most = area.size().shrunkBy(margins).expandedTo(window->minimumSize());
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most));
    const QRect frame = window->geometry().marginsAdded(margins);
    // Wider or taller than the area (a size it cannot go below): its top left corner is kept.
    const int left =
        std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
    const int top =
        std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
    if (left != frame.left() || top != frame.top())
        window->setGeometry(window->geometry().translated(left - frame.left(), top - frame.top()));
}

void KeepGrowthOnScreen(QWidget *window, const QRect &before)
{
    throwIfNil(!window, "window to keep");
    const QRect area = screenAreaFor(window);
    if (area.isEmpty())
        return;
    const QMargins margins = frameMargins(window);
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect old = before.marginsAdded(margins);
    // How far back the grown frame goes along one axis: by what runs past the area's far edge, when
    // it ended inside before, but never past the area's near edge.
    const auto back = [](int oldFar, int far, int near, int areaFar, int areaNear) {
        if (oldFar > areaFar || far <= areaFar)
            return 0;
        return std::max(0, std::min(far - areaFar, near - areaNear));
    };
    const int left = back(old.right(), frame.right(), frame.left(), area.right(), area.left());
    const int up = back(old.bottom(), frame.bottom(), frame.top(), area.bottom(), area.top());
    if (left > 0 || up > 0)
        window->setGeometry(window->geometry().translated(-left, -up));
}

} // namespace Module1
