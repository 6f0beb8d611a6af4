#pragma once

// Installing a notification service on the test's private bus (see TestEnvironment::runOnPrivateBus),
// as a desktop installs its notification daemon: the bus starts its program when the service is asked for.

#include "common/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QString>
#include <QTest>

namespace NotificationService {

inline QString installedFile()
{
    return TestEnvironment::privateBusServices() + "/org.freedesktop.Notifications.service";
}

// Puts a notification service with the given program among those the bus starts on request, or
// takes it away (an empty program); waits until the bus has seen the change.
inline void install(const QDBusConnection &bus, const QString &program)
{
    QFile::remove(installedFile());
    if (!program.isEmpty()) {
        QFile f(installedFile());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" + program.toUtf8() + '\n');
    }
    QTRY_COMPARE_WITH_TIMEOUT(
        bus.interface()->activatableServiceNames().value().contains("org.freedesktop.Notifications"),
        !program.isEmpty(), 30000);
}

} // namespace NotificationService
