#include "platform/BusProbe.h"

#include <QByteArray>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A socket descriptor closed however the probe ends.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, int(qMax<qint64>(deadline.remainingTime(), 0)));
        if (rc > 0)
            return (p.revents & events) != 0;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

bool sendAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
    }
    return true;
}

// Reads until buffer holds at least size bytes.
bool receiveAtLeast(int fd, QByteArray &buffer, qsizetype size, const QDeadlineTimer &deadline)
{
    char chunk[512];
    while (buffer.size() < size) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            buffer.append(chunk, n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return false;
        if (!waitFor(fd, POLLIN, deadline))
            return false;
    }
    return true;
}

bool receiveLine(int fd, QByteArray &buffer, QByteArray &line, const QDeadlineTimer &deadline)
{
    qsizetype end;
    while ((end = buffer.indexOf("\r\n")) < 0) {
        if (buffer.size() > 4096 || !receiveAtLeast(fd, buffer, buffer.size() + 1, deadline))
            return false;
    }
    line = buffer.left(end);
    buffer.remove(0, end + 2);
    return true;
}

// The bus's Hello call, the first message every client sends: little-endian, serial 1, no body.
QByteArray helloMessage()
{
    QByteArray m("l\x01\x00\x01", 4); // byte order, method call, no flags, protocol version 1
    const auto u32 = [&m](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m.append(b, 4);
    };
    u32(0); // body length
    u32(1); // serial
    u32(0); // length of the header fields, set below
    const qsizetype fieldsStart = m.size();
    const auto field = [&](char code, char type, const QByteArray &value) {
        while (m.size() % 8)
            m.append('\0');
        m.append(code);
        m.append('\x01');
        m.append(type);
        m.append('\0');
        u32(quint32(value.size()));
        m.append(value);
        m.append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    field(6, 's', "org.freedesktop.DBus");
    qToLittleEndian(quint32(m.size() - fieldsStart), m.data() + 12);
    while (m.size() % 8)
        m.append('\0');
    return m;
}

quint32 readU32(const QByteArray &message, int offset)
{
    return message.at(0) == 'B' ? qFromBigEndian<quint32>(message.constData() + offset)
                                : qFromLittleEndian<quint32>(message.constData() + offset);
}

bool connectWithin(int fd, const sockaddr_un &address, socklen_t length, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), length) == 0)
            return true;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t size = sizeof error;
            return waitFor(fd, POLLOUT, deadline) &&
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        // A full backlog: a bus that does not take its connections.
        if ((errno != EAGAIN && errno != EINTR) || deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
}

// One "unix:" entry of an address: authenticate, then Hello, and wait for the bus's answer to it.
bool unixBusAnswers(const QByteArray &entry, const QDeadlineTimer &deadline)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray &pair : entry.mid(5).split(',')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = pair.left(eq);
        if (key == "path" || key == "abstract") {
            path = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
            abstract = key == "abstract";
        }
    }
    const qsizetype offset = abstract ? 1 : 0;
    if (path.isEmpty() || size_t(path.size() + offset) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const socklen_t length =
        socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));

    Socket s;
    s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s.fd < 0 || !connectWithin(s.fd, address, length, deadline))
        return false;
    const QByteArray uid = QByteArray::number(uint(::geteuid())).toHex();
    QByteArray buffer, line;
    if (!sendAll(s.fd, QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", deadline) ||
        !receiveLine(s.fd, buffer, line, deadline) || !line.startsWith("OK "))
        return false;
    if (!sendAll(s.fd, "BEGIN\r\n" + helloMessage(), deadline) || !receiveAtLeast(s.fd, buffer, 16, deadline))
        return false;
    const qint64 fields = readU32(buffer, 12);
    const qint64 total = ((16 + fields + 7) / 8) * 8 + readU32(buffer, 4);
    if (total > 1 << 20 || !receiveAtLeast(s.fd, buffer, total, deadline))
        return false;
    return buffer.at(1) == 2; // a method return: Hello answered
}

} // namespace

namespace BusProbe {

QString systemBusAddress()
{
    const QString set = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return set.isEmpty() ? QStringLiteral("unix:path=/var/run/dbus/system_bus_socket") : set;
}

bool answers(const QString &address, QDeadlineTimer deadline)
{
    for (const QByteArray &entry : address.toUtf8().split(';')) {
        if (entry.startsWith("unix:") && unixBusAnswers(entry, deadline))
            return true;
        if (deadline.hasExpired())
            return false;
    }
    return false;
}

} // namespace BusProbe
