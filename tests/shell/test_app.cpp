#include "common/IsolatedHome.h"
#include "common/NotificationService.h"
#include "common/TestEnvironment.h"
#include "common/UrlCatcher.h"

#include "app/App.h"
#include "cleaning/Protokoll.h"
#include "cleaning/Window1.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Notify.h"
#include "platform/Dialogs.h"
#include "platform/Errors.h"
#include "platform/Guard.h"
#include "settings/CheckBoxPages.h"
#include "settings/WindowSettings.h"
#include "support/wAbout.h"
#include "support/wHelp.h"
#include "update/MacPADVersionCheckSocket.h"
#include "workers/ChildProcesses.h"

#include <QAction>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>

// ---------- child processes: the application object started with a command line of its own

namespace {
const char childMode[] = "PX_APP_CHILD";

class FailingApp : public App {
public:
    using App::App;
    bool showFirst = false;
    void Event_Opening() override
    {
        // As in debug mode: the protocol window is up before a later step fails.
        if (showFirst)
            Protokoll::instance()->show();
        throw PxException("preferences unreadable");
    }
};

int childMain(int argc, char **argv)
{
    const QByteArray mode = qgetenv(childMode);
    if (mode == "opening") {
        App app(argc, argv);
        app.Event_Opening();
        Protokoll *p = Protokoll::existing();
        const QJsonObject out{{"debug", Module1::Debug},
                              {"protokollShown", p && p->isVisible()},
                              {"protokollText", p ? p->ProtokollText->Text() : QString()},
                              {"mainShown", Window1::existing() && Window1::existing()->isVisible()}};
        std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
        return 0;
    }
    if (mode == "failing") {
        FailingApp app(argc, argv);
        // Still running a moment later means the failure left the application alive.
        QTimer::singleShot(500, &app, [] { QCoreApplication::exit(7); });
        return app.run();
    }
    if (mode == "failing-after-show") {
        FailingApp app(argc, argv);
        app.showFirst = true;
        // The window stays usable after the failure; closing it, the last one, ends the process.
        QTimer::singleShot(300, &app, [] {
            if (Protokoll *p = Protokoll::existing(); p && p->isVisible()) {
                std::puts("open");
                std::fflush(stdout);
                p->close();
            }
        });
        QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(7); });
        return app.run();
    }
    if (mode == "quit-menu" || mode == "quit-close") {
        App app(argc, argv);
        app.Event_Opening();
        // A process of the application's own, held as a worker holds it: by an object nobody deletes.
        auto *worker = new QProcess;
        worker->start("sleep", {"30"});
        if (!worker->waitForStarted())
            return 3;
        std::printf("%lld\n", worker->processId());
        std::fflush(stdout);
        QTimer::singleShot(100, &app, [mode] {
            if (mode == "quit-menu")
                MenuBar1::instance()->item("FileQuit")->trigger();
            else
                Window1::existing()->close();
        });
        QTimer::singleShot(5000, &app, [] { QCoreApplication::exit(9); });
        return app.exec();
    }
    if (mode == "quit-during-check") {
        App app(argc, argv);
        app.Event_Opening();
        // An update server that takes the request and never answers: the check is under way at the quit.
        QTcpServer server;
        QList<QTcpSocket *> held;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *s = server.nextPendingConnection())
                held << s;
        });
        if (!server.listen(QHostAddress::LocalHost))
            return 3;
        Window1::existing()->AppVersionsCheck->CheckVersion(
            QStringLiteral("http://127.0.0.1:%1/updates/purvanex.plist").arg(server.serverPort()), "1.0.0");
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            const QList<qint64> helpers = ChildProcesses::running();
            if (held.isEmpty() || helpers.size() != 1)
                return;
            poll.stop();
            std::printf("%lld\n", helpers.constFirst());
            std::fflush(stdout);
            MenuBar1::instance()->item("FileQuit")->trigger();
        });
        poll.start(50);
        QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(9); });
        return app.exec();
    }
    if (mode == "notification-service") {
        // Started by the private bus on request, as a desktop starts its notification daemon;
        // writes the body of each notification it is sent to a file.
        QCoreApplication app(argc, argv);
        // A daemon that takes its time to come up, as on a loaded desktop.
        QThread::msleep(qEnvironmentVariableIntValue("PX_SERVICE_DELAY"));
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::ActivationBus, "starter");
        RecordingNotifications service;
        QFile notes(TestEnvironment::root() + "/notes");
        if (!notes.open(QIODevice::Append) || !service.serve(bus))
            return 4;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            for (const RecordingNotifications::Note &n : std::as_const(service.notes))
                notes.write(n.body.toUtf8() + '\n');
            notes.flush();
            service.notes.clear();
            // Gone with its bus.
            if (!bus.isConnected())
                app.quit();
        });
        poll.start(100);
        return app.exec();
    }
    return 2;
}

