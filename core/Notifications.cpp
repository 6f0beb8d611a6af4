#include "core/Notifications.h"

#include "core/Module1.h"
#include "core/Pictures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

#include <cstdio>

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

// Whether the session bus answered a first call before the deadline. Qt's connection to a bus
// waits without limit for one that accepts and never answers (a stopped daemon), and as all of
// Qt's bus traffic runs on one thread, every later bus call would wait behind it; so the first
// contact is made by a process of its own, which can be ended. Without that tool, Qt connects
// directly.
bool sessionBusAnswers(QDeadlineTimer deadline)
{
    QProcess probe;
    probe.setStandardOutputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    probe.start(QStringLiteral("dbus-send"),
                {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--reply-timeout=%1").arg(qMax<qint64>(deadline.remainingTime(), 1)),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.Peer.Ping")});
    if (!probe.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 1))))
        return probe.error() == QProcess::FailedToStart;
    if (!probe.waitForFinished(int(qMax<qint64>(deadline.remainingTime(), 1)))) {
        probe.kill();
        probe.waitForFinished(1000);
        return false;
    }
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

bool answered = false; // the session bus has answered once

// The session bus, once it has answered; a connection that is not connected when it does not
// answer before the deadline.
QDBusConnection sessionBus(QDeadlineTimer deadline = QDeadlineTimer(UserNotification::BusAnswerLimit))
{
    if (!answered) {
        if (!sessionBusAnswers(deadline))
            return QDBusConnection(QString());
        answered = true;
    }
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

bool UserNotification::Available()
{
    // The whole question, bus and service, gets one limit: the caller is the user interface.
    const QDeadlineTimer deadline(BusAnswerLimit);
    QDBusConnection bus = sessionBus(deadline);
    if (!bus.isConnected())
        return false;
    const auto ask = [&](const QString &method, const QVariantList &arguments) {
        return bus.call(busCall(method, arguments), QDBus::Block,
                        int(qMax<qint64>(deadline.remainingTime(), 1)));
    };
    const QDBusMessage owner = ask(QStringLiteral("NameHasOwner"), {service});
    if (owner.type() != QDBusMessage::ReplyMessage)
        return false;
    if (owner.arguments().value(0).toBool())
        return true;
    // An installed service counts once the bus has started it: one whose program cannot come up
    // (a daemon without a display) would swallow every notification without a word.
    return ask(QStringLiteral("StartServiceByName"), {service, uint(0)}).type() == QDBusMessage::ReplyMessage;
}

void forgoSilentSessionBus()
{
    if (answered || sessionBusAnswers(QDeadlineTimer(UserNotification::BusAnswerLimit))) {
        answered = true;
        return;
    }
    // Nothing ever listens there: every connection of this process fails at once.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
    std::fprintf(stderr, "Purvanex: the session bus does not answer; going on without it.\n");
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
        bus.asyncCall(call(QStringLiteral("GetCapabilities")), UserNotification::BusAnswerLimit),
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
    sessionBus().connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                         SLOT(didActivateNotification(uint, QString)));
}

bool NotificationDelegate::shouldPresentNotification(const UserNotification &) const
{
    return true;
}

void NotificationDelegate::didActivateNotification(uint, const QString &) {}
