#include "core/Notifications.h"

#include "core/Module1.h"
#include "core/Pictures.h"
#include "platform/BusProbe.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// The desktop entry that the installation puts in place, named like the installed icon.
const QString desktopEntry = QStringLiteral("purvanex");

// The icon the desktop shows with a notification: the installed theme icon by its name, else the
// bundle's own picture as a file address.
QString notificationIcon()
{
    const QStringList installed{QStringLiteral("icons/hicolor/scalable/apps/purvanex.svg"),
                                QStringLiteral("icons/hicolor/128x128/apps/purvanex.png"),
                                QStringLiteral("icons/hicolor/48x48/apps/purvanex.png"),
                                QStringLiteral("pixmaps/purvanex.png")};
    for (const QString &file : installed)
        if (!QStandardPaths::locate(QStandardPaths::GenericDataLocation, file).isEmpty())
            return desktopEntry;
    const QString own = Pictures::picturePath(QStringLiteral("PurvanexIcon128"));
    return !own.isEmpty() && QFileInfo::exists(own) ? QUrl::fromLocalFile(own).toString() : QString();
}

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(service, path, interface, method);
}

QDBusMessage busCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage msg = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"), method);
    msg.setArguments(arguments);
    return msg;
}

// Whether this process uses the session bus: decided once, at the first contact, by a handshake
// of our own with a deadline, then by the toolkit's own connection with one. Qt's connection to a
// bus that accepts and never answers (a stopped daemon) waits without limit, and as all of Qt's bus
// traffic runs on one thread, every later bus call, and the process's exit, would wait behind it.
// A silent bus, or none, is replaced by an address where nothing listens, so every connection of
// this process, the toolkit's own included, fails at once and none starts a bus of its own.
enum class Decided { Not, Answers, Silent };
Decided decided = Decided::Not;
// The entry the toolkit is connected to while its menu bars are the desktop's global menu.
QString globalMenuBus;

// An answer of the one called, an error included; not one the bus or the connection made up for it.
bool replied(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage ||
           (reply.type() == QDBusMessage::ErrorMessage &&
            reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.NoReply") &&
            reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Timeout") &&
            reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.Disconnected"));
}

const QString menuRegistrar = QStringLiteral("com.canonical.AppMenu.Registrar");
const QString menuRegistrarPath = QStringLiteral("/com/canonical/AppMenu/Registrar");

// What the desktop's services that the toolkit calls by itself answered on the toolkit's connection.
// The toolkit asks them on the main thread, each call waiting up to 25 s: the accessibility bridge as
// the first window shows, the global menu for every window's menu bar as it comes and goes.
struct DesktopServices {
    enum Answer { Absent, Answers, Silent };
    Answer accessibility = Silent;
    Answer menuRegistrar = Silent;
    QString accessibilityBus; // the address the accessibility service gave for its bus
};

// Where the accessibility bus at the address lets this process in and answers a call, the bridge
// registers the application with the accessibility registry there, and waits for it: the entry that
// answered, once the registry has answered too; empty when either did not by the deadline. The
// connection's entry is told before the connection is made, so that a caller that gives up can cut it.
QString registryAnswers(const QString &address, QDeadlineTimer deadline,
                        const std::function<void(const QString &)> &connecting)
{
    const QString entry = BusProbe::answeringEntry(address, deadline);
    if (entry.isEmpty())
        return {};
    // A name of its own for each probe: one left behind by an earlier probe would be taken up again.
    static std::atomic<int> probes = 0;
    const QString probe = QStringLiteral("purvanex-accessibility-probe-%1").arg(++probes);
    connecting(entry);
    bool registry = false;
    {
        const QDBusConnection onA11y = QDBusConnection::connectToBus(entry, probe);
        registry = onA11y.isConnected() &&
                   onA11y.call(QDBusMessage::createMethodCall(
                                   QStringLiteral("org.a11y.atspi.Registry"),
                                   QStringLiteral("/org/a11y/atspi/accessible/root"),
                                   QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
                               QDBus::Block, int(qMax<qint64>(deadline.remainingTime(), 1)))
                           .type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(probe);
    return registry ? entry : QString();
}

// The same on a thread of its own, so that the caller waits no longer than the deadline: a bus that
// stalls between the probe's questions, or a connect that is never answered, is left behind with its
// connection cut, which ends any wait on it in the process.
QString accessibilityBusAnswers(const QString &address, QDeadlineTimer deadline)
{
    struct Probe {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<QString> answer;
        QString entry;
    };
    auto probe = std::make_shared<Probe>();
    std::thread([probe, address, deadline] {
        const QString answer = registryAnswers(address, deadline, [probe](const QString &entry) {
            const std::lock_guard lock(probe->mutex);
            probe->entry = entry;
        });
        const std::lock_guard lock(probe->mutex);
        probe->answer = answer;
        probe->done.notify_all();
    }).detach();
    // The calls end at the deadline by themselves; their answers get a moment to arrive.
    constexpr int grace = 500;
    std::unique_lock lock(probe->mutex);
    probe->done.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 0) + grace),
                         [&] { return probe->answer.has_value(); });
    if (probe->answer)
        return *probe->answer;
    const QString entry = probe->entry;
    lock.unlock();
    if (!entry.isEmpty())
        BusProbe::cutConnections(entry);
    return {};
}

