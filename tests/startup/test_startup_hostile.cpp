// Start-up on a hostile machine: a preferences or window-frames file that is no file, a session bus
// or a notification service that never answers. The application must come up within seconds all
// the same.

#include "common/IsolatedHome.h"
#include "common/NotificationService.h"
#include "common/TestEnvironment.h"
#include "common/XServer.h"

#include "app/App.h"
#include "cleaning/Window1.h"
#include "core/Module1.h"
#include "core/Notifications.h"
#include "platform/BusProbe.h"
#include "platform/Dialogs.h"
#include "settings/CheckBoxPages.h"
#include "settings/WindowSettings.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// How long the application's own answer may take, measured inside it, when the bus never answers:
// the bus limit, with room for a loaded machine. Without the limit it waits 25 s (the service) or
// for good (the silent bus).
constexpr int BusAnswerBound = UserNotification::BusAnswerLimit * 6;

namespace {
const char childMode[] = "PX_STARTUP_CHILD";
const QString notAvailable = QStringLiteral("NSUserNotification is not available.");

// ---------- children: the application object meeting the bus, timed

int childMain(int argc, char **argv)
{
    const QByteArray mode = qgetenv(childMode);
    if (mode == "silent-service") {
        // Started by the bus as the notification service, and never takes its name; gone with its bus.
        QCoreApplication app(argc, argv);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::ActivationBus, "silent");
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            if (!bus.isConnected())
                app.quit();
        });
        poll.start(200);
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    App app(argc, argv);
    QElapsedTimer clock;
    QJsonArray boxes;
    bool windowAtBox = false;
    qint64 boxAt = -1;
    Dialogs::setMessageBoxHandler([&](const QString &text) {
        boxes << text;
        boxAt = clock.elapsed();
        windowAtBox = Window1::existing() != nullptr;
    });
    QJsonObject out;
    if (mode == "opening") {
        clock.start();
        app.Event_Opening();
        out.insert("mainShown", Window1::existing() && Window1::existing()->isVisible());
    } else if (mode == "checkbox") {
        WindowSettings *settings = WindowSettings::instance();
        settings->show();
        QCheckBox *box = settings->ContainerNotify1->CheckBoxNotify;
        if (box->isChecked() || !box->isVisible())
            return 3;
        clock.start();
        box->click();
        out.insert("answered", clock.elapsed());
        out.insert("enabled", Module1::EnableNotify);
    } else {
        return 2;
    }
    out.insert("boxes", boxes);
    out.insert("boxAt", boxAt);
    out.insert("windowAtBox", windowAtBox);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// The kinds of the process's windows on the X server that are visible now: "dialog" or "window".
QStringList visibleWindows(qint64 pid)
{
    const QString ids = XServer::tool(
        "xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ".*"}, true);
    QStringList kinds;
    for (const QString &id : ids.split('\n', Qt::SkipEmptyParts)) {
        const QString type = XServer::tool("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}, true);
        if (type.contains("_NET_WM_WINDOW_TYPE_DIALOG"))
            kinds << "dialog";
        else if (type.contains("_NET_WM_WINDOW_TYPE_NORMAL"))
            kinds << "window";
    }
    return kinds;
}

// Waits for the process to show a window of the kind; false when it has not within the time.
bool waitForWindow(const QProcess &p, const QString &kind, int ms, bool *dialogSeen = nullptr)
{
    return QTest::qWaitFor(
               [&] {
                   const QStringList kinds = visibleWindows(p.processId());
                   if (dialogSeen && kinds.contains("dialog"))
                       *dialogSeen = true;
                   return kinds.contains(kind) || p.state() == QProcess::NotRunning;
               },
               ms) &&
           p.state() == QProcess::Running;
}

// A bus address that accepts connections and never says a word, as a stopped bus does.
class SilentBus {
public:
    SilentBus()
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket *s = m_server.nextPendingConnection())
                m_held << s;
        });
        if (m_dir.isValid())
            m_server.listen(m_dir.filePath("bus"));
    }
    bool listening() const { return m_server.isListening(); }
    QString address() const { return "unix:path=" + m_server.fullServerName(); }
    bool asked() const { return !m_held.isEmpty(); }
    int connections() const { return int(m_held.size()); }

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
    QList<QLocalSocket *> m_held;
};

