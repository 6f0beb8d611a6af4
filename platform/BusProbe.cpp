#include "platform/BusProbe.h"

#include <QList>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A server that talks this much without ending its line is no bus.
constexpr qsizetype MaxLine = 4096;

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Waits until fd is ready for events; false when the deadline passed first or the wait failed.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            return false;
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, left < 0 ? -1 : int(qMin<qint64>(left, 60000)));
        if (rc > 0)
            return (p.revents & events) != 0 || (p.revents & (POLLHUP | POLLERR)) == 0;
        if (rc < 0 && errno != EINTR)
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
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

// The server's next line, without its "\r\n"; empty when none came whole before the deadline.
QByteArray readLine(int fd, const QDeadlineTimer &deadline)
{
    QByteArray line;
    while (!line.endsWith("\r\n")) {
        if (line.size() > MaxLine || !waitFor(fd, POLLIN, deadline))
            return {};
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            line.append(buffer, n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return {};
    }
    return line.chopped(2);
}

// The socket address of one "unix:" entry, or false for an entry that names none we can reach.
bool unixAddress(const QByteArray &entry, sockaddr_un *addr, socklen_t *length)
{
    if (!entry.startsWith("unix:"))
        return false;
    QByteArray path;
    bool abstract = false;
    for (const QByteArray &pair : entry.mid(5).split(',')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = pair.left(eq);
        if (eq > 0 && (key == "path" || key == "abstract")) {
            path = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
            abstract = key == "abstract";
        }
    }
    // The abstract name is preceded by a zero byte.
    const qsizetype offset = abstract ? 1 : 0;
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof addr->sun_path))
        return false;
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    std::memcpy(addr->sun_path + offset, path.constData(), size_t(path.size()));
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return true;
}

bool connectTo(int fd, const sockaddr_un &addr, socklen_t length, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), length) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t size = sizeof error;
            return waitFor(fd, POLLOUT, deadline) &&
                   ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
        }
        // A listener whose queue is full: it may yet take us before the deadline.
        if (errno != EAGAIN || deadline.hasExpired())
            return false;
        QThread::msleep(quint32(qBound(qint64(1), deadline.remainingTime(), qint64(50))));
    }
}

// The authentication the bus daemon expects of a local process: its own user, as credentials, in
// hexadecimal of the decimal digits.
bool handshake(const QByteArray &entry, const QDeadlineTimer &deadline)
{
    sockaddr_un addr;
    socklen_t length = 0;
    if (!unixAddress(entry, &addr, &length))
        return false;
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0 || !connectTo(fd.get(), addr, length, deadline))
        return false;
    const QByteArray auth =
        QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(::getuid()).toHex() + "\r\n";
    if (!sendAll(fd.get(), auth, deadline) || !readLine(fd.get(), deadline).startsWith("OK "))
        return false;
    sendAll(fd.get(), "BEGIN\r\n", deadline);
    return true;
}

} // namespace

bool BusProbe::answers(const QByteArray &address, QDeadlineTimer deadline)
{
    for (const QByteArray &entry : address.split(';')) {
        if (deadline.hasExpired())
            return false;
        if (handshake(entry.trimmed(), deadline))
            return true;
    }
    return false;
}