// Asks the services what the toolkit would ask them, every call ending by the deadline: whether
// their names have owners; the accessibility service whether a screen reader or accessibility is on
// and, when one is, for its bus, which must answer as well (the bridge connects there without a
// limit), and the accessibility registry on it; the menu registrar for a Ping, which every D-Bus
// library answers while its program runs.
// Runs on a thread of its own: the calls wait for their answers.
DesktopServices askDesktopServices(const QDBusConnection &bus, QDeadlineTimer deadline,
                                   const std::function<void(const QString &)> &connecting)
{
    const QString a11y = QStringLiteral("org.a11y.Bus"), a11yPath = QStringLiteral("/org/a11y/bus");
    const auto send = [&](const QDBusMessage &msg) {
        return bus.asyncCall(msg, int(qMax<qint64>(deadline.remainingTime(), 1)));
    };
    const auto answered = [](QDBusPendingCall call) {
        call.waitForFinished();
        return replied(call.reply());
    };
    const auto isTrue = [](const QDBusPendingCall &call) {
        const QVariant v = call.reply().arguments().value(0);
        return (v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v).toBool();
    };
    const QDBusPendingCall a11yOwned = send(busCall(QStringLiteral("NameHasOwner"), {a11y}));
    const QDBusPendingCall menuOwned = send(busCall(QStringLiteral("NameHasOwner"), {menuRegistrar}));
    if (!answered(a11yOwned) || !answered(menuOwned))
        return {};
    // The registrar's answer is awaited last, so that the accessibility service's questions have the
    // time that the registrar may not use.
    std::optional<QDBusPendingCall> pong;
    if (isTrue(menuOwned))
        pong = send(QDBusMessage::createMethodCall(menuRegistrar, menuRegistrarPath,
                                                   QStringLiteral("org.freedesktop.DBus.Peer"),
                                                   QStringLiteral("Ping")));
    DesktopServices found;
    const auto accessibility = [&] {
        // Where the environment names the accessibility bus, the bridge asks the session bus nothing.
        if (!isTrue(a11yOwned) || !qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS"))
            return DesktopServices::Absent;
        QList<QDBusPendingCall> status;
        for (const char *property : {"ScreenReaderEnabled", "IsEnabled"}) {
            QDBusMessage get = QDBusMessage::createMethodCall(
                a11y, a11yPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
            get << QStringLiteral("org.a11y.Status") << QString::fromLatin1(property);
            status << send(get);
        }
        if (!std::all_of(status.begin(), status.end(), answered))
            return DesktopServices::Silent;
        if (std::none_of(status.begin(), status.end(), isTrue))
            return DesktopServices::Answers;
        const QDBusPendingCall address =
            send(QDBusMessage::createMethodCall(a11y, a11yPath, a11y, QStringLiteral("GetAddress")));
        if (!answered(address) || address.reply().type() != QDBusMessage::ReplyMessage)
            return DesktopServices::Silent;
        found.accessibilityBus = address.reply().arguments().value(0).toString();
        return registryAnswers(found.accessibilityBus, deadline, connecting).isEmpty()
                   ? DesktopServices::Silent
                   : DesktopServices::Answers;
    };
    found.accessibility = accessibility();
    found.menuRegistrar = !pong             ? DesktopServices::Absent
                          : answered(*pong) ? DesktopServices::Answers
                                            : DesktopServices::Silent;
    return found;
}

// The toolkit's own connection to the bus of the entry, made on a thread of its own so that the
// caller waits no longer than the deadline; it counts once the bus has answered a call on it, as the
// probe's connection did. A connection that has not come up or answered by then is cut, which ends
// the toolkit's wait: its session bus stays unconnected for the rest of the process. On a connection
// that counts, the desktop's services are asked within the same deadline; none counts as answering
// where no answer came by then.
std::optional<DesktopServices> toolkitConnects(const QString &entry, QDeadlineTimer deadline)
{
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> connected;
        std::optional<DesktopServices> services;
        QString a11yBus; // the accessibility bus, once its probe connects there
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, deadline] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        const bool connected =
            bus.isConnected() && bus.call(busCall(QStringLiteral("GetId"), {}), QDBus::Block,
                                          int(qMax<qint64>(deadline.remainingTime(), 1)))
                                         .type() == QDBusMessage::ReplyMessage;
        {
            const std::lock_guard lock(attempt->mutex);
            attempt->connected = connected;
            attempt->done.notify_all();
        }
        if (!connected)
            return;
        const DesktopServices services = askDesktopServices(bus, deadline, [attempt](const QString &a11yBus) {
            const std::lock_guard lock(attempt->mutex);
            attempt->a11yBus = a11yBus;
        });
        const std::lock_guard lock(attempt->mutex);
        attempt->services = services;
        attempt->done.notify_all();
    }).detach();
    const auto waitUntil = [&](QDeadlineTimer until, auto &&ended) {
        std::unique_lock lock(attempt->mutex);
        attempt->done.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(until.remainingTime(), 0)),
                               ended);
    };
    // The services' calls end at the deadline by themselves; their answers get a moment to arrive.
    constexpr int grace = 500;
    waitUntil(QDeadlineTimer(qMax<qint64>(deadline.remainingTime(), 0) + grace),
              [&] { return attempt->services.has_value() || attempt->connected == false; });
    std::unique_lock lock(attempt->mutex);
    if (attempt->connected.value_or(false)) {
        if (attempt->services)
            return *attempt->services;
        // A probe still connecting to the accessibility bus would hold every bus call of the process.
        const QString a11yBus = attempt->a11yBus;
        lock.unlock();
        if (!a11yBus.isEmpty())
            BusProbe::cutConnections(a11yBus);
        return DesktopServices{};
    }
    const bool ended = attempt->connected.has_value();
    lock.unlock();
    // Cut also where the call ended by itself (its own timeout, an error): the connection would
    // otherwise stay up, and the toolkit's own calls would wait on it.
    BusProbe::cutConnections(entry);
    if (!ended)
        waitUntil(QDeadlineTimer(UserNotification::BusAnswerLimit),
                  [&] { return attempt->connected.has_value(); });
    return std::nullopt;
}

