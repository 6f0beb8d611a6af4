#pragma once

// A private X server for the tests that must meet a real one, where the offscreen platform hides how
// focus, menus, keys, fonts and screens behave: Xvfb on a display of its own, a window manager
// (openbox) when a case asks for one, and the X tools that act as the user (xdotool for keys and the
// mouse, xclip to read the clipboard as another program would). Every test starts its X server here.

#include "common/TestEnvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class XServer {
public:
    XServer() = default;
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;
    ~XServer()
    {
        stopWindowManager();
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
            if (qgetenv("DISPLAY") == m_display.toLatin1())
                qunsetenv("DISPLAY");
        }
    }

    // The X tools a test acts as the user with; start() asks for them unless told otherwise.
    static QStringList userTools() { return {QStringLiteral("xdotool"), QStringLiteral("xclip")}; }

    // Starts Xvfb (a 1280 x 1024 screen of 24-bit colour) without Qt's process machinery, so also
    // before the application exists, and points DISPLAY at it. False, with the reason, when it cannot
    // or when one of the tools the test needs is missing.
    bool start(QString *why, const QStringList &tools = userTools())
    {
        for (const QString &tool : QStringList{QStringLiteral("Xvfb")} + tools) {
            if (QStandardPaths::findExecutable(tool).isEmpty()) {
                *why = QStringLiteral("%1 is missing (scripts/setup installs it)").arg(tool);
                return false;
            }
        }
        int fds[2];
        if (::pipe(fds) != 0) {
            *why = QStringLiteral("no pipe for Xvfb");
            return false;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // The server goes with the test, even one that aborts before its destructor runs.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::close(fds[0]);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            // -noreset: a test whose only clients are the programs it starts leaves the server without
            // any between two of them, and a server that resets then may turn the next one away.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", "-noreset", nullptr);
            ::_exit(127);
        }
        ::close(fds[1]);
        QByteArray number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        // Xvfb writes its display number once it accepts clients.
        while (m_pid > 0 && ::poll(&p, 1, 30000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.isEmpty()) {
            *why = QStringLiteral("Xvfb did not start");
            return false;
        }
        m_display = ":" + QString::fromLatin1(number);
        qputenv("DISPLAY", m_display.toLatin1());
        return true;
    }

    QString display() const { return m_display; }
    bool hasWindowManager() const { return m_wm && m_wm->state() == QProcess::Running; }

    // Starts openbox on the display and waits until it manages windows. The application must exist.
    bool startWindowManager(QString *why)
    {
        if (hasWindowManager())
            return true;
        if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            *why = QStringLiteral("openbox is missing (scripts/setup installs it)");
            return false;
        }
        m_wm = std::make_unique<QProcess>();
        m_wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The test's own XDG folders are empty; openbox needs the theme and defaults its package
        // installed (a user's own configuration stays out: HOME is the test's).
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_DIRS"), QStringLiteral("/usr/local/share:/usr/share"));
        env.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/etc/xdg"));
        m_wm->setProcessEnvironment(env);
        m_wm->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        // A window manager that runs announces the desktops it keeps.
        if (!m_wm->waitForStarted() ||
            !QTest::qWaitFor([] { return !tool("xdotool", {"get_num_desktops"}, true).isNull(); }, 30000)) {
            *why = QStringLiteral("openbox did not start");
            return false;
        }
        return true;
    }

    void stopWindowManager()
    {
        if (!m_wm)
            return;
        m_wm->terminate();
        m_wm->waitForFinished(10000);
        m_wm.reset();
    }

    // Runs an X tool on the display and waits for it while the event loop runs (the application has to
    // answer the server meanwhile, for example to hand over the clipboard). Its output, or a null
    // string when it failed.
    static QString tool(const QString &program, const QStringList &args, bool quiet = false)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted())
            return {};
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 30000)) {
            p.kill();
            p.waitForFinished();
            return {};
        }
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            if (!quiet)
                qWarning("%s %s: exit %d: %s", qPrintable(program), qPrintable(args.join(u' ')), p.exitCode(),
                         p.readAllStandardError().constData());
            return {};
        }
        // Empty, not null, when the tool printed nothing.
        QString out = QStringLiteral("");
        out += QString::fromUtf8(p.readAllStandardOutput());
        return out;
    }

    // Keys as xdotool names them ("alt+e", "ctrl+Tab"), pressed one after the other on the window
    // that has the X input focus.
    static bool keys(const QStringList &names)
    {
        return !tool(QStringLiteral("xdotool"),
                     QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                         names)
                    .isNull();
    }

    // A left click at a point of a widget, with the real pointer. The button goes down once the
    // application has had the pointer's motion to that point where the widget is now (a window manager
    // that quits leaves its windows moved).
    static bool click(const QWidget *w, const QPoint &at)
    {
        struct Watch : QObject {
            QPoint seen{-1, -1};
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MouseMove || e->type() == QEvent::Enter)
                    seen = static_cast<QSinglePointEvent *>(e)->globalPosition().toPoint();
                return false;
            }
        } watch;
        QWindow *window = w->window()->windowHandle();
        if (!window)
            return false;
        window->installEventFilter(&watch);
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            const QPoint g = w->mapToGlobal(at);
            const auto move = [](const QPoint &p) {
                return !tool(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())})
                            .isNull();
            };
            watch.seen = QPoint(-1, -1);
            if (!move(g + QPoint(1, 1)) || !move(g))
                return false;
            if (QTest::qWaitFor([&] { return watch.seen == g; }, 2000) && w->mapToGlobal(at) == g)
                return !tool(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")})
                            .isNull();
        }
        return false;
    }

    // Whether the X server gives the keyboard to the window (not merely to whatever lies under the pointer).
    static bool hasInputFocus(const QWidget *w)
    {
        return tool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, true)
                   .trimmed() == QString::number(w->window()->winId());
    }

    // Where a window stands on the screen as the X server has it, in the server's pixels: the whole
    // frame, the window manager's decoration included (the window's top-level ancestor). Null when the
    // window is not viewable. framed tells whether a window manager has put the window in a frame.
    static QRect frameOnScreen(WId window, bool *framed = nullptr)
    {
        QString id = QString::number(window);
        for (int depth = 0; depth < 8; ++depth) {
            const QString tree =
                tool(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), id}, true);
            const QRegularExpressionMatch parent =
                QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)( \\(the root window\\))?"))
                    .match(tree);
            if (!parent.hasMatch())
                return {};
            if (!parent.captured(2).isEmpty())
                break;
            id = parent.captured(1);
        }
        if (framed)
            *framed = id != QString::number(window);
        const QString info = tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, true);
        if (!info.contains(QLatin1String("IsViewable")))
            return {};
        const auto value = [&info](const char *name) {
            return QRegularExpression(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)))
                .match(info)
                .captured(1)
                .toInt();
        };
        const int border = value("Border width");
        return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width") + 2 * border,
                value("Height") + 2 * border};
    }

    // The screen's area for windows in the server's pixels: the work area a window manager announces,
    // else the whole screen.
    QRect workArea() const
    {
        if (hasWindowManager()) {
            const QStringList area = tool(QStringLiteral("xprop"),
                                          {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}, true)
                                         .section(u'=', 1)
                                         .split(u',');
            if (area.size() >= 4)
                return {area[0].trimmed().toInt(), area[1].trimmed().toInt(), area[2].trimmed().toInt(),
                        area[3].trimmed().toInt()};
        }
        const QString root = tool(QStringLiteral("xwininfo"), {QStringLiteral("-root")}, true);
        const auto value = [&root](const char *name) {
            return QRegularExpression(QStringLiteral("%1:\\s*(\\d+)").arg(QLatin1String(name)))
                .match(root)
                .captured(1)
                .toInt();
        };
        return {0, 0, value("Width"), value("Height")};
    }

    // The clipboard as another program reads it.
    static QString clipboard()
    {
        return tool(QStringLiteral("xclip"),
                    {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    }

private:
    pid_t m_pid = -1;
    QString m_display;
    std::unique_ptr<QProcess> m_wm;
};

// The main() of a test that runs on its own X server. Test has the members `XServer *server` and
// `QString whyNoServer`: without a server the application is made offscreen and server stays null, so
// the cases can skip (or, under CI, fail) with the reason.
template <class App, class Test> int runOnOwnXServer(int argc, char **argv)
{
    XServer server;
    QString why;
    const bool up = server.start(&why);
    qputenv("QT_QPA_PLATFORM", up ? "xcb" : "offscreen");
    int code = 0;
    {
        App app(argc, argv);
        Test test;
        test.server = up ? &server : nullptr;
        test.whyNoServer = why;
        code = QTest::qExec(&test, argc, argv);
        server.stopWindowManager();
    }
    return TestEnvironment::exitStatus(code);
}
