/*
 * Asks UDisks2 on the system bus, with blocking calls, to unmount one mount of a device. It first
 * checks the bus and that the UDisks2 name has an owner. It then has the Manager's ResolveDevice
 * turn the device node into object paths, and reads each object's Filesystem MountPoints. It calls
 * Unmount only on an object whose single mount point is the given one. The first Unmount decides
 * the result: a reply gives Unmounted, a DeviceBusy error gives Busy, and anything else gives
 * NotDone, as does every earlier failure.
 */
#include "workers/Unmountlet.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>

namespace {

const QString Service = QStringLiteral("org.freedesktop.UDisks2");

QDBusMessage ask(const QDBusMessage &message)
{
    // QDBus::Block waits for the reply without running the event loop.
    return QDBusConnection::systemBus().call(message, QDBus::Block);
}

} // namespace

namespace Unmountlet {

Result unmount(const QString &deviceNode, const QString &mountPoint, bool force)
{
    if (!QDBusConnection::systemBus().isConnected())
        return NotDone;
    QDBusMessage owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << Service;
    const QDBusMessage running = ask(owner);
    if (running.type() != QDBusMessage::ReplyMessage || !running.arguments().value(0).toBool())
        return NotDone;

    QDBusMessage resolve = QDBusMessage::createMethodCall(
        Service, QStringLiteral("/org/freedesktop/UDisks2/Manager"),
        QStringLiteral("org.freedesktop.UDisks2.Manager"), QStringLiteral("ResolveDevice"));
    // The second, empty map is ResolveDevice's options.
    resolve << QVariantMap{{QStringLiteral("path"), deviceNode}} << QVariantMap{};
    const QDBusMessage resolved = ask(resolve);
    if (resolved.type() != QDBusMessage::ReplyMessage || resolved.arguments().isEmpty())
        return NotDone;
    QList<QDBusObjectPath> objects;
    // The reply's first argument is an array of object paths.
    resolved.arguments().constFirst().value<QDBusArgument>() >> objects;

    for (const QDBusObjectPath &object : objects) {
        // UDisks only unmounts what it sees mounted (never a FUSE mount of the device), and it
        // chooses which of the device's mounts goes: it is asked only for a mount that is its only
        // one, so that the order of the eject stays the caller's.
        QDBusMessage get = QDBusMessage::createMethodCall(
            Service, object.path(), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.UDisks2.Filesystem") << QStringLiteral("MountPoints");
        const QDBusMessage reply = ask(get);
        // An object without the Filesystem interface answers with an error and is skipped.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            continue;
        const QDBusArgument arg =
            reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>();
        QList<QByteArray> mountPoints;
        arg >> mountPoints;
        if (mountPoints.size() != 1 ||
            QFile::decodeName(mountPoints.first().left(mountPoints.first().indexOf('\0'))) != mountPoint)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(
            Service, object.path(), QStringLiteral("org.freedesktop.UDisks2.Filesystem"),
            QStringLiteral("Unmount"));
        call << QVariantMap{{QStringLiteral("force"), force}};
        const QDBusMessage done = ask(call);
        if (done.type() == QDBusMessage::ReplyMessage)
            return Unmounted;
        // UDisks2 error names end in their kind, so the suffix alone identifies a busy device.
        if (done.errorName().endsWith(QLatin1String(".DeviceBusy")))
            return Busy;
        // The loop ends at the first Unmount, whatever its outcome.
        return NotDone;
    }
    return NotDone;
}

} // namespace Unmountlet