// What the desktop's services answered on the toolkit's connection, once the session bus answered.
std::optional<DesktopServices> servicesAnswered;

bool sessionBusAnswers(QDeadlineTimer deadline)
{
    if (decided == Decided::Not) {
        const QString address = BusProbe::sessionBusAddress();
        const QString entry = address.isEmpty() ? QString() : BusProbe::answeringEntry(address, deadline);
        // The toolkit gets exactly the entry that answered, and its own time for the connection.
        if (!entry.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", entry.toUtf8());
        servicesAnswered = entry.isEmpty()
                               ? std::nullopt
                               : toolkitConnects(entry, QDeadlineTimer(UserNotification::BusAnswerLimit));
        decided = servicesAnswered ? Decided::Answers : Decided::Silent;
        if (decided == Decided::Silent) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
            if (!address.isEmpty())
                std::fprintf(stderr, "Purvanex: the session bus does not answer; going on without it.\n");
        } else if (servicesAnswered->menuRegistrar == DesktopServices::Answers) {
            globalMenuBus = entry;
        } else {
            // Menus in each window rather than in the desktop's bar: nothing waits on a registrar.
            QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
        }
    }
    return decided == Decided::Answers;
}

// Every bus the toolkit's accessibility bridge would connect to as it starts, asked as it would use
// it: the one the environment names, which overrides all else, session bus or none; else, on a
// session bus, the one the desktop's accessibility service gives and the one the X root window names.
// The bridge connects and registers there without a limit of its own: where one of them does not
// answer, it is kept off accessibility for this run.
void keepToolkitOffSilentAccessibility()
{
    bool silent = false;
    const QString named = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!named.isEmpty()) {
        const QString entry =
            accessibilityBusAnswers(named, QDeadlineTimer(UserNotification::BusAnswerLimit));
        silent = entry.isEmpty();
        // As for the session bus: exactly the entry that answered.
        if (!silent)
            qputenv("AT_SPI_BUS_ADDRESS", entry.toLocal8Bit());
    } else if (servicesAnswered) {
        silent = servicesAnswered->accessibility == DesktopServices::Silent;
        const QString shown = BusProbe::accessibilityBusOfDisplay();
        if (!silent && !shown.isEmpty()) {
            // Most often the bus the service gave, already asked.
            silent = shown == servicesAnswered->accessibilityBus &&
                             servicesAnswered->accessibility == DesktopServices::Answers
                         ? false
                         : accessibilityBusAnswers(shown, QDeadlineTimer(UserNotification::BusAnswerLimit))
                               .isEmpty();
        }
    }
    if (!silent)
        return;
    std::fprintf(stderr, "Purvanex: the accessibility bus does not answer; going on without it.\n");
    // Where the environment names the accessibility bus, the bridge asks nothing else and connects
    // there: where nothing listens, it fails at once. Built now, so that the variable need not stay
    // for the programs this process starts.
    const QByteArray was = qgetenv("AT_SPI_BUS_ADDRESS");
    qputenv("AT_SPI_BUS_ADDRESS", "unix:path=/dev/null");
    QAccessible::isActive();
    if (!was.isEmpty())
        qputenv("AT_SPI_BUS_ADDRESS", was);
    else
        qunsetenv("AT_SPI_BUS_ADDRESS");
}