// A folder to put first on PATH: every program of PATH but dbus-send, or a dbus-send that says yes
// to everything.
bool makePathFolder(const QString &folder, bool lyingDbusSend)
{
    if (!QDir().mkpath(folder))
        return false;
    if (lyingDbusSend) {
        QFile script(folder + "/dbus-send");
        return script.open(QIODevice::WriteOnly) &&
               script.write("#!/bin/sh\necho 'method return time=1 sender=org.freedesktop.DBus'\nexit 0\n") >
                   0 &&
               script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    for (const QString &dir : qEnvironmentVariable("PATH").split(':', Qt::SkipEmptyParts)) {
        for (const QFileInfo &f : QDir(dir).entryInfoList(QDir::Files | QDir::Executable)) {
            if (!f.fileName().startsWith("dbus-send") && !QFileInfo::exists(folder + '/' + f.fileName()))
                QFile::link(f.absoluteFilePath(), folder + '/' + f.fileName());
        }
    }
    return !QFileInfo::exists(folder + "/dbus-send");
}

// This process's children, by process ID. As the processes' reaper, it also gets whatever the
// application left behind, once the application has ended.
QList<qint64> ownChildren()
{
    QList<qint64> found;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the command's closing parenthesis: state, then the parent's ID.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1).toLongLong() != ::getpid())
            continue;
        if (fields.value(0) == "Z")
            ::waitpid(pid_t(pid.toLongLong()), nullptr, WNOHANG); // ended: not a survivor
        else
            found << pid.toLongLong();
    }
    return found;
}

struct ChildResult {
    int exitCode = -1;
    QJsonObject out;
    QByteArray err;
};

// Runs this executable in a child mode on the given bus; a child that has not ended within the time
// (a start held by the bus) is killed.
ChildResult runChild(const QByteArray &mode, const QString &busAddress, const QString &configDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childMode, mode);
    env.insert("PURVANEX_CONFIG_DIR", configDir);
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {});
    // The event loop runs meanwhile: this process serves the socket that never answers.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QJsonDocument::fromJson(p.readAllStandardOutput()).object(), p.readAllStandardError()};
}
} // namespace

class TestStartupHostile : public QObject {
    Q_OBJECT

public:
    XServer *server = nullptr;
    QString whyNoServer;

private:
    QDBusConnection m_bus{QString()};

