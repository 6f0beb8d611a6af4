#pragma once

// A name server that never answers, as a machine whose network has gone meets it, made the resolver
// of a process started in a mount namespace of its own (root only).

#include "common/TestEnvironment.h"

#include <QFile>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

// Reads every question and answers none, on a loopback address of its own (it counts the questions
// while an event loop runs). A process started through namespaceCommand() looks names up in a hosts
// file of its own, then asks this server, each question waited for a minute. Mounts outside the
// namespace reach it (as slaves): one that goes outside goes inside too, and none of its own mounts
// goes out. It holds no card but the ones it is given: another test's card held there would not be
// free after its eject.
class SilentResolver {
public:
    SilentResolver()
    {
        QObject::connect(&m_socket, &QUdpSocket::readyRead, &m_socket, [this] {
            while (m_socket.hasPendingDatagrams()) {
                m_socket.receiveDatagram();
                ++m_questions;
            }
        });
        // Port 53 of an address no one else here uses.
        for (int i = 0; i < 50 && m_socket.state() != QAbstractSocket::BoundState; ++i) {
            const quint32 host = (127u << 24) | (53u << 16) | QRandomGenerator::global()->bounded(1u, 65535u);
            m_socket.bind(QHostAddress(host), 53);
        }
        if (!m_dir.isValid() || m_socket.state() != QAbstractSocket::BoundState)
            return;
        const auto write = [this](const QString &name, const QByteArray &text) {
            QFile f(m_dir.filePath(name));
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        m_ready = write("resolv.conf", "nameserver " + m_socket.localAddress().toString().toLatin1() +
                                           "\noptions timeout:30 attempts:2\n") &&
                  write("hosts", "127.0.0.1 localhost\n::1 localhost\n") &&
                  write("nsswitch.conf", "hosts: files dns\n");
    }

    // False, with the case skipped (under CI failed), when this process may not give another a mount
    // namespace of its own.
    static bool usable()
    {
        QString why;
        QFile table(QStringLiteral("/proc/self/mountinfo"));
        bool rootMounted = false;
        if (table.open(QIODevice::ReadOnly))
            for (const QByteArray &line : table.readAll().split('\n'))
                rootMounted = rootMounted || line.split(' ').value(4) == "/";
        if (::geteuid() != 0)
            why = QStringLiteral("a mount namespace of its own needs root");
        else if (!rootMounted)
            why = QStringLiteral("/ is no mount point here (a chroot): the namespace could not keep its own "
                                 "mounts from the system");
        for (const char *file : {"/etc/resolv.conf", "/etc/hosts", "/etc/nsswitch.conf"})
            if (why.isEmpty() && !QFile::exists(file))
                why = QStringLiteral("%1 is missing: the namespace mounts its own over it").arg(file);
        if (why.isEmpty() && QProcess::execute(PX_OWNMOUNTS_PATH, {"--", "true"}) != 0)
            why = QStringLiteral("a mount namespace of its own cannot be made here");
        if (why.isEmpty())
            return true;
        TestEnvironment::cannotRun(why, __FILE__, __LINE__);
        return false;
    }

    bool ready() const { return m_ready; }
    int questions() const { return m_questions; }

    // The command that runs a program in the namespace, which keeps the mounts at the folders and the
    // cards below them as the system has them: the program and its arguments go after it.
    QStringList namespaceCommand(const QStringList &kept = {}) const
    {
        QStringList command{PX_OWNMOUNTS_PATH};
        for (const QString &folder : kept)
            command << "--keep" << folder;
        return command << "--"
                       << "sh"
                       << "-c"
                       << "mount --bind \"$1/resolv.conf\" /etc/resolv.conf && "
                          "mount --bind \"$1/hosts\" /etc/hosts && mount --bind \"$1/nsswitch.conf\" "
                          "/etc/nsswitch.conf && shift && exec \"$@\""
                       << "sh" << m_dir.path();
    }

private:
    QTemporaryDir m_dir;
    QUdpSocket m_socket;
    int m_questions = 0;
    bool m_ready = false;
};