// The session bus, once it has answered; a connection that is not connected when it does not
// answer before the deadline.
QDBusConnection sessionBus(QDeadlineTimer deadline = QDeadlineTimer(UserNotification::BusAnswerLimit))
{
    if (!sessionBusAnswers(deadline))
        return QDBusConnection(QString());
    return QDBusConnection::sessionBus();
}

void sendNotify(const UserNotification &n, bool serverUsesMarkup)
{
    // A server that reads markup in the body would take "<", ">" and "&" for tags: escape them, so
    // the text shows as it is.
    const QString body = serverUsesMarkup ? n.informativeText.toHtmlEscaped() : n.informativeText;
    const QStringList actions =
        n.hasActionButton ? QStringList{QStringLiteral("default"), QString()} : QStringList{};
    QDBusMessage msg = call(QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), desktopEntry}};
    msg << QCoreApplication::applicationName() << uint(0) << notificationIcon() << n.Title << body << actions
        << hints << int(-1);
    sessionBus().asyncCall(msg, UserNotification::BusAnswerLimit);
}
} // namespace

void UserNotification::whenAvailable(QObject *context, const std::function<void(bool)> &answer)
{
    const QDBusConnection bus = sessionBus();
    // Known at once without a bus; the service's answer comes through the event loop.
    if (!bus.isConnected()) {
        answer(false);
        return;
    }
    // The whole question, bus and service, gets one limit.
    const QDeadlineTimer deadline(ServiceStartLimit);
    const auto ask = [bus, deadline, context](const QString &method, const QVariantList &arguments,
                                              const std::function<void(const QDBusMessage &)> &then) {
        auto *watcher = new QDBusPendingCallWatcher(
            bus.asyncCall(busCall(method, arguments), int(qMax<qint64>(deadline.remainingTime(), 1))),
            context);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                         [then](QDBusPendingCallWatcher *w) {
                             w->deleteLater();
                             then(w->reply());
                         });
    };
    ask(QStringLiteral("NameHasOwner"), {service}, [ask, answer](const QDBusMessage &owner) {
        if (owner.type() != QDBusMessage::ReplyMessage) {
            answer(false);
        } else if (owner.arguments().value(0).toBool()) {
            answer(true);
        } else {
            // An installed service counts once the bus has started it: one whose program cannot
            // come up (a daemon without a display) would swallow every notification without a word.
            ask(QStringLiteral("StartServiceByName"), {service, uint(0)},
                [answer](const QDBusMessage &started) {
                    answer(started.type() == QDBusMessage::ReplyMessage);
                });
        }
    });
}

