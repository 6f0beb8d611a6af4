// Start-up on a hostile machine: a preferences or window-frames file that is no file, a session bus
// or a notification service that never answers, a bus found only where D-Bus looks for it. The
// application must come up within seconds all the same, and quit at once.

#include "common/IsolatedHome.h"
#include "common/NotificationService.h"
#include "common/SilentResolver.h"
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
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// How long the application's own answer may take when a bus or a service never answers, and how long
// what it does "at once" may take: without the limit, a call of the toolkit to what never answers would
// hold it 25 s (its timers may end up to 5 % early). All but a little of that is the loaded machine's.
constexpr int ToolkitCallWait = 25000;
constexpr int BusAnswerBound = ToolkitCallWait * 95 / 100 - 2000;

namespace {
const char childMode[] = "PX_STARTUP_CHILD";
const QString notAvailable = QStringLiteral("NSUserNotification is not available.");

// ---------- children: the application object meeting the bus, timed

// The desktop's accessibility service (its status and the accessibility bus's address) and its
// global-menu registrar, as far as the toolkit asks them; each call it gets is written to standard
// output as the service gets to it, so a service that was stopped tells afterwards what it was sent.
class DesktopServiceStandIn : public QDBusVirtualObject {
public:
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString property =
            message.member() == "Get" ? message.arguments().value(1).toString() : QString();
        std::printf("%s\n", qPrintable((message.member() + ' ' + property).trimmed()));
        std::fflush(stdout);
        QDBusMessage reply = message.createReply();
        if (!property.isEmpty())
            reply << QVariant::fromValue(QDBusVariant(true));
        else if (message.member() == "GetAddress")
            reply << qEnvironmentVariable("PX_A11Y_BUS");
        return connection.send(reply);
    }
    QString introspect(const QString &) const override { return {}; }
};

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
    if (mode == "desktop-services") {
        // The services that PX_SERVICES names, until the test ends this process.
        QCoreApplication app(argc, argv);
        QDBusConnection bus = QDBusConnection::sessionBus();
        DesktopServiceStandIn standIn;
        const QString services = qEnvironmentVariable("PX_SERVICES");
        bool served = bus.isConnected();
        if (services.contains("accessibility"))
            served = served && bus.registerVirtualObject("/org/a11y/bus", &standIn) &&
                     bus.registerService("org.a11y.Bus");
        if (services.contains("menu registrar"))
            served = served && bus.registerVirtualObject("/com/canonical/AppMenu/Registrar", &standIn) &&
                     bus.registerService("com.canonical.AppMenu.Registrar");
        std::printf("%s\n", served ? "ready" : "not served");
        std::fflush(stdout);
        return served ? app.exec() : 1;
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
        out.insert("answered", clock.elapsed());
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
    // The answer about the service comes later, through the event loop.
    // A child without the box reports none: its parent checks the list.
    (void)QTest::qWaitFor([&] { return !boxes.isEmpty(); }, UserNotification::ServiceStartLimit * 3);
    out.insert("boxes", boxes);
    out.insert("boxAt", boxAt);
    out.insert("windowAtBox", windowAtBox);
    std::fputs(QJsonDocument(out).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

// The kinds of the process's windows on the X server that are visible now: "dialog", "window" or
// "menu" (a menu of a window's menu bar).
QStringList visibleWindows(qint64 pid)
{
    const QString ids = XServer::tool(
        "xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ".*"}, true);
    QStringList kinds;
    for (const QString &id : ids.split('\n', Qt::SkipEmptyParts)) {
        const QString type = XServer::tool("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}, true);
        // A menu names the normal type after its own.
        if (type.contains("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU"))
            kinds << "menu";
        else if (type.contains("_NET_WM_WINDOW_TYPE_DIALOG"))
            kinds << "dialog";
        else if (type.contains("_NET_WM_WINDOW_TYPE_NORMAL"))
            kinds << "window";
    }
    return kinds;
}

// Gives the keyboard to the process's main window; false when it has none.
bool focusWindow(qint64 pid)
{
    const QString ids = XServer::tool(
        "xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid), "--name", ".*"}, true);
    for (const QString &id : ids.split('\n', Qt::SkipEmptyParts)) {
        if (XServer::tool("xprop", {"-id", id, "_NET_WM_WINDOW_TYPE"}, true)
                .contains("_NET_WM_WINDOW_TYPE_NORMAL"))
            return !XServer::tool("xdotool", {"windowfocus", "--sync", id}).isNull();
    }
    return false;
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
    int connections() const { return int(m_held.size()); }

private:
    QTemporaryDir m_dir;
    QLocalServer m_server;
    QList<QLocalSocket *> m_held;
};

// A TCP port that accepts connections and never says a word.
class SilentTcpPort {
public:
    SilentTcpPort()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection())
                m_held << s;
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    bool listening() const { return m_server.isListening(); }
    QString entry() const { return QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(m_server.serverPort()); }
    int connections() const { return int(m_held.size()); }

private:
    QTcpServer m_server;
    QList<QTcpSocket *> m_held;
};

// A TCP bus address that lets its first connection through to a real bus, then takes no other: its
// queue of connections not yet taken is kept full, so a later client's connect is never answered, as
// a host's bus that stops taking clients.
class TcpBusThatAnswersOnce {
public:
    explicit TcpBusThatAnswersOnce(const QString &busPath)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this, busPath] {
            QTcpSocket *client = m_server.nextPendingConnection();
            if (!client)
                return;
            ++m_connections;
            m_server.pauseAccepting();
            // With no room left in the queue, the kernel drops every later connection request. Filled
            // once the server's accepting has returned, which would otherwise take this one too.
            QTimer::singleShot(0, &m_server, [this] {
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(m_server.serverPort());
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                m_parked = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                if (m_parked >= 0 && ::connect(m_parked, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
                    ::close(m_parked);
                    m_parked = -1;
                }
            });
            auto *bus = new QLocalSocket(client);
            QObject::connect(client, &QTcpSocket::readyRead, bus,
                             [client, bus] { bus->write(client->readAll()); });
            QObject::connect(bus, &QLocalSocket::readyRead, client,
                             [client, bus] { client->write(bus->readAll()); });
            QObject::connect(bus, &QLocalSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            QObject::connect(client, &QTcpSocket::disconnected, bus, &QLocalSocket::disconnectFromServer);
            bus->connectToServer(busPath);
        });
        m_server.setListenBacklogSize(0);
        m_server.listen(QHostAddress::LocalHost);
    }
    ~TcpBusThatAnswersOnce()
    {
        if (m_parked >= 0)
            ::close(m_parked);
    }
    bool listening() const { return m_server.isListening(); }
    QString entry() const { return QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(m_server.serverPort()); }
    int connections() const { return m_connections; }
    bool full() const { return m_parked >= 0; }

private:
    QTcpServer m_server;
    int m_connections = 0;
    int m_parked = -1;
};

// The size of the whole D-Bus message at the offset of bytes; -1 while it has not come whole.
qsizetype messageSize(const QByteArray &bytes, qsizetype msg)
{
    if (bytes.size() - msg < 16)
        return -1;
    const auto u32 = [&](qsizetype at) {
        return bytes.at(msg) == 'B' ? qFromBigEndian<quint32>(bytes.constData() + msg + at)
                                    : qFromLittleEndian<quint32>(bytes.constData() + msg + at);
    };
    const qsizetype size = (16 + qsizetype(u32(12)) + 7) / 8 * 8 + qsizetype(u32(4));
    return bytes.size() - msg < size ? -1 : size;
}

// The MEMBER header field of the whole message at the offset of bytes.
QString memberOf(const QByteArray &bytes, qsizetype msg)
{
    const bool big = bytes.at(msg) == 'B';
    const auto u32 = [&](qsizetype at) {
        return big ? qFromBigEndian<quint32>(bytes.constData() + msg + at)
                   : qFromLittleEndian<quint32>(bytes.constData() + msg + at);
    };
    const auto align = [](qsizetype at, int to) { return (at + to - 1) / to * to; };
    const qsizetype fieldsEnd = 16 + qsizetype(u32(12));
    for (qsizetype at = 16; at + 4 <= fieldsEnd;) {
        const char code = bytes.at(msg + at);
        const char type = bytes.at(msg + at + 2); // each field's signature is one type
        at += 4;
        if (type == 'g') {
            at += 1 + quint8(bytes.at(msg + at)) + 1;
        } else {
            at = align(at, 4);
            const qsizetype length = type == 'u' ? 0 : qsizetype(u32(at));
            if (code == 3)
                return QString::fromUtf8(bytes.mid(msg + at + 4, length));
            at += 4 + (type == 'u' ? 0 : length + 1);
        }
        at = align(at, 8);
    }
    return {};
}

// What of a client's bytes a stalled bus still takes: the authentication and its calls of the given
// members, up to the first call of another, and nothing from there on.
class UpTo {
public:
    explicit UpTo(const QStringList &members) : m_members(members) {}
    QByteArray pass(const QByteArray &bytes)
    {
        m_seen += bytes;
        qsizetype end = m_seen.size();
        const qsizetype begin = m_seen.indexOf("BEGIN\r\n");
        if (begin >= 0) {
            end = qMax(m_passed, begin + 7);
            for (qsizetype size; !m_stopped && (size = messageSize(m_seen, end)) >= 0; end += size) {
                if (!m_members.contains(memberOf(m_seen, end))) {
                    m_stopped = true;
                    break;
                }
            }
        }
        const QByteArray out = m_seen.mid(m_passed, qMax<qsizetype>(end - m_passed, 0));
        m_passed += out.size();
        return out;
    }
    // What the client sent from there on, which the bus never heard.
    QByteArray withheld() const { return m_seen.mid(m_passed); }

private:
    const QStringList m_members;
    QByteArray m_seen;
    qsizetype m_passed = 0;
    bool m_stopped = false;
};

// A bus address in front of a real bus, as a bus daemon that stalls or is overloaded: the first
// `whole` connections get the whole bus. Each later one is held and never read (Later::Nothing), or
// is let in and has its Hello answered, and the bus hears nothing more of it (Later::UpToHello), or
// also the calls every client makes as it connects, GetId and AddMatch (Later::UpToBasics).
class StallingBus {
public:
    enum class Later { Nothing, UpToHello, UpToBasics };
    StallingBus(const QString &busPath, int whole, Later later)
    {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [=, this] {
            while (QLocalSocket *client = m_server.nextPendingConnection()) {
                ++m_connections;
                const bool wholeBus = m_connections <= whole;
                if (!wholeBus && later == Later::Nothing)
                    continue; // held by the server, never read
                auto *bus = new QLocalSocket(client);
                // A bus that stalls after Hello, or after the calls every client makes as it connects.
                auto filter = std::make_shared<UpTo>(later == Later::UpToHello
                                                         ? QStringList{"Hello"}
                                                         : QStringList{"Hello", "GetId", "AddMatch"});
                if (!wholeBus)
                    m_held.push_back(filter);
                QObject::connect(client, &QLocalSocket::readyRead, bus, [client, bus, filter, wholeBus] {
                    const QByteArray bytes = client->readAll();
                    bus->write(wholeBus ? bytes : filter->pass(bytes));
                });
                QObject::connect(bus, &QLocalSocket::readyRead, client,
                                 [client, bus] { client->write(bus->readAll()); });
                QObject::connect(bus, &QLocalSocket::disconnected, client,
                                 &QLocalSocket::disconnectFromServer);
                QObject::connect(client, &QLocalSocket::disconnected, bus,
                                 &QLocalSocket::disconnectFromServer);
                bus->connectToServer(busPath);
            }
        });
        if (m_dir.isValid())
            m_server.listen(m_dir.filePath("bus"));
    }
    bool listening() const { return m_server.isListening(); }
    QString address() const { return "unix:path=" + m_server.fullServerName(); }
    int connections() const { return m_connections; }
    // The members of the calls that the clients sent after their Hello, in order: the bus never heard
    // them, so whoever made them waited for an answer.
    QStringList withheldCalls() const
    {
        QStringList members;
        for (const auto &filter : m_held)
            members << callMembers(filter->withheld());
        return members;
    }

private:
    // The MEMBER header fields of the whole messages in bytes.
    static QStringList callMembers(const QByteArray &bytes)
    {
        QStringList members;
        for (qsizetype msg = 0, size; (size = messageSize(bytes, msg)) >= 0; msg += size)
            members << memberOf(bytes, msg);
        return members;
    }

    QTemporaryDir m_dir;
    QLocalServer m_server;
    int m_connections = 0;
    std::vector<std::shared_ptr<UpTo>> m_held; // the connections let in up to a point
};

// What the desktop's accessibility service says about itself: accessibility is on.
class AccessibilityStatus : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Status")
    Q_PROPERTY(bool IsEnabled READ enabled)
    Q_PROPERTY(bool ScreenReaderEnabled READ enabled)
public:
    explicit AccessibilityStatus(QObject *parent) : QDBusAbstractAdaptor(parent) {}
    bool enabled() const { return true; }
};

// The accessibility registry on the accessibility bus, with which an application's accessibility
// bridge registers the application; it counts the registrations and turns them down.
class AccessibilityRegistry : public QDBusVirtualObject {
public:
    int embedded = 0;
    bool serve(QDBusConnection &bus)
    {
        return bus.registerVirtualObject("/org/a11y/atspi/accessible/root", this) &&
               bus.registerService("org.a11y.atspi.Registry");
    }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == "Embed")
            ++embedded;
        return connection.send(message.createErrorReply(QDBusError::NotSupported, {}));
    }
    QString introspect(const QString &) const override { return {}; }
};

