#pragma once

// Notification services as a desktop has them: one that records what it is sent, one installed on
// the test's private bus (see TestEnvironment::runOnPrivateBus) that the bus starts when the service
// is asked for, and a further real bus listening where a test says.

#include "common/TestEnvironment.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTest>
#include <QVariantMap>

// A notification service that records what it is sent.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Note {
        QString app, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
    };
    QList<Note> notes;
    QStringList capabilities;

    // Serves the bus under the service's name.
    bool serve(QDBusConnection &bus)
    {
        return bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString &app, uint, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int)
    {
        notes << Note{app, icon, summary, body, actions, hints};
        return uint(notes.size());
    }
    void CloseNotification(uint) {}
};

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

// A further real bus, with the private bus's configuration, listening at a D-Bus address the test
// gives ("unix:path=…"); ended with the object.
class ExtraBus {
public:
    ExtraBus() = default;
    ExtraBus(const ExtraBus &) = delete;
    ExtraBus &operator=(const ExtraBus &) = delete;
    ~ExtraBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(30000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(30000);
        }
    }

    // With another configuration where given (one that lets clients in another way, say).
    bool start(const QString &listen, const QString &config = TestEnvironment::root() + "/bus/session.conf")
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {"--config-file=" + config, "--address=" + listen, "--nofork", "--print-address=1"});
        if (!m_daemon.waitForStarted(30000))
            return false;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(30000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
        return !m_address.isEmpty();
    }
    QString address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};
