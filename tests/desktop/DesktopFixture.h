#pragma once

// What the tests on a real X server share: the server (with or without a window manager), bringing a
// window to the front, and following the keyboard focus as keys move it.

#include "common/Preferences.h"
#include "common/XServer.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>
#include <QtTest>

class DesktopFixture : public QObject {
public:
    XServer *server = nullptr;
    QString whyNoServer;

    // How long a wait on X round trips may take: room for a loaded machine several times slower.
    static constexpr int XWait = 30000;

protected:
    // The application's language and an empty configuration folder of its own.
    static void setUpEnvironment(const QTemporaryDir &config)
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("PURVANEX_LANGUAGE", "en-us");
        qputenv("PURVANEX_CONFIG_DIR", config.path().toLocal8Bit());
    }

    // Every case starts from the default settings, with no update check at start.
    static void resetSettings()
    {
        resetPreferences();
        Module1::CheckForUpdateOnStartup = false;
    }

    // Starts or stops the window manager as asked. Without a server (or the window manager) the case
    // is skipped, under CI failed, and false tells the caller to return; the other cases still run.
    bool onServer(bool windowManager)
    {
        QString why = server ? QString() : QStringLiteral("no X server: ") + whyNoServer;
        if (server && !windowManager)
            server->stopWindowManager();
        else if (server && !server->startWindowManager(&why) && why.isEmpty())
            why = QStringLiteral("no window manager");
        if (why.isEmpty())
            return true;
        TestEnvironment::cannotRun(why, __FILE__, __LINE__);
        return false;
    }

    // Brings a window to the front with the keyboard focus of the X server.
    static bool front(QWidget *w)
    {
        w->show();
        w->raise();
        w->activateWindow();
        // Active for the application and for the X server: a window manager that quit leaves the
        // keyboard with the window under the pointer while the application still calls its window active.
        const auto inFront = [w] { return w->isActiveWindow() && XServer::hasInputFocus(w); };
        if (QTest::qWaitFor(inFront, 5000))
            return true;
        // A window manager may refuse the request as focus stealing; a pager's request it grants. Without
        // one, nobody answers such requests (the application may still think one runs, from the root
        // window's properties it left behind): the server is asked for the focus directly, as a click
        // on the window would give it.
        const QString id = QString::number(w->winId());
        XServer::tool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), id}, true);
        w->activateWindow();
        if (QTest::qWaitFor(inFront, 5000))
            return true;
        // A window manager that quit may leave the window unmapped while the application still shows it:
        // map it anew, then ask for the focus.
        const QString info = XServer::tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}, true);
        if (!info.contains(QLatin1String("IsViewable"))) {
            w->hide();
            w->show();
            (void)QTest::qWaitForWindowExposed(w, 5000);
        }
        XServer::tool(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), id}, true);
        w->activateWindow();
        const bool ok = QTest::qWaitFor(inFront, 10000);
        if (!ok)
            qWarning("not in front: active %d, the server's focus %s, window %s", int(w->isActiveWindow()),
                     qPrintable(XServer::tool(QStringLiteral("xdotool"),
                                              {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, true)
                                    .trimmed()),
                     qPrintable(id));
        return ok;
    }

    static QAction *item(const char *name) { return MenuBar1::instance()->item(QLatin1String(name)); }

    // The name of the control that has the focus; a toolbar button goes by its item's name.
    static QString focusName()
    {
        const QWidget *f = QApplication::focusWidget();
        if (!f)
            return QStringLiteral("(none)");
        if (auto *button = qobject_cast<const QToolButton *>(f); button && button->defaultAction())
            return button->defaultAction()->objectName();
        return f->objectName();
    }

    // Presses a key and waits until the focus has moved away from where it was.
    static QString focusAfter(const char *key)
    {
        const QWidget *before = QApplication::focusWidget();
        if (!XServer::keys({QLatin1String(key)}))
            return QStringLiteral("(no key)");
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget() != before; }, 5000);
        return focusName();
    }

    // Presses Tab until the control of that name has the focus (at most limit times); whether it has.
    static bool tabTo(const QString &name, int limit = 12)
    {
        for (int i = 0; i < limit && focusName() != name; ++i)
            focusAfter("Tab");
        return focusName() == name;
    }

    // Tab from the focused control until a control comes again (at most limit steps); each control met
    // must look otherwise with the focus than without. The controls met, or, in *why, the first that
    // showed no focus.
    static QStringList tabShowingFocus(int limit, QString *why)
    {
        QStringList seen;
        for (int i = 0; i < limit; ++i) {
            QWidget *focused = QApplication::focusWidget();
            const QString name = focusName();
            if (!focused || seen.contains(name))
                break;
            seen << name;
            const QImage with = focused->grab().toImage();
            focusAfter("Tab");
            if (QApplication::focusWidget() == focused || focused->grab().toImage() == with) {
                *why = name + QStringLiteral(" shows no focus");
                break;
            }
        }
        return seen;
    }

    // Tab from the focused control until the focus is back where it started (at most limit steps):
    // the controls met, the first included.
    static QStringList tabCycle(int limit = 12)
    {
        const QString start = focusName();
        QStringList seen{start};
        for (int i = 0; i < limit; ++i) {
            const QString next = focusAfter("Tab");
            if (next == start)
                break;
            seen << next;
        }
        return seen;
    }
};