// The desktop's accessibility service, as far as an application's accessibility bridge asks it as it
// starts (accessibility is on), with an accessibility bus of its own and the registry on it.
class AccessibilityService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    AccessibilityRegistry registry;
    bool serve(QDBusConnection &bus)
    {
        new AccessibilityStatus(this);
        if (!m_a11yBus.start("unix:path=" + m_dir.filePath("a11y-bus")))
            return false;
        QDBusConnection onA11y = QDBusConnection::connectToBus(m_a11yBus.address(), "a11y-registry");
        return registry.serve(onA11y) &&
               bus.registerObject("/org/a11y/bus", this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAdaptors) &&
               bus.registerService("org.a11y.Bus");
    }
    ~AccessibilityService() override { QDBusConnection::disconnectFromBus("a11y-registry"); }

public slots:
    QString GetAddress() { return m_a11yBus.address(); }

private:
    QTemporaryDir m_dir;
    ExtraBus m_a11yBus;
};

// The socket path of a "unix:path=…" bus address.
QString busPath(const QString &address)
{
    const QRegularExpressionMatch m = QRegularExpression("unix:path=([^,;]+)").match(address);
    return QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(1).toUtf8()));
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

// Makes the home, with notifications switched on or off in its preferences.
bool homeWithNotifications(const IsolatedHome &home, bool notify)
{
    QFile prefs(home.folder() + "/preferences.json");
    return home.make() && QDir().mkpath(home.folder()) && prefs.open(QIODevice::WriteOnly) &&
           prefs.write(notify ? R"({"EnableNotify": true})" : R"({"EnableNotify": false})") > 0;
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
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; },
                         UserNotification::ServiceStartLimit * 4)) {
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
        TestEnvironment::cannotRun(whyNoServer, __FILE__, __LINE__);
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
            QVERIFY2(waitForWindow(*first, "dialog", 60000), first->readAllStandardError().constData());
            dialogSeen = true;
        }
        // What stood in the file's place is set aside as it is: the link itself, not what it names.
        const auto setAside = [&] {
            return QDir(home.folder()).entryList({name + ".unreadable-*.json"}, QDir::System);
        };
        QTRY_COMPARE_WITH_TIMEOUT(setAside().size(), 1, 60000);
        const QString keptAs = home.folder() + '/' + setAside().constFirst();
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(keptAs).constData(), &st), 0);
        if (kind == "fifo")
            QVERIFY(S_ISFIFO(st.st_mode));
        else
            QCOMPARE(QFileInfo(keptAs).symLinkTarget(), QString("/dev/zero"));
        if (told)
            QVERIFY(XServer::keys({"Return"}));
        QVERIFY2(waitForWindow(*first, "window", 60000, &dialogSeen),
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
        QVERIFY(waitForWindow(*again, "window", 60000, &dialogSeen));
        QVERIFY(!dialogSeen);
    }

    // ---- a session bus, or a notification service on it, that never answers; a bus where D-Bus finds it

    void busOnTheDesktop_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QString>("bus");
        QTest::addColumn<bool>("box");        // "not available"
        QTest::addColumn<int>("connections"); // of the application to the address's first entry
        QTest::newRow("notifications off, a bus that never answers") << false << "silent" << false << 1;
        QTest::newRow("notifications on, a bus that never answers") << true << "silent" << true << 1;
        // D-Bus keeps to the first entry it reaches, so the working bus behind it is not used.
        QTest::newRow("notifications on, a silent tcp entry before a working bus")
            << true << "silent tcp first" << true << 1;
        QTest::newRow("notifications on, a bus that answers once and stalls after")
            << true << "answers once" << true << 2;
        // The toolkit's own connect to it is never answered: cut, as a connection is, at the bus limit.
        QTest::newRow("notifications on, a tcp bus that answers once and takes no client after")
            << true << "tcp answers once" << true << 1;
        QTest::newRow("notifications on, no address, a bus in the runtime folder")
            << true << "runtime folder" << false << 0;
        // The toolkit's own calls on it would each wait 25 s: done without, as a bus that never answers.
        QTest::newRow("notifications off, a bus that answers Hello only")
            << false << "hello only" << false << 1;
        QTest::newRow("notifications on, a bus that answers Hello only") << true << "hello only" << true << 1;
        // The same for the toolkit's own connection, when the bus stalls after answering the first.
        QTest::newRow("notifications on, a bus that answers in full once and Hello only after")
            << true << "whole once, then hello only" << true << 2;
        // The name's lookup is left behind, and the bus of the next entry used.
        QTest::newRow("notifications on, a host name no resolver answers before a working bus")
            << true << "silent resolver" << false << 0;
    }
    void busOnTheDesktop()
    {
        // The application binary on an X server, where the toolkit itself meets the bus.
        QFETCH(bool, notify);
        QFETCH(QString, bus);
        QFETCH(bool, box);
        QFETCH(int, connections);
        if (!haveServer())
            return;
        IsolatedHome home;
        QVERIFY(homeWithNotifications(home, notify));
        QProcessEnvironment env = home.environment(childMode);
        env.insert("QT_QPA_PLATFORM", "xcb");

        const QString live = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        SilentBus silent;
        SilentTcpPort silentTcp;
        StallingBus once(busPath(live), 1, StallingBus::Later::Nothing);
        TcpBusThatAnswersOnce tcpOnce(busPath(live));
        StallingBus helloOnly(busPath(live), bus.startsWith("whole once") ? 1 : 0,
                              StallingBus::Later::UpToHello);
        SilentResolver resolver;
        // A working bus of its own, with a notification service and an accessibility service on it.
        const bool working = bus == "runtime folder" || bus == "silent resolver";
        ExtraBus workingBus;
        RecordingNotifications recorder;
        AccessibilityService accessibility;
        QDBusConnection recorderBus{QString()};
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus("working"); });
        QStringList through; // what the application is started through
        std::function<int()> connected = [] { return 0; };
        if (bus == "silent") {
            QVERIFY(silent.listening());
            env.insert("DBUS_SESSION_BUS_ADDRESS", silent.address());
            connected = [&] { return silent.connections(); };
        } else if (bus == "silent tcp first") {
            QVERIFY(silentTcp.listening());
            env.insert("DBUS_SESSION_BUS_ADDRESS", silentTcp.entry() + ';' + live);
            connected = [&] { return silentTcp.connections(); };
        } else if (bus == "answers once") {
            QVERIFY(once.listening());
            env.insert("DBUS_SESSION_BUS_ADDRESS", once.address());
            connected = [&] { return once.connections(); };
        } else if (bus == "tcp answers once") {
            QVERIFY(tcpOnce.listening());
            env.insert("DBUS_SESSION_BUS_ADDRESS", tcpOnce.entry());
            connected = [&] { return tcpOnce.full() ? tcpOnce.connections() : -1; };
        } else if (bus.contains("hello only")) {
            QVERIFY(helloOnly.listening());
            env.insert("DBUS_SESSION_BUS_ADDRESS", helloOnly.address());
            connected = [&] { return helloOnly.connections(); };
        } else if (bus == "runtime folder") {
            env.remove("DBUS_SESSION_BUS_ADDRESS");
            QVERIFY(workingBus.start("unix:path=" + home.run() + "/bus"));
        } else {
            if (!SilentResolver::usable())
                return;
            QVERIFY(resolver.ready());
            QVERIFY(workingBus.start("unix:path=" + home.dir.filePath("working-bus")));
            env.insert("DBUS_SESSION_BUS_ADDRESS",
                       "tcp:host=bus.purvanex.example,port=9;" + workingBus.address());
            through = resolver.namespaceCommand();
        }
        if (working) {
            recorderBus = QDBusConnection::connectToBus(workingBus.address(), "working");
            QVERIFY(recorder.serve(recorderBus) && accessibility.serve(recorderBus));
        }
        const QList<qint64> before = ownChildren();
        {
            ApplicationStarts starts;
            QProcess *app = starts.start(env, through);
            QByteArray said; // its standard error so far
            const auto saying = [&] { return (said += app->readAllStandardError()).constData(); };
            // The first window, the box or the main window, comes: no bus holds it for good.
            QVERIFY2(QTest::qWaitFor(
                         [&] {
                             return !visibleWindows(app->processId()).isEmpty() ||
                                    app->state() == QProcess::NotRunning;
                         },
                         60000),
                     saying());
            bool dialogSeen = false;
            if (box) {
                // The box that says there is no notification service.
                QVERIFY2(waitForWindow(*app, "dialog", 60000), saying());
                dialogSeen = true;
                QVERIFY(XServer::keys({"Return"}));
            }
            QVERIFY2(waitForWindow(*app, "window", 60000, &dialogSeen), saying());
            if (working) {
                QTRY_COMPARE_WITH_TIMEOUT(recorder.notes.size(), 1, 60000);
                QCOMPARE(recorder.notes.first().body, QString("Show notifications in notification center"));
                // The accessibility bridge found its service and registered the application on its bus.
                QTRY_VERIFY_WITH_TIMEOUT(accessibility.registry.embedded > 0, 60000);
            }
            if (bus == "silent resolver")
                QVERIFY(resolver.questions() > 0);
            QCOMPARE(dialogSeen, box);
            // Asked as often as the row says, and given up on by the application itself.
            QCOMPARE(connected(), connections);
            // On a bus that answers Hello only, nothing but the application's own call after its Hello
            // (on its probe's connection, else on the toolkit's) waited for an answer: the toolkit's own
            // calls (the accessibility bridge's, the global menu's), which wait 25 s each, never went
            // there.
            if (bus.contains("hello only"))
                QVERIFY2(helloOnly.withheldCalls() == QStringList{"GetId"},
                         qPrintable(helloOnly.withheldCalls().join(' ')));
            // Quit from the keyboard: the process ends at once, whatever the bus does.
            QVERIFY(focusWindow(app->processId()));
            QVERIFY(XServer::keys({"ctrl+q"}));
            QVERIFY2(QTest::qWaitFor([&] { return app->state() == QProcess::NotRunning; }, 30000), saying());
            QCOMPARE(app->exitStatus(), QProcess::NormalExit);
            QCOMPARE(app->exitCode(), 0);
            QCOMPARE(QByteArray(saying()).contains("the session bus does not answer; going on without it"),
                     !working);
        }
        // Nothing the application started outlives it.
        QTRY_COMPARE_WITH_TIMEOUT(ownChildren(), before, 60000);
    }

    void desktopServices_data()
    {
        QTest::addColumn<QString>("stopped");    // the services of a process that is stopped
        QTest::addColumn<QString>("answering");  // the services of one that answers
        QTest::addColumn<bool>("accessibility"); // the application registers with the accessibility bus
        QTest::addColumn<bool>("globalMenu");    // its menu bars go to the registrar
        QTest::addColumn<bool>("stopsLater");    // the answering process is stopped once the window shows
        const QString both = "accessibility, menu registrar";
        QTest::newRow("accessibility and menu registrar stopped") << both << "" << false << false << false;
        QTest::newRow("menu registrar stopped, accessibility answering")
            << "menu registrar"
            << "accessibility" << true << false << false;
        QTest::newRow("accessibility stopped, menu registrar answering")
            << "accessibility"
            << "menu registrar" << false << true << false;
        QTest::newRow("both answering") << "" << both << true << true << false;
        // Quitting tells the registrar of every window that goes, and would wait for its answers.
        QTest::newRow("menu registrar stopped once the window shows")
            << ""
            << "menu registrar" << false << true << true;
        // The toolkit's connection answers the calls every client makes as it connects, then nothing.
        QTest::newRow("a bus that answers Hello, GetId and AddMatch only")
            << "" << both << false << false << false;
    }
    void desktopServices()
    {
        // The application binary on an X server, on a real bus where the desktop's services that the
        // toolkit calls by itself are stopped, or answer.
        QFETCH(QString, stopped);
        QFETCH(QString, answering);
        QFETCH(bool, accessibility);
        QFETCH(bool, globalMenu);
        QFETCH(bool, stopsLater);
        if (!haveServer())
            return;
        const bool basicsOnly = QString(QTest::currentDataTag()).contains("GetId");
        IsolatedHome home;
        QVERIFY(homeWithNotifications(home, !basicsOnly));

        ExtraBus bus, a11yBus;
        QVERIFY(bus.start("unix:path=" + home.dir.filePath("bus")) &&
                a11yBus.start("unix:path=" + home.dir.filePath("a11y-bus")));
        const auto disconnect = qScopeGuard([] {
            QDBusConnection::disconnectFromBus("desktop");
            QDBusConnection::disconnectFromBus("desktop-a11y");
        });
        QDBusConnection desktop = QDBusConnection::connectToBus(bus.address(), "desktop");
        QDBusConnection onA11y = QDBusConnection::connectToBus(a11yBus.address(), "desktop-a11y");
        RecordingNotifications recorder;
        AccessibilityRegistry registry;
        QVERIFY(recorder.serve(desktop) && registry.serve(onA11y));
        StallingBus basics(busPath(bus.address()), 0, StallingBus::Later::UpToBasics);
        QVERIFY(basics.listening());

        // The services' processes; a stopped one goes on once the application has ended, and tells what
        // it was sent meanwhile.
        struct Services {
            QProcess process;
            QStringList calls;
        };
        std::map<QString, Services> services;
        const auto ended = qScopeGuard([&] {
            for (auto &[kind, s] : services) {
                ::kill(pid_t(s.process.processId()), SIGCONT);
                s.process.kill();
                s.process.waitForFinished(30000);
            }
        });
        for (const QString &kind : {QString("stopped"), QString("answering")}) {
            const QString names = kind == "stopped" ? stopped : answering;
            if (names.isEmpty())
                continue;
            QProcess &p = services[kind].process;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(childMode, "desktop-services");
            env.insert("PX_SERVICES", names);
            env.insert("PX_A11Y_BUS", a11yBus.address());
            env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(p.waitForReadyRead(30000));
            QCOMPARE(p.readLine().trimmed(), QByteArray("ready"));
            if (kind == "stopped")
                QCOMPARE(::kill(pid_t(p.processId()), SIGSTOP), 0);
        }
        const auto callsTo = [&](const QString &kind) {
            Services &s = services[kind];
            while (s.process.canReadLine())
                s.calls << QString::fromUtf8(s.process.readLine().trimmed());
            return s.calls;
        };

        QProcessEnvironment env = home.environment(childMode);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", basicsOnly ? basics.address() : bus.address());
        ApplicationStarts starts;
        QElapsedTimer clock;
        clock.start();
        QProcess *app = starts.start(env);
        QByteArray said;
        const auto saying = [&] { return (said += app->readAllStandardError()).constData(); };
        // The main window within the bus limits: no call to a service that does not answer holds it.
        QVERIFY2(waitForWindow(*app, "window", 60000), saying());
        QVERIFY2(clock.elapsed() < BusAnswerBound, qPrintable(QString::number(clock.elapsed())));
        if (!basicsOnly) {
            QTRY_COMPARE_WITH_TIMEOUT(recorder.notes.size(), 1, 60000);
            QCOMPARE(recorder.notes.first().body, QString("Show notifications in notification center"));
        }
        if (stopsLater) {
            QTRY_VERIFY_WITH_TIMEOUT(callsTo("answering").contains("RegisterWindow"), 60000);
            QCOMPARE(::kill(pid_t(services["answering"].process.processId()), SIGSTOP), 0);
        }
        // The window works by keyboard: its own menu bar where there is no global menu, the About
        // window, and the quit, each at once (a call to a stopped service would wait 25 s).
        const auto shown = [&](const QString &kind) { return visibleWindows(app->processId()).count(kind); };
        QVERIFY(focusWindow(app->processId()));
        if (!globalMenu) {
            QVERIFY(XServer::keys({"F10"}));
            QTRY_VERIFY_WITH_TIMEOUT(shown("menu") == 1, BusAnswerBound);
            QVERIFY(XServer::keys({"Escape", "Escape"}));
            QTRY_VERIFY_WITH_TIMEOUT(shown("menu") == 0, BusAnswerBound);
        }
        QVERIFY(XServer::keys({"ctrl+i"}));
        QTRY_VERIFY_WITH_TIMEOUT(shown("window") == 2, BusAnswerBound);
        QVERIFY(focusWindow(app->processId()));
        clock.restart();
        QVERIFY(XServer::keys({"ctrl+q"}));
        QVERIFY2(QTest::qWaitFor([&] { return app->state() == QProcess::NotRunning; }, 60000), saying());
        QVERIFY2(clock.elapsed() < BusAnswerBound, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);

        // Where a service answers, the toolkit uses it; a stopped one was asked nothing but the
        // application's own bounded questions (the accessibility service about its status), and none of
        // the toolkit's calls (its own status questions, the bus's address, the menu bars).
        QTRY_COMPARE_WITH_TIMEOUT(registry.embedded > 0, accessibility, 60000);
        if (answering.contains("menu registrar") && !basicsOnly)
            QTRY_COMPARE_WITH_TIMEOUT(callsTo("answering").contains("RegisterWindow"), globalMenu, 60000);
        if (stopsLater)
            QCOMPARE(::kill(pid_t(services["answering"].process.processId()), SIGCONT), 0);
        if (!stopped.isEmpty()) {
            ::kill(pid_t(services["stopped"].process.processId()), SIGCONT);
            const QStringList asked = stopped.contains("accessibility")
                                          ? QStringList{"Get ScreenReaderEnabled", "Get IsEnabled"}
                                          : QStringList{};
            QTest::qWait(2000); // what was sent meanwhile has come
            QStringList got = callsTo("stopped");
            got.sort();
            QStringList expected = asked;
            expected.sort();
            QCOMPARE(got, expected);
        }
        if (basicsOnly) {
            // Nothing but the application's own two questions, whether the services are there, waited
            // on that bus: none of the toolkit's calls went there.
            QVERIFY2(basics.withheldCalls() == QStringList({"NameHasOwner", "NameHasOwner"}),
                     qPrintable(basics.withheldCalls().join(' ')));
        }
    }

    void sessionBusAsDBusFindsIt_data()
    {
        // @LIVE@ stands for the private bus's address, @SILENT@ for a TCP port that accepts and never
        // answers (@SILENTPORT@ for its port), @REFUSED@ for one where nothing listens, @MUTE@ for a bus
        // socket that never answers, @HELLO@ for one that answers Hello and nothing after it.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("entry"); // the entry that answers; empty for none
        QTest::newRow("the bus") << "@LIVE@"
                                 << "@LIVE@";
        QTest::newRow("a missing socket first") << "unix:path=/nonexistent/bus;@LIVE@"
                                                << "@LIVE@";
        QTest::newRow("a tcp port where nothing listens first") << "@REFUSED@;@LIVE@"
                                                                << "@LIVE@";
        QTest::newRow("an entry that would start a bus first") << "autolaunch:;@LIVE@"
                                                               << "@LIVE@";
        // A bus over TCP lets clients in without their user's credentials.
        QTest::newRow("a bus over tcp") << "@TCP@;@LIVE@"
                                        << "@TCP@";
        // Named by the address that answered, so the toolkit connects there without a lookup.
        QTest::newRow("a bus over tcp by its host's name") << "@TCPNAME@;@LIVE@"
                                                           << "@TCP@";
        QTest::newRow("a silent tcp port first") << "@SILENT@;@LIVE@" << QString();
        QTest::newRow("a bus that never answers first") << "@MUTE@;@LIVE@" << QString();
        QTest::newRow("a bus that answers Hello only first") << "@HELLO@;@LIVE@" << QString();
        // libdbus lets one comma after the last pair pass.
        QTest::newRow("a trailing comma") << "@LIVE@,"
                                          << "@LIVE@,";
        QTest::newRow("an entry with two commas at its end") << "@LIVE@,," << QString();
        // Without the server's secret D-Bus has not reached the entry, and goes on to the next.
        QTest::newRow("a nonce-tcp entry whose nonce file is missing first")
            << "nonce-tcp:host=127.0.0.1,port=@SILENTPORT@,noncefile=/nonexistent/nonce;@LIVE@"
            << "@LIVE@";
        QTest::newRow("an address that does not parse") << "@LIVE@;nonsense" << QString();
        for (const char *none : {"", "autolaunch:", "unix:path=/nonexistent/bus", "unix:path=/dev/null"})
            QTest::addRow("only \"%s\"", none) << none << QString();
    }
    void sessionBusAsDBusFindsIt()
    {
        QFETCH(QString, address);
        QFETCH(QString, entry);
        const QString live = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        QVERIFY(!live.isEmpty());
        if (address.contains("@TCPNAME@") &&
            !QHostInfo::fromName("localhost").addresses().contains(QHostAddress(QHostAddress::LocalHost)))
            PX_CANNOT_RUN("the name localhost, which this machine does not know (no entry in /etc/hosts)");
        ExtraBus tcpBus;
        QTemporaryDir dir;
        if (address.contains("@TCP")) {
            QFile config(dir.filePath("anonymous.conf"));
            QVERIFY(config.open(QIODevice::WriteOnly));
            config.write("<busconfig><type>session</type><listen>tcp:host=127.0.0.1,port=0</listen>"
                         "<auth>ANONYMOUS</auth><allow_anonymous/><policy context='default'>"
                         "<allow send_destination='*' eavesdrop='true'/><allow eavesdrop='true'/>"
                         "<allow own='*'/></policy></busconfig>\n");
            config.close();
            QVERIFY(tcpBus.start("tcp:host=127.0.0.1,port=0", config.fileName()));
        }
        SilentTcpPort silentTcp;
        SilentBus mute;
        StallingBus helloOnly(busPath(live), 0, StallingBus::Later::UpToHello);
        QTcpServer closed;
        QVERIFY(silentTcp.listening() && mute.listening() && helloOnly.listening() &&
                closed.listen(QHostAddress::LocalHost));
        const quint16 refusedPort = closed.serverPort();
        closed.close();
        const auto expand = [&](QString text) {
            return text.replace("@MUTE@", mute.address())
                .replace("@HELLO@", helloOnly.address())
                .replace("@SILENTPORT@", silentTcp.entry().section('=', -1))
                .replace("@TCPNAME@", QString(tcpBus.address()).replace("host=127.0.0.1", "host=localhost"))
                .replace("@TCP@", tcpBus.address())
                .replace("@SILENT@", silentTcp.entry())
                .replace("@REFUSED@", QStringLiteral("tcp:host=127.0.0.1,port=%1").arg(refusedPort))
                .replace("@LIVE@", live);
        };
        const int limit = 1000;
        QString answered;
        std::atomic<bool> done = false;
        QElapsedTimer clock;
        clock.start();
        // On a thread of its own: this thread's event loop serves the silent ones. Joined however the
        // test leaves this function, so a failed check fails this test and does not end the whole binary.
        std::jthread probe([&] {
            answered = BusProbe::answeringEntry(expand(address), QDeadlineTimer(limit));
            done = true;
        });
        QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 60000));
        probe.join();
        QCOMPARE(answered, expand(entry));
        // Silence: given up on at the deadline, not before.
        if (address.contains("@SILENT@") || address.contains("@MUTE@") || address.contains("@HELLO@"))
            QVERIFY2(clock.elapsed() >= limit - 50, qPrintable(QString::number(clock.elapsed())));
    }

    void sessionBusInTheRuntimeFolder()
    {
        // Where D-Bus looks without an address: the runtime folder's "bus", when it is a socket of
        // this user's. A name that needs escaping in an address.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString runtime = dir.filePath("run time,1");
        QVERIFY(QDir().mkpath(runtime));
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                         runtimeWas = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SESSION_BUS_ADDRESS", address);
            qputenv("XDG_RUNTIME_DIR", runtimeWas);
        });
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const QByteArray socket = QFile::encodeName(runtime + "/bus");
        // The folder's own path needs no escaping; its last name does, written out here.
        QVERIFY2(QRegularExpression("^[-0-9A-Za-z_/.]+$").match(dir.path()).hasMatch(),
                 qPrintable(dir.path()));
        const QString expected = "unix:path=" + dir.path() + "/run%20time%2C1/bus";
        QCOMPARE(BusProbe::sessionBusAddress(), QString());

        // A file in its place is no bus.
        QFile file(runtime + "/bus");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(BusProbe::sessionBusAddress(), QString());
        QVERIFY(file.remove());

        ExtraBus bus;
        QVERIFY(bus.start(expected));
        QCOMPARE(BusProbe::sessionBusAddress(), expected);
        QCOMPARE(BusProbe::answeringEntry(expected, QDeadlineTimer(60000)), expected);

        // The variable, where set, is the address.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
        QCOMPARE(BusProbe::sessionBusAddress(), QString("unix:path=/nonexistent/bus"));
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");

        // Another user's socket is not this user's bus. Giving it away takes root.
        if (::geteuid() != 0)
            PX_CANNOT_RUN("another user's socket in the runtime folder: giving it away needs root");
        const uid_t other = ::getuid() == 65534 ? 65533 : 65534;
        QCOMPARE(::lchown(socket.constData(), other, other), 0);
        QCOMPARE(BusProbe::sessionBusAddress(), QString());
        QCOMPARE(::lchown(socket.constData(), ::getuid(), ::getgid()), 0);
        QCOMPARE(BusProbe::sessionBusAddress(), expected);
    }

    void busThatNeverAnswers_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("bus socket that never speaks") << "silent";
        QTest::newRow("bus that answers Hello only") << "hello only";
        QTest::newRow("service whose program never comes up") << "service";
    }
    void busThatNeverAnswers()
    {
        QFETCH(QString, kind);
        const bool socket = kind != "service";
        QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
        SilentBus silent;
        StallingBus helloOnly(busPath(address), 0, StallingBus::Later::UpToHello);
        QVERIFY(silent.listening() && helloOnly.listening());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        if (kind == "silent") {
            address = silent.address();
        } else if (kind == "hello only") {
            address = helloOnly.address();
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
        // A silent bus is given up on at the bus limit; a service gets its time to start, and no more.
        const auto boxInTime = [socket](qint64 at) {
            // The toolkit's bus timers are coarse: they may end up to 5 % early.
            return socket ? at < BusAnswerBound
                          : at >= UserNotification::ServiceStartLimit * 95 / 100 &&
                                at < UserNotification::ServiceStartLimit + BusAnswerBound;
        };

        // At start-up: the main window within seconds, and the box.
        const ChildResult opening = runChild("opening", address, dir.filePath("config"));
        QVERIFY2(opening.exitCode == 0, opening.err.constData());
        QVERIFY(opening.out.value("mainShown").toBool());
        QVERIFY2(opening.out.value("answered").toInteger() < BusAnswerBound,
                 qPrintable(QString::number(opening.out.value("answered").toInteger())));
        QCOMPARE(opening.out.value("boxes").toArray(), QJsonArray{notAvailable});
        QVERIFY2(boxInTime(opening.out.value("boxAt").toInteger()),
                 qPrintable(QString::number(opening.out.value("boxAt").toInteger())));
        // Without a bus that is known before the window shows; the service is not waited for.
        QCOMPARE(opening.out.value("windowAtBox").toBool(), !socket);
        if (socket)
            QCOMPARE(silent.connections() + helloOnly.connections(), 1); // once per start

        // The check box of the settings: it answers within seconds, and stays checked.
        prefs.remove();
        const ChildResult ticked = runChild("checkbox", address, dir.filePath("config"));
        QVERIFY2(ticked.exitCode == 0, ticked.err.constData());
        QVERIFY2(ticked.out.value("answered").toInteger() < BusAnswerBound,
                 qPrintable(QString::number(ticked.out.value("answered").toInteger())));
        QCOMPARE(ticked.out.value("boxes").toArray(), QJsonArray{notAvailable});
        QVERIFY2(boxInTime(ticked.out.value("boxAt").toInteger()),
                 qPrintable(QString::number(ticked.out.value("boxAt").toInteger())));
        QVERIFY(ticked.out.value("enabled").toBool());
    }

    // ---- the accessibility bus however it is named, and a menu registrar that stops later

    void accessibilityBusNamed_data()
    {
        QTest::addColumn<QString>("namedBy"); // "environment" (AT_SPI_BUS_ADDRESS) or "root window"
        QTest::addColumn<bool>("silent");     // the bus named accepts and never answers
        QTest::addColumn<bool>("sessionBus"); // a working session bus beside it
        QTest::newRow("a silent bus in AT_SPI_BUS_ADDRESS") << "environment" << true << true;
        QTest::newRow("a silent bus in AT_SPI_BUS_ADDRESS, no session bus") << "environment" << true << false;
        QTest::newRow("a working bus in AT_SPI_BUS_ADDRESS") << "environment" << false << true;
        QTest::newRow("a silent bus in the root window's AT_SPI_BUS") << "root window" << true << true;
        QTest::newRow("a working bus in the root window's AT_SPI_BUS") << "root window" << false << true;
    }
    void accessibilityBusNamed()
    {
        // The toolkit's accessibility bridge connects, and registers, wherever the environment or the X
        // root window names the accessibility bus, session bus or none: a bus there that never answers
        // must not hold the window or the quit.
        QFETCH(QString, namedBy);
        QFETCH(bool, silent);
        QFETCH(bool, sessionBus);
        if (!haveServer())
            return;
        IsolatedHome home;
        QVERIFY(homeWithNotifications(home, false));
        SilentBus mute;
        ExtraBus session, a11yBus;
        QVERIFY(mute.listening() && session.start("unix:path=" + home.dir.filePath("bus")) &&
                a11yBus.start("unix:path=" + home.dir.filePath("a11y-bus")));
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus("named-a11y"); });
        QDBusConnection onA11y = QDBusConnection::connectToBus(a11yBus.address(), "named-a11y");
        AccessibilityRegistry registry;
        QVERIFY(registry.serve(onA11y));
        const QString named = silent ? mute.address() : a11yBus.address();

        QProcessEnvironment env = home.environment(childMode);
        env.insert("QT_QPA_PLATFORM", "xcb");
        if (sessionBus)
            env.insert("DBUS_SESSION_BUS_ADDRESS", session.address());
        else
            env.remove("DBUS_SESSION_BUS_ADDRESS"); // and none in the runtime folder
        env.remove("AT_SPI_BUS_ADDRESS");
        const auto unset = qScopeGuard([] {
            XServer::tool("xprop", {"-root", "-remove", "AT_SPI_BUS"}, true);
        });
        if (namedBy == "environment")
            env.insert("AT_SPI_BUS_ADDRESS", named);
        else
            QVERIFY(!XServer::tool("xprop", {"-root", "-f", "AT_SPI_BUS", "8s", "-set", "AT_SPI_BUS", named})
                         .isNull());

        ApplicationStarts starts;
        QElapsedTimer clock;
        clock.start();
        QProcess *app = starts.start(env);
        QByteArray said;
        const auto saying = [&] { return (said += app->readAllStandardError()).constData(); };
        // The main window within the bus limits, and the quit at once.
        QVERIFY2(waitForWindow(*app, "window", 60000), saying());
        QVERIFY2(clock.elapsed() < BusAnswerBound, qPrintable(QString::number(clock.elapsed())));
        // The bridge holds its connection there; it was never made to a silent one.
        const auto bridgeConnected = [&] {
            const QStringList names = onA11y.interface()->registeredServiceNames().value();
            return std::any_of(names.begin(), names.end(), [&](const QString &name) {
                return name.startsWith(':') &&
                       onA11y.interface()->servicePid(name).value() == uint(app->processId());
            });
        };
        if (!silent)
            QTRY_VERIFY_WITH_TIMEOUT(bridgeConnected(), 60000);
        QVERIFY(focusWindow(app->processId()));
        clock.restart();
        QVERIFY(XServer::keys({"ctrl+q"}));
        QVERIFY2(QTest::qWaitFor([&] { return app->state() == QProcess::NotRunning; }, 60000), saying());
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        QCOMPARE(QByteArray(saying()).contains("the accessibility bus does not answer; going on without it"),
                 silent);
        // A silent bus was asked by the application alone, once; the bridge never went there.
        if (silent)
            QCOMPARE(mute.connections(), 1);
    }

    void menuRegistrarStoppedLater()
    {
        // The desktop's menu registrar answers at start, the main window's bar goes to it, and then it
        // stops. Preferences opens at once with a bar and the keyboard of its own, Escape closes it, the
        // main window's own bar is back for F10, and the quit ends the application: the registrar is
        // asked once within the bus limit, and the toolkit's calls that wait 25 s never go to it.
        if (!haveServer())
            return;
        IsolatedHome home;
        QVERIFY(homeWithNotifications(home, false));
        ExtraBus bus;
        QVERIFY(bus.start("unix:path=" + home.dir.filePath("bus")));
        QProcess registrar;
        const auto ended = qScopeGuard([&] {
            ::kill(pid_t(registrar.processId()), SIGCONT);
            registrar.kill();
            registrar.waitForFinished(30000);
        });
        QProcessEnvironment services = QProcessEnvironment::systemEnvironment();
        services.insert(childMode, "desktop-services");
        services.insert("PX_SERVICES", "menu registrar");
        services.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        registrar.setProcessEnvironment(services);
        registrar.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(registrar.waitForReadyRead(30000));
        QCOMPARE(registrar.readLine().trimmed(), QByteArray("ready"));
        QStringList calls;
        const auto callsSoFar = [&] {
            while (registrar.canReadLine())
                calls << QString::fromUtf8(registrar.readLine().trimmed());
            return calls;
        };

        QProcessEnvironment env = home.environment(childMode);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        ApplicationStarts starts;
        QProcess *app = starts.start(env);
        QByteArray said;
        const auto saying = [&] { return (said += app->readAllStandardError()).constData(); };
        QVERIFY2(waitForWindow(*app, "window", 60000), saying());
        QTRY_VERIFY_WITH_TIMEOUT(callsSoFar().contains("RegisterWindow"), 60000);
        // What the window's start sends it has come (a bar that settles in its window registers again).
        QTest::qWait(2000);
        const QStringList beforeStop = callsSoFar();
        QCOMPARE(::kill(pid_t(registrar.processId()), SIGSTOP), 0);

        const auto shown = [&](const QString &kind) { return visibleWindows(app->processId()).count(kind); };
        // Preferences, from the keyboard: at once, and with the keyboard.
        QVERIFY(focusWindow(app->processId()));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(XServer::keys({"ctrl+comma"}));
        QVERIFY2(
            QTest::qWaitFor([&] { return shown("window") == 2 || app->state() != QProcess::Running; }, 60000),
            saying());
        QVERIFY2(clock.elapsed() < BusAnswerBound, qPrintable(QString::number(clock.elapsed())));
        const auto focusedIsNew = [&] {
            const QString focused = XServer::tool("xdotool", {"getwindowfocus", "-f"}, true).trimmed();
            const QString title = XServer::tool("xdotool", {"getwindowname", focused}, true).trimmed();
            return title == "Preferences";
        };
        QTRY_VERIFY_WITH_TIMEOUT(focusedIsNew(), 20000);
        clock.restart();
        QVERIFY(XServer::keys({"Escape"}));
        QVERIFY2(
            QTest::qWaitFor([&] { return shown("window") == 1 || app->state() != QProcess::Running; }, 60000),
            saying());
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        // The main window's own bar, now that the registrar's is given up.
        QVERIFY(focusWindow(app->processId()));
        QVERIFY(XServer::keys({"F10"}));
        QTRY_VERIFY_WITH_TIMEOUT(shown("menu") == 1, 20000);
        QVERIFY(XServer::keys({"Escape", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(shown("menu") == 0, 20000);
        clock.restart();
        QVERIFY(XServer::keys({"ctrl+q"}));
        QVERIFY2(QTest::qWaitFor([&] { return app->state() == QProcess::NotRunning; }, 60000), saying());
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        QVERIFY(QByteArray(saying()).contains(
            "the desktop's menu bar does not answer; each window shows its own"));

        // Woken up, the registrar tells what it was sent meanwhile: nothing but the application's own
        // Ping, which its bus library answers by itself.
        QCOMPARE(::kill(pid_t(registrar.processId()), SIGCONT), 0);
        QTest::qWait(2000);
        QCOMPARE(callsSoFar(), beforeStop);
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
    return TestEnvironment::exitStatus(QTest::qExec(&test, argc, argv));
}

#include "test_startup_hostile.moc"