void forgoSilentSessionBus()
{
    sessionBusAnswers(QDeadlineTimer(UserNotification::BusAnswerLimit));
    keepToolkitOffSilentAccessibility();
}

GlobalMenu askGlobalMenu()
{
    if (globalMenuBus.isEmpty())
        return GlobalMenu::Unused;
    // A Ping, which every D-Bus library answers while its program runs.
    const QDBusMessage ping =
        QDBusMessage::createMethodCall(menuRegistrar, menuRegistrarPath,
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    if (replied(QDBusConnection::sessionBus().call(ping, QDBus::Block, UserNotification::BusAnswerLimit)))
        return GlobalMenu::Answers;
    globalMenuBus.clear();
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    std::fprintf(stderr, "Purvanex: the desktop's menu bar does not answer; each window shows its own.\n");
    return GlobalMenu::GivenUp;
}

void leaveSessionBus()
{
    if (!globalMenuBus.isEmpty())
        BusProbe::cutConnections(std::exchange(globalMenuBus, QString()));
}

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

void NotificationCenter::deliverNotification(const UserNotification &notification)
{
    if (Module1::d && !Module1::d->shouldPresentNotification(notification))
        return;
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher belongs to the application, so delivery completes after this centre is dropped.
    auto *watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(call(QStringLiteral("GetCapabilities")), UserNotification::ServiceStartLimit),
        QCoreApplication::instance());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [notification](QDBusPendingCallWatcher *w) {
            const QDBusPendingReply<QStringList> caps = *w;
            const bool markup = caps.isValid() && caps.value().contains(QStringLiteral("body-markup"));
            sendNotify(notification, markup);
            w->deleteLater();
        });
}

NotificationDelegate::NotificationDelegate(QObject *parent) : QObject(parent)
{
    // From any sender: naming the service would have the toolkit ask the bus for its owner and wait.
    sessionBus().connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this,
                         SLOT(didActivateNotification(uint, QString)));
}

bool NotificationDelegate::shouldPresentNotification(const UserNotification &) const
{
    return true;
}

void NotificationDelegate::didActivateNotification(uint, const QString &) {}
