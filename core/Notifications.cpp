#include "core/Notifications.h"

#include "core/Module1.h"
#include "core/Pictures.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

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
    QDBusConnection::sessionBus().asyncCall(msg);
}
} // namespace

bool UserNotification::Available()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    if (bus.interface()->isServiceRegistered(service).value())
        return true;
    // An installed service counts once the bus has started it: one whose program cannot come up
    // (a daemon without a display) would swallow every notification without a word.
    return bus.interface()->startService(service).isValid();
}

NotificationCenter::NotificationCenter(QObject *parent) : QObject(parent) {}

void NotificationCenter::deliverNotification(const UserNotification &notification)
{
    if (Module1::d && !Module1::d->shouldPresentNotification(notification))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // The watcher belongs to the application, so delivery completes after this centre is dropped.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call(QStringLiteral("GetCapabilities"))),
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
    QDBusConnection::sessionBus().connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                                          SLOT(didActivateNotification(uint, QString)));
}

bool NotificationDelegate::shouldPresentNotification(const UserNotification &) const
{
    return true;
}

void NotificationDelegate::didActivateNotification(uint, const QString &) {}