struct ChildResult {
    int exitCode = -1;
    QByteArray out, err;
};

ChildResult runChild(const QByteArray &mode, const QStringList &arguments, const QString &configDir)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(childMode, mode);
    env.insert("PURVANEX_CONFIG_DIR", configDir);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), arguments);
    if (!p.waitForFinished(30000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Asks the instance listening on `socketPath` to come forward, as a later start does; true when
// it answered that it did.
bool answersRaise(const QString &socketPath)
{
    QLocalSocket s;
    s.connectToServer(socketPath);
    if (!s.waitForConnected(5000))
        return false;
    s.write("raise\n");
    QByteArray answer;
    while (!answer.contains('\n') && s.waitForReadyRead(10000))
        answer += s.readAll();
    return answer == "raised\n";
}

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    const QByteArray s = stat.readAll();
    return !s.mid(s.lastIndexOf(')') + 2, 1).startsWith('Z');
}
} // namespace

// ---------- tests in the process of the application object

class TestApp : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
    QDBusConnection m_bus{QString()};
    RecordingNotifications m_service;
    UrlCatcher m_urls{{"https", "http", "mailto"}};
    QStringList m_boxes;
    bool m_windowAtBox = false;

    App *app() { return App::instance(); }

    void writePrefs(const QJsonObject &prefs)
    {
        QFile f(Module1::PrefsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(prefs).toJson());
    }

    void registerService(bool on)
    {
        if (on)
            QVERIFY(m_bus.registerService("org.freedesktop.Notifications"));
        else
            m_bus.unregisterService("org.freedesktop.Notifications");
    }

    void installService(const QString &program) { NotificationService::install(m_bus, program); }

    // Installs the notification service of this test's own (childMain), which the bus starts when it
    // is asked for it, and which takes delay milliseconds to come up; its notes start empty.
    void installRecordingService(int delay)
    {
        QFile::remove(TestEnvironment::root() + "/notes");
        installService("/usr/bin/env " + QByteArray(childMode) + "=notification-service PX_SERVICE_DELAY=" +
                       QByteArray::number(delay) + ' ' + QCoreApplication::applicationFilePath());
    }
    // Ends that service, when the bus started it, and takes it away.
    void removeRecordingService()
    {
        if (const QDBusReply<uint> pid = m_bus.interface()->servicePid("org.freedesktop.Notifications");
            pid.isValid())
            ::kill(pid_t(pid.value()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(!m_bus.interface()->isServiceRegistered("org.freedesktop.Notifications"),
                                 30000);
        installService({});
    }
    // The bodies that service was sent, a line each.
    static QByteArray recordedNotes()
    {
        QFile f(TestEnvironment::root() + "/notes");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static void closeAllWindows()
    {
        // Deleting one window may delete others it owns.
        QList<QPointer<QWidget>> windows;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->testAttribute(Qt::WA_DeleteOnClose))
                windows << w;
        for (const QPointer<QWidget> &w : windows)
            delete w.data();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit());
        // Started children keep their instance locks in a runtime folder of this test's own.
        QVERIFY(m_runtime.isValid());
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "recorder");
        QVERIFY2(m_bus.isConnected(), "a private session bus is needed");
        QVERIFY(m_bus.registerObject("/org/freedesktop/Notifications", &m_service,
                                     QDBusConnection::ExportAllSlots));
        Dialogs::setMessageBoxHandler([this](const QString &text) {
            m_boxes << text;
            m_windowAtBox = Window1::existing() != nullptr;
        });
    }

    void cleanupTestCase() { closeAllWindows(); }

    void init()
    {
        closeAllWindows();
        QFile::remove(Module1::PrefsFilePath());
        Module1::EnableNotify = false;
        Module1::Debug = false;
        delete Module1::m;
        Module1::m = nullptr;
        delete Module1::d;
        Module1::d = nullptr;
        m_service.notes.clear();
        m_service.capabilities.clear();
        m_boxes.clear();
        m_urls.urls.clear();
        registerService(true);
    }

    // ---- command line

    void debugSwitch_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("debug");
        QTest::newRow("none") << QStringList{} << false;
        QTest::newRow("-d") << QStringList{"-d"} << true;
        QTest::newRow("-D") << QStringList{"-D"} << true;
        QTest::newRow("-d x") << QStringList{"-d", "x"} << false;
        QTest::newRow("-dx") << QStringList{"-dx"} << false;
        // Judged as typed: Qt's own options are further arguments.
        QTest::newRow("-d -platform offscreen") << QStringList{"-d", "-platform", "offscreen"} << false;
        QTest::newRow("-platform offscreen -d") << QStringList{"-platform", "offscreen", "-d"} << false;
    }
    void debugSwitch()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, debug);
        const ChildResult r = runChild("opening", arguments, m_config.path());
        QCOMPARE(r.exitCode, 0);
        const QJsonObject state = QJsonDocument::fromJson(r.out).object();
        QCOMPARE(state.value("debug").toBool(), debug);
        QCOMPARE(state.value("protokollShown").toBool(), debug);
        QCOMPARE(state.value("protokollText").toString(), debug ? "Purvanex started in debug modus\n" : "");
        QVERIFY(state.value("mainShown").toBool());
    }

    // ---- start-up

    void startUpActivatesNotificationsOnlyWhenStoredOn()
    {
        writePrefs({{"EnableNotify", true}});
        app()->Event_Opening();
        QVERIFY(Module1::EnableNotify);
        QVERIFY(Window1::existing() && Window1::existing()->isVisible());
        QVERIFY(app()->AllowAutoQuit());
        QTRY_COMPARE(m_service.notes.size(), 1);
        QVERIFY(Module1::m && Module1::d);
        const auto &n = m_service.notes.first();
        QCOMPARE(n.summary, QString("Purvanex"));
        QCOMPARE(n.app, QString("Purvanex"));
        QCOMPARE(n.body, QString("Show notifications in notification center"));
        QVERIFY(n.actions.isEmpty());

        init();
        writePrefs({{"EnableNotify", false}});
        app()->Event_Opening();
        QVERIFY(Window1::existing() && Window1::existing()->isVisible());
        QVERIFY(!Module1::m && !Module1::d);
        QTest::qWait(1000); // long enough for a notification that was sent to have arrived
        QVERIFY(m_service.notes.isEmpty());
        QVERIFY(m_boxes.isEmpty());
    }

    void startUpWithoutServiceSaysSo_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::newRow("none on the bus") << QString();
        // As a desktop's notification daemon that dies at once without a display.
        QTest::newRow("installed, exits at once") << "/bin/false";
    }
    void startUpWithoutServiceSaysSo()
    {
        QFETCH(QString, installed);
        registerService(false);
        installService(installed);
        const auto uninstall = qScopeGuard([this] { installService({}); });
        writePrefs({{"EnableNotify", true}});
        app()->Event_Opening();
        // The window does not wait for the answer.
        QVERIFY(Window1::existing() && Window1::existing()->isVisible());
        QVERIFY(m_boxes.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(m_boxes, QStringList{"NSUserNotification is not available."}, 60000);
        QVERIFY(m_windowAtBox);
        QVERIFY(!Module1::m && !Module1::d);
        QVERIFY(Module1::EnableNotify);
    }

    void startUpStartsAnInstalledService_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("comes up at once") << 0;
        // Longer than any wait for the bus itself.
        QTest::newRow("takes seconds to come up") << 3 * UserNotification::BusAnswerLimit;
    }
    void startUpStartsAnInstalledService()
    {
        QFETCH(int, delay);
        registerService(false);
        installRecordingService(delay);
        const auto stop = qScopeGuard([this] { removeRecordingService(); });
        writePrefs({{"EnableNotify", true}});
        app()->Event_Opening();
        QVERIFY(Window1::existing() && Window1::existing()->isVisible());
        // A window that waited for the service would find it on the bus already.
        if (delay > 0)
            QVERIFY2(!m_bus.interface()->isServiceRegistered("org.freedesktop.Notifications"),
                     "the main window waited for the service");
        QTRY_COMPARE_WITH_TIMEOUT(recordedNotes(), QByteArray("Show notifications in notification center\n"),
                                  60000);
        QVERIFY(m_boxes.isEmpty());
        QVERIFY(Module1::m && Module1::d);
    }

    // Notifications switched on and off again before the service has answered: that activation ends
    // there, with neither the announcement nor the box. Switched on once more, the activation answers
    // once. Answers come in the order of the questions: once a later question has its answer, the
    // ended activation's would have come.
    void switchedOffBeforeTheServiceAnswers_data()
    {
        QTest::addColumn<bool>("service"); // an installed service that takes seconds to come up, or none
        QTest::newRow("no service: no box") << false;
        QTest::newRow("a service coming up: no announcement") << true;
    }
    void switchedOffBeforeTheServiceAnswers()
    {
        QFETCH(bool, service);
        registerService(false);
        if (service)
            installRecordingService(3 * UserNotification::BusAnswerLimit);
        const auto stop = qScopeGuard([&] {
            if (service)
                removeRecordingService();
        });
        WindowSettings *settings = WindowSettings::instance();
        settings->show();
        QCheckBox *box = settings->ContainerNotify1->CheckBoxNotify;
        QVERIFY(!box->isChecked());
        // The service's answer comes through the event loop: none can arrive between these clicks.
        box->click();
        box->click();
        QVERIFY(!Module1::EnableNotify);
        box->click();
        QVERIFY(Module1::EnableNotify);
        bool later = false;
        UserNotification::whenAvailable(this, [&](bool) { later = true; });
        QTRY_VERIFY_WITH_TIMEOUT(later, 60000);
        if (service) {
            // Delivered in the order the activations answered.
            Module1::NotifyInfo("later");
            QTRY_VERIFY_WITH_TIMEOUT(recordedNotes().contains("later"), 60000);
            QCOMPARE(recordedNotes(), QByteArray("Show notifications in notification center\nlater\n"));
            QVERIFY(m_boxes.isEmpty());
        } else {
            QCOMPARE(m_boxes, QStringList{"NSUserNotification is not available."});
        }
    }

    void startUpFailureLeavesNoProcessWithoutAWindow()
    {
        const ChildResult failed = runChild("failing", {}, m_config.path());
        QCOMPARE(failed.exitCode, 1);
        QVERIFY(failed.err.contains("preferences unreadable"));
        QVERIFY(failed.err.contains("start-up failed"));
        // Once a window shows, a failure only ends Opening: the application lives on with that
        // window, and quits when it is closed.
        const ChildResult lived = runChild("failing-after-show", {}, m_config.path());
        QCOMPARE(lived.out.trimmed(), QByteArray("open"));
        QCOMPARE(lived.exitCode, 0);
    }

    // ---- one instance per user

    void secondStartBringsTheFirstForwardAndEnds()
    {
        QVERIFY2(QFileInfo(applicationBinary()).isExecutable(), qPrintable(applicationBinary()));
        IsolatedHome home;
        QVERIFY(home.make());
        ApplicationStarts starts;
        const auto start = [&](const QProcessEnvironment &env) { return starts.start(env); };

        QProcess *first = start(home.environment(childMode));
        QVERIFY(first->waitForStarted());
        // It listens once it has taken the lock.
        QTRY_COMPARE_WITH_TIMEOUT(home.runFiles("purvanex-*.socket").size(), 1, 30000);
        const QString socketPath = home.run() + '/' + home.runFiles("purvanex-*.socket").constFirst();

        QProcess *second = start(home.environment(childMode));
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(
            second->readAllStandardError().contains("already running; its window was brought to the front"),
            "the second start says why it ends");
        QCOMPARE(first->state(), QProcess::Running);

        // After a crash the lock and the socket stay behind; the next start takes them over.
        ::kill(pid_t(first->processId()), SIGKILL);
        QVERIFY(first->waitForFinished(30000));
        QCOMPARE(home.runFiles("purvanex-*.lock").size(), 1);
        QVERIFY(QFileInfo::exists(socketPath));
        QProcess *third = start(home.environment(childMode));
        QVERIFY(third->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(answersRaise(socketPath), 30000);
        QCOMPARE(third->state(), QProcess::Running);

        // A start with a preferences folder of its own is another instance.
        QProcessEnvironment otherPrefs = home.environment(childMode);
        otherPrefs.insert("XDG_CONFIG_HOME", home.dir.filePath("other-config"));
        QProcess *other = start(otherPrefs);
        QTRY_COMPARE_WITH_TIMEOUT(home.runFiles("purvanex-*.socket").size(), 2, 30000);
        QCOMPARE(other->state(), QProcess::Running);
    }

    // A runtime folder deeper than a local socket's address holds (a deep TMPDIR or home) still
    // lets a second start reach the first.
    void secondStartReachesTheFirstInADeepRuntimeFolder()
    {
        IsolatedHome home;
        QVERIFY(home.make());
        const QString deep = home.run() + '/' + QString(60, u'd') + '/' + QString(60, u'e');
        QVERIFY(QDir().mkpath(deep));
        QVERIFY(QFile::setPermissions(deep, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(QFile::encodeName(deep + "/purvanex-0123456789abcdef.socket").size() > 108);
        QProcessEnvironment env = home.environment(childMode);
        env.insert("XDG_RUNTIME_DIR", deep);
        ApplicationStarts starts;
        QProcess *first = starts.start(env);
        QVERIFY(first->waitForStarted());
        QTRY_COMPARE_WITH_TIMEOUT(QDir(deep).entryList({"purvanex-*.socket"}, QDir::System).size(), 1, 30000);

        QProcess *second = starts.start(env);
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitCode(), 0);
        const QByteArray said = second->readAllStandardError();
        QVERIFY2(said.contains("already running; its window was brought to the front"), said.constData());
        QVERIFY2(!first->readAllStandardError().contains("cannot listen"), "the first listens");
        QCOMPARE(first->state(), QProcess::Running);
    }

    void raiseRestoresTheMinimisedMainWindow()
    {
        IsolatedHome home;
        QVERIFY(home.make());
        qputenv("XDG_RUNTIME_DIR", home.run().toLocal8Bit());
        qputenv("PURVANEX_CONFIG_DIR", home.config().toLocal8Bit());
        const auto restore = qScopeGuard([this] {
            qputenv("XDG_RUNTIME_DIR", m_runtime.path().toLocal8Bit());
            qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit());
        });
        QVERIFY(app()->claimSingleInstance());
        app()->Event_Opening();
        Window1 *main = Window1::existing();
        QVERIFY(main && main->isVisible());
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        main->showMinimized();
        QTRY_VERIFY(main->isMinimized());

        // A real second start on the same runtime and preferences folders; this process answers it
        // from its event loop, which QTRY keeps running.
        QProcess second;
        QProcessEnvironment env = home.environment(childMode);
        env.insert("PURVANEX_CONFIG_DIR", home.config());
        second.setProcessEnvironment(env);
        second.start(applicationBinary(), {});
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 60000);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(!main->isMinimized());
        QVERIFY(main->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), main);
    }

    // ---- notifications

    void bodiesArriveAsTheTextTheyAre_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        QTest::newRow("plain server") << QStringList{"body"} << "Copy <a> & <b>";
        QTest::newRow("markup server")
            << QStringList{"body", "body-markup"} << "Copy &lt;a&gt; &amp; &lt;b&gt;";
    }
    void bodiesArriveAsTheTextTheyAre()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        m_service.capabilities = capabilities;
        Module1::NotifyInfo("Copy <a> & <b>");
        QVERIFY2(!Module1::m, "NotifyInfo keeps no centre");
        QTRY_COMPARE(m_service.notes.size(), 1);
        QCOMPARE(m_service.notes.first().body, body);
        QCOMPARE(m_service.notes.first().summary, QString("Purvanex"));
        QVERIFY(m_service.notes.first().actions.isEmpty());
    }

    void notificationsCarryOurIconAndEntry()
    {
        // Where the desktop looks for installed icons: nothing of ours there yet.
        QTemporaryDir data;
        QVERIFY(data.isValid());
        const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path() + "/home"));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data.path() + "/system"));
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", home);
            qputenv("XDG_DATA_DIRS", dirs);
        });

        Module1::NotifyInfo("not installed");
        QTRY_COMPARE(m_service.notes.size(), 1);
        const QUrl own(m_service.notes.last().icon);
        QVERIFY2(own.isLocalFile() && QFileInfo(own.toLocalFile()).isFile(),
                 qPrintable("the bundle's icon file, got " + m_service.notes.last().icon));
        QCOMPARE(m_service.notes.last().hints.value("desktop-entry").toString(), QString("purvanex"));

        // Installed into the icon theme: the desktop is told the icon's name.
        const QString icon = data.path() + "/system/icons/hicolor/48x48/apps/purvanex.png";
        QVERIFY(QDir().mkpath(QFileInfo(icon).path()));
        QVERIFY(QFile::copy(own.toLocalFile(), icon));
        Module1::NotifyInfo("installed");
        QTRY_COMPARE(m_service.notes.size(), 2);
        QCOMPARE(m_service.notes.last().icon, QString("purvanex"));
        QCOMPARE(m_service.notes.last().hints.value("desktop-entry").toString(), QString("purvanex"));
    }

    void activationReplacesCentreAndDelegate()
    {
        Module1::ActivateNotify();
        QVERIFY2(!Module1::m && m_boxes.isEmpty(), "nothing while notifications are off");
        Module1::EnableNotify = true;
        Module1::ActivateNotify();
        QTRY_VERIFY(Module1::m && Module1::d);
        QPointer<NotificationCenter> firstCentre = Module1::m;
        QPointer<NotificationDelegate> firstDelegate = Module1::d;
        Module1::ActivateNotify();
        QTRY_VERIFY(!firstCentre && !firstDelegate);
        QVERIFY(Module1::m && Module1::d);
        QTRY_COMPARE(m_service.notes.size(), 2);
        QVERIFY(Module1::d->shouldPresentNotification(Module1::CreateNotify("x")));
    }

    // ---- exceptions

    void anExceptionInAHandlerLeavesTheApplicationRunning()
    {
        struct Thrower : QObject {
            QStringList steps;
            bool event(QEvent *e) override
            {
                if (e->type() != QEvent::User)
                    return QObject::event(e);
                steps << "first";
                throw PxException("handler failed");
                steps << "second";
                return true;
            }
        } thrower;
        const int before = Guard::handledCount();
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        bool later = false;
        QTimer::singleShot(0, [&] { later = true; });
        QTRY_VERIFY(later);
        QCOMPARE(thrower.steps, QStringList{"first"});
        QCOMPARE(Guard::handledCount(), before + 1);
        QVERIFY(app()->Event_UnhandledException("any"));
    }

    // ---- appearance

    void appearanceChangeUpdatesColoursAndMainWindowOnly()
    {
        Module1::WindowSettingsIsOpen = false;
        QVERIFY(!Window1::existing());
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        dark.setColor(QPalette::Base, QColor(20, 20, 20));
        dark.setColor(QPalette::AlternateBase, QColor(40, 40, 40));
        QApplication::setPalette(dark);
        QTRY_VERIFY(Window1::existing());
        QCOMPARE(Module1::RowColorEven, QColor(20, 20, 20));
        QCOMPARE(Module1::RowColorOdd, QColor(40, 40, 40));
        QVERIFY2(!WindowSettings::existing(), "a change never opens the settings window");
        QApplication::setPalette(light);
    }

    // ---- application-level menu commands

    void applicationHandlersServeWindowsWithoutTheirOwn()
    {
        QWidget bare;
        bare.show();
        bare.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bare));
        MenuBar1 *bar = MenuBar1::instance();
        QVERIFY(bar->item("ZindrellangOpenKorvatekHomepage")->isEnabled());
        bar->item("ZindrellangOpenKorvatekHomepage")->trigger();
        QCOMPARE(m_urls.urls, QList<QUrl>{QUrl(Language::langZindrelURL())});

        bar->item("AboutMenu")->trigger();
        wAbout *about = wAbout::existing();
        QVERIFY(about && about->isVisible());
        // Asked again while it is open and covered: the same window comes to the front, where it was.
        const QPoint aboutAt = about->pos();
        bare.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&bare));
        bar->item("AboutMenu")->trigger();
        QCOMPARE(wAbout::existing(), about);
        QTRY_COMPARE(QApplication::activeWindow(), about);
        QCOMPARE(about->pos(), aboutAt);

        QVERIFY(!wHelp::existing());
        bar->item("MnuHelpBook")->trigger();
        QVERIFY(wHelp::existing() && wHelp::existing()->isVisible());
        QCOMPARE(wHelp::existing()->windowTitle(), QString("Purvanex Help"));

        // Not handled at the application level.
        QVERIFY(!bar->item("MnuCheckForUpdate")->isEnabled());
    }

    // ---- quitting

    void quittingLeavesNoProcessBehind_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::newRow("quit item") << QByteArray("quit-menu");
        QTest::newRow("last window closed") << QByteArray("quit-close");
        // The check's helper, killed, is reaped and freed with the application (a leak report of a
        // sanitizer's build would fail the exit code).
        QTest::newRow("quit item during an update check") << QByteArray("quit-during-check");
    }
    void quittingLeavesNoProcessBehind()
    {
        QFETCH(QByteArray, mode);
        const ChildResult r = runChild(mode, {}, m_config.path());
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const qint64 pid = r.out.trimmed().toLongLong();
        QVERIFY(pid > 0);
        const bool alive = processAlive(pid);
        if (alive)
            ::kill(pid_t(pid), SIGKILL);
        QVERIFY2(!alive, "the worker outlived the application");
    }
};

int main(int argc, char **argv)
{
    TestEnvironment::runOnPrivateBus(argc, argv);
    if (qEnvironmentVariableIsSet(childMode))
        return childMain(argc, argv);
    App app(argc, argv);
    TestApp test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app.moc"