    // False, with the case skipped (under CI failed), when there is no X server.
    bool haveServer() const
    {
        if (server)
            return true;
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            QTest::qFail(qPrintable(whyNoServer), __FILE__, __LINE__);
        else
            QTest::qSkip(qPrintable(whyNoServer), __FILE__, __LINE__);
        return false;
    }

private slots:
    void initTestCase()
    {
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "installer");
        QVERIFY2(m_bus.isConnected(), "a private session bus is needed");
    }

    // ---- a file in the place of the preferences or the window frames that is no file

    void fileThatIsNoFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("told");
        for (const QString kind : {"fifo", "link to /dev/zero"}) {
            QTest::addRow("preferences, %s", qPrintable(kind)) << "preferences" << kind << true;
            QTest::addRow("window frames, %s", qPrintable(kind)) << "window-frames" << kind << false;
        }
    }
    void fileThatIsNoFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, told);
        if (!haveServer())
            return;
        IsolatedHome home;
        QVERIFY(home.make() && QDir().mkpath(home.folder()));
        const QString file = home.folder() + '/' + name + ".json";
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        else
            QVERIFY(QFile::link("/dev/zero", file));

        QProcessEnvironment env = home.environment(childMode);
        env.insert("QT_QPA_PLATFORM", "xcb");
        ApplicationStarts starts;
        const auto start = [&] { return starts.start(env); };

        QProcess *first = start();
        QVERIFY(first->waitForStarted());
        bool dialogSeen = false;
        if (told) {
            // The message comes first.
            QVERIFY2(waitForWindow(*first, "dialog", 20000), first->readAllStandardError().constData());
            dialogSeen = true;
        }
        // What stood in the file's place is set aside as it is: the link itself, not what it names.
        const auto setAside = [&] {
            return QDir(home.folder()).entryList({name + ".unreadable-*.json"}, QDir::System);
        };
        QTRY_COMPARE_WITH_TIMEOUT(setAside().size(), 1, 20000);
        const QString keptAs = home.folder() + '/' + setAside().constFirst();
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(keptAs).constData(), &st), 0);
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(st.st_mode));
        else
            QCOMPARE(QFileInfo(keptAs).symLinkTarget(), QString("/dev/zero"));
        if (told)
            QVERIFY(XServer::keys({"Return"}));
        QVERIFY2(waitForWindow(*first, "window", 20000, &dialogSeen),
                 first->readAllStandardError().constData());
        QCOMPARE(dialogSeen, told);

        // A second start finds the first answering, and ends.
        QProcess *second = start();
        QVERIFY(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 30000));
        QCOMPARE(second->exitCode(), 0);
        const QByteArray said = second->readAllStandardError();
        QVERIFY2(said.contains("already running; its window was brought to the front"), said.constData());

        // Started again, it comes up with nothing to say.
        first->kill();
        QVERIFY(first->waitForFinished(30000));
        QProcess *again = start();
        dialogSeen = false;
        QVERIFY(waitForWindow(*again, "window", 20000, &dialogSeen));
        QVERIFY(!dialogSeen);
    }

    // ---- a session bus, or a notification service on it, that never answers

    void silentBusOnTheDesktop_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QString>("bus");    // "silent" or "none"
        QTest::addColumn<QString>("helper"); // "missing" or "lying": the dbus-send on PATH
        QTest::newRow("notifications off, no dbus-send") << false << "silent"
                                                         << "missing";
        QTest::newRow("notifications on, a dbus-send that says yes") << true << "silent"
                                                                     << "lying";
        QTest::newRow("notifications on, no bus address") << true << "none"
                                                          << "missing";
    }
    void silentBusOnTheDesktop()
    {
        // The application binary on an X server, where the toolkit itself meets the bus.
        QFETCH(bool, notify);
        QFETCH(QString, bus);
        QFETCH(QString, helper);
        if (!haveServer())
            return;
        SilentBus silent;
        QVERIFY(silent.listening());
        IsolatedHome home;
        QVERIFY(home.make() && QDir().mkpath(home.folder()));
        QFile prefs(home.folder() + "/preferences.json");
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(notify ? R"({"EnableNotify": true})" : R"({"EnableNotify": false})");
        prefs.close();
        const QString path = home.dir.filePath("bin");
        QVERIFY(makePathFolder(path, helper == "lying"));
        QProcessEnvironment env = home.environment(childMode);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("PATH", helper == "lying" ? path + ':' + env.value("PATH") : path);
        if (bus == "silent")
            env.insert("DBUS_SESSION_BUS_ADDRESS", silent.address());
        else
            env.remove("DBUS_SESSION_BUS_ADDRESS");
        const QList<qint64> before = ownChildren();
        {
            ApplicationStarts starts;
            QProcess *app = starts.start(env);
            QByteArray said; // its standard error so far
            const auto saying = [&] { return (said += app->readAllStandardError()).constData(); };
            bool dialogSeen = false;
            if (notify) {
                // The box that says there is no notification service.
                QVERIFY2(waitForWindow(*app, "dialog", 60000), saying());
                dialogSeen = true;
                QVERIFY(XServer::keys({"Return"}));
            }
            QVERIFY2(waitForWindow(*app, "window", 60000, &dialogSeen), saying());
            QCOMPARE(dialogSeen, notify);
            // Asked once, and given up on by the application itself.
            QCOMPARE(silent.connections(), bus == "silent" ? 1 : 0);
            app->terminate();
            QVERIFY(app->waitForFinished(30000));
            QCOMPARE(QByteArray(saying()).contains("the session bus does not answer; going on without it"),
                     bus == "silent");
        }
        // Nothing the application started outlives it.
        QTRY_COMPARE_WITH_TIMEOUT(ownChildren(), before, 10000);
    }

    void busProbeAnswersOnlyForALiveBus()
    {
        const QString live = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!live.isEmpty());
        const QDeadlineTimer ample(60000);
        QVERIFY(BusProbe::answers(live, ample));
        // Entries are tried in turn.
        QVERIFY(BusProbe::answers(QStringLiteral("unix:path=/nonexistent/bus;") + live, ample));
        for (const QString &none :
             {QString(), QStringLiteral("autolaunch:"), QStringLiteral("unix:path=/nonexistent/bus"),
              QStringLiteral("unix:path=/dev/null")})
            QVERIFY2(!BusProbe::answers(none, ample), qPrintable(none));

        // Silence: false, and not before the deadline.
        SilentBus silent;
        QVERIFY(silent.listening());
        bool answered = true;
        QElapsedTimer clock;
        clock.start();
        const int limit = 1000;
        // On a thread of its own: this thread's event loop serves the silent bus. Joined however the test
        // leaves this function, so a failed check fails this test and does not end the whole binary.
        std::jthread probe([&] { answered = BusProbe::answers(silent.address(), QDeadlineTimer(limit)); });
        QVERIFY(QTest::qWaitFor([&] { return silent.connections() == 1; }, 60000));
        probe.join();
        QVERIFY(!answered);
        QVERIFY2(clock.elapsed() >= limit - 50, qPrintable(QString::number(clock.elapsed())));
    }

    void busThatNeverAnswers_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::newRow("bus socket that never speaks") << true;
        QTest::newRow("service whose program never comes up") << false;
    }
    void busThatNeverAnswers()
    {
        QFETCH(bool, socket);
        SilentBus silent;
        QVERIFY(silent.listening());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
        if (socket) {
            address = silent.address();
        } else {
            NotificationService::install(m_bus, "/usr/bin/env " + QByteArray(childMode) + "=silent-service " +
                                                    QCoreApplication::applicationFilePath());
        }
        const auto uninstall = qScopeGuard([&] {
            if (!socket)
                NotificationService::install(m_bus, {});
        });
        QVERIFY(QDir().mkpath(dir.filePath("config")));
        QFile prefs(dir.filePath("config/preferences.json"));
        QVERIFY(prefs.open(QIODevice::WriteOnly));
        prefs.write(R"({"EnableNotify": true})");
        prefs.close();

        // At start-up: the box within seconds, then the main window.
        const ChildResult opening = runChild("opening", address, dir.filePath("config"));
        QVERIFY2(opening.exitCode == 0, opening.err.constData());
        QCOMPARE(opening.out.value("boxes").toArray(), QJsonArray{notAvailable});
        QVERIFY2(opening.out.value("boxAt").toInteger() < BusAnswerBound,
                 qPrintable(QString::number(opening.out.value("boxAt").toInteger())));
        QVERIFY(!opening.out.value("windowAtBox").toBool());
        QVERIFY(opening.out.value("mainShown").toBool());
        if (socket)
            QCOMPARE(silent.connections(), 1); // once per start

        // The check box of the settings: it answers within seconds, and stays checked.
        prefs.remove();
        const ChildResult ticked = runChild("checkbox", address, dir.filePath("config"));
        QVERIFY2(ticked.exitCode == 0, ticked.err.constData());
        QCOMPARE(ticked.out.value("boxes").toArray(), QJsonArray{notAvailable});
        QVERIFY2(ticked.out.value("answered").toInteger() < BusAnswerBound,
                 qPrintable(QString::number(ticked.out.value("answered").toInteger())));
        QVERIFY(ticked.out.value("enabled").toBool());
    }
};

int main(int argc, char **argv)
{
    TestEnvironment::runOnPrivateBus(argc, argv);
    if (qEnvironmentVariableIsSet(childMode))
        return childMain(argc, argv);
    // Whatever the application leaves running when it ends comes to this process, not to init.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    XServer server;
    QString why;
    const bool up = server.start(&why);
    QCoreApplication app(argc, argv);
    TestStartupHostile test;
    test.server = up ? &server : nullptr;
    test.whyNoServer = why;
    return QTest::qExec(&test, argc, argv);
}

#include "test_startup_hostile.moc"
