#include "core/Notifications.h"

#include "core/Module1.h"
#include "core/Pictures.h"
#include "platform/BusProbe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

// The toolkit's own connection to the bus of the entry, made on a thread of its own so that the
// caller waits no longer than the deadline; it counts once the bus has answered a call on it, as the
// probe's connection did. A connection that has not come up or answered by then is cut, which ends
// the toolkit's wait: its session bus stays unconnected for the rest of the process.
bool toolkitConnects(const QString &entry, QDeadlineTimer deadline)
{
    struct Attempt {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<bool> connected;
    };
    auto attempt = std::make_shared<Attempt>();
    std::thread([attempt, deadline] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        const bool connected =
            bus.isConnected() && bus.call(busCall(QStringLiteral("GetId"), {}), QDBus::Block,
                                          int(qMax<qint64>(deadline.remainingTime(), 1)))
                                         .type() == QDBusMessage::ReplyMessage;
        const std::lock_guard lock(attempt->mutex);
        attempt->connected = connected;
        attempt->done.notify_all();
    }).detach();
    const auto waitUntil = [&](QDeadlineTimer until) {
        std::unique_lock lock(attempt->mutex);
        attempt->done.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(until.remainingTime(), 0)),
                               [&] { return attempt->connected.has_value(); });
        return attempt->connected;
    };
    const std::optional<bool> connected = waitUntil(deadline);
    if (connected.value_or(false))
        return true;
    // Cut also where the call ended by itself (its own timeout, an error): the connection would
    // otherwise stay up, and the toolkit's own calls would wait on it.
    BusProbe::cutConnections(entry);
    if (!connected)
        waitUntil(QDeadlineTimer(UserNotification::BusAnswerLimit));
    return false;
}

bool sessionBusAnswers(QDeadlineTimer deadline)
{
    if (decided == Decided::Not) {
        const QString address = BusProbe::sessionBusAddress();
        const QString entry = address.isEmpty() ? QString() : BusProbe::answeringEntry(address, deadline);
        // The toolkit gets exactly the entry that answered, and its own time for the connection.
        if (!entry.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", entry.toUtf8());
        decided = !entry.isEmpty() && toolkitConnects(entry, QDeadlineTimer(UserNotification::BusAnswerLimit))
                      ? Decided::Answers
                      : Decided::Silent;
        if (decided == Decided::Silent) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
            if (!address.isEmpty())
                std::fprintf(stderr, "Purvanex: the session bus does not answer; going on without it.\n");
        }
    }
    return decided == Decided::Answers;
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
