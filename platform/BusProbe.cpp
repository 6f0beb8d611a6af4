#include "platform/BusProbe.h"

#include "platform/ProcDescriptors.h"
#include "platform/Within.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A call of the bus itself (org.freedesktop.DBus), little-endian, without arguments: Hello, the first
// message every client sends, and the calls after it.
QByteArray busCall(quint32 serial, const QByteArray &member)
{
    QByteArray m("l\x01\x00\x01", 4); // byte order, method call, no flags, protocol version 1
    const auto u32 = [&m](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        m.append(b, 4);
    };
    u32(0); // body length
    u32(serial);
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
    field(3, 's', member);
    field(6, 's', "org.freedesktop.DBus");
    qToLittleEndian(quint32(m.size() - fieldsStart), m.data() + 12);
    while (m.size() % 8)
        m.append('\0');
    return m;
}

quint32 readU32(const QByteArray &message, qsizetype offset)
{
    return message.at(0) == 'B' ? qFromBigEndian<quint32>(message.constData() + offset)
                                : qFromLittleEndian<quint32>(message.constData() + offset);
}

// The serial of the call a whole message answers (its REPLY_SERIAL header field); 0 when it answers
// none, or its header fields do not read as the bus writes them.
quint32 replySerial(const QByteArray &message)
{
    const qsizetype end = 16 + qsizetype(readU32(message, 12));
    const auto align = [](qsizetype at, qsizetype to) { return (at + to - 1) / to * to; };
    for (qsizetype at = 16; at < end;) {
        at = align(at, 8);
        // Every field: its code, then a signature of one type.
        if (at + 4 > end || message.at(at + 1) != 1 || message.at(at + 3) != 0)
            return 0;
        const char code = message.at(at);
        const char type = message.at(at + 2);
        at += 4;
        if (type == 'u' || type == 's' || type == 'o') {
            at = align(at, 4);
            if (at + 4 > end)
                return 0;
            const quint32 value = readU32(message, at);
            if (type == 'u' && code == 5)
                return value;
            at += type == 'u' ? 4 : 4 + qsizetype(value) + 1;
        } else if (type == 'g') {
            if (at >= end)
                return 0;
            at += 1 + uchar(message.at(at)) + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

bool connectWithin(int fd, const sockaddr *address, socklen_t length, const QDeadlineTimer &deadline)
{
    for (;;) {
        if (::connect(fd, address, length) == 0)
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

// One entry of a D-Bus address: its transport and its keys, values unescaped.
struct Entry {
    QByteArray transport;
    QHash<QByteArray, QByteArray> keys;
};

// False for text that is no D-Bus address entry ("transport:key=value,…").
bool parseEntry(const QByteArray &text, Entry &entry)
{
    const qsizetype colon = text.indexOf(':');
    if (colon <= 0)
        return false;
    entry.transport = text.left(colon);
    const QByteArray rest = text.mid(colon + 1);
    if (rest.isEmpty())
        return true;
    QList<QByteArray> pairs = rest.split(',');
    // One comma after the last pair is let pass, as libdbus lets it.
    if (pairs.size() > 1 && pairs.constLast().isEmpty())
        pairs.removeLast();
    for (const QByteArray &pair : std::as_const(pairs)) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0 || eq == pair.size() - 1)
            return false;
        entry.keys.insert(pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return true;
}

// A socket address of a bus.
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

// A host name's addresses, looked up so that the caller waits no longer than the deadline: a resolver
// that does not answer has no limit of ours. Empty when the name has no address, or none came in time.
QList<Endpoint> lookUp(const QByteArray &host, const QByteArray &port, const addrinfo &hints,
                       const QDeadlineTimer &deadline)
{
    return Within::run<QList<Endpoint>>(
               deadline,
               [host, port, hints] {
                   QList<Endpoint> found;
                   addrinfo *list = nullptr;
                   if (::getaddrinfo(host.constData(), port.constData(), &hints, &list) != 0)
                       return found;
                   for (const addrinfo *a = list; a; a = a->ai_next) {
                       Endpoint e;
                       if (a->ai_addrlen > sizeof e.address)
                           continue;
                       std::memcpy(&e.address, a->ai_addr, a->ai_addrlen);
                       e.length = a->ai_addrlen;
                       found << e;
                   }
                   ::freeaddrinfo(list);
                   return found;
               })
        .value_or(QList<Endpoint>());
}

// The socket addresses a client connects to for an entry, in the order D-Bus tries them; none for a
// transport this process does not connect to (one that would start a program or a bus, say). A host
// name has the addresses its lookup gave before lookupDeadline.
QList<Endpoint> endpoints(const Entry &entry, const QDeadlineTimer &lookupDeadline)
{
    QList<Endpoint> found;
    if (entry.transport == "unix") {
        const bool abstract = entry.keys.contains("abstract");
        const QByteArray path = entry.keys.value(abstract ? "abstract" : "path");
        Endpoint e;
        auto *un = reinterpret_cast<sockaddr_un *>(&e.address);
        const qsizetype offset = abstract ? 1 : 0;
        if (path.isEmpty() || size_t(path.size() + offset) >= sizeof un->sun_path)
            return found;
        un->sun_family = AF_UNIX;
        std::memcpy(un->sun_path + offset, path.constData(), size_t(path.size()));
        e.length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
        found << e;
    } else if (entry.transport == "tcp" || entry.transport == "nonce-tcp") {
        const QByteArray host = entry.keys.value("host", "localhost");
        const QByteArray port = entry.keys.value("port");
        const QByteArray family = entry.keys.value("family");
        if (port.isEmpty())
            return found;
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_family = family == "ipv4" ? AF_INET : family == "ipv6" ? AF_INET6 : AF_UNSPEC;
        hints.ai_flags = AI_ADDRCONFIG;
        found = lookUp(host, port, hints, lookupDeadline);
    }
    return found;
}

// The answer to the DBUS_COOKIE_SHA1 challenge (hex, as the server sent it): the secret comes from
// the keyring in the user's home as the password database names it, where D-Bus keeps it.
QByteArray cookieAnswer(const QByteArray &challengeHex)
{
    const QList<QByteArray> parts = QByteArray::fromHex(challengeHex).split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[0].contains('/') || parts[0].startsWith('.'))
        return {};
    const passwd *user = ::getpwuid(::geteuid());
    if (!user || !user->pw_dir)
        return {};
    QFile keyring(QFile::decodeName(user->pw_dir) + QStringLiteral("/.dbus-keyrings/") +
                  QString::fromLatin1(parts[0]));
    if (!keyring.open(QIODevice::ReadOnly))
        return {};
    QByteArray cookie;
    for (const QByteArray &line : keyring.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() == 3 && fields[0] == parts[1])
            cookie = fields[2];
    }
    if (cookie.isEmpty())
        return {};
    const QByteArray own = QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                           QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const QByteArray digest =
        QCryptographicHash::hash(parts[2] + ':' + own + ':' + cookie, QCryptographicHash::Sha1).toHex();
    return (own + ' ' + digest).toHex();
}

// Authenticates as a D-Bus client does: the mechanisms in libdbus's order, each until the server
// rejects it.
bool authenticate(int fd, QByteArray &buffer, const QDeadlineTimer &deadline)
{
    if (!sendAll(fd, QByteArray(1, '\0'), deadline))
        return false;
    const passwd *user = ::getpwuid(::geteuid());
    const QList<QByteArray> attempts{"AUTH EXTERNAL " + QByteArray::number(uint(::geteuid())).toHex(),
                                     "AUTH DBUS_COOKIE_SHA1 " + QByteArray(user ? user->pw_name : "").toHex(),
                                     "AUTH ANONYMOUS " + QByteArray("purvanex").toHex()};
    QByteArray line;
    for (const QByteArray &attempt : attempts) {
        if (!sendAll(fd, attempt + "\r\n", deadline))
            return false;
        for (;;) {
            if (!receiveLine(fd, buffer, line, deadline))
                return false;
            if (line.startsWith("OK "))
                return true;
            if (line.startsWith("REJECTED"))
                break;
            const QByteArray answer = line.startsWith("DATA ") && attempt.contains("COOKIE")
                                          ? cookieAnswer(line.mid(5))
                                          : QByteArray();
            if (answer.isEmpty()) {
                // A challenge this process cannot meet: withdrawn, and the server names what else it takes.
                if (!sendAll(fd, "CANCEL\r\n", deadline))
                    return false;
                continue;
            }
            if (!sendAll(fd, "DATA " + answer + "\r\n", deadline))
                return false;
        }
    }
    return false;
}

// The server's secret, which a nonce-tcp client sends first, read from the file the address names.
// False when it cannot be read or sent: D-Bus then has not reached the entry, and goes on to the next.
bool sendNonce(int fd, const Entry &entry, const QDeadlineTimer &deadline)
{
    QFile file(QFile::decodeName(entry.keys.value("noncefile")));
    const QByteArray nonce = file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
    return nonce.size() == 16 && sendAll(fd, nonce, deadline);
}

// The bus behind a connected socket lets this process in (authentication and Hello) and answers a
// call after Hello. A bus that answers Hello and nothing after it (a daemon that has stalled) would
// hold each blocking call the toolkit makes on it for the call's whole time-out.
bool busAnswers(int fd, const QDeadlineTimer &deadline)
{
    QByteArray buffer;
    if (!authenticate(fd, buffer, deadline))
        return false;
    constexpr quint32 hello = 1, getId = 2;
    if (!sendAll(fd, "BEGIN\r\n" + busCall(hello, "Hello") + busCall(getId, "GetId"), deadline))
        return false;
    bool registered = false;
    // The answers, between which the bus may send signals (the name it gave, say).
    for (;;) {
        if (!receiveAtLeast(fd, buffer, 16, deadline))
            return false;
        const qint64 fields = readU32(buffer, 12);
        const qint64 total = ((16 + fields + 7) / 8) * 8 + readU32(buffer, 4);
        if (total > 1 << 20 || !receiveAtLeast(fd, buffer, total, deadline))
            return false;
        const QByteArray message = buffer.left(total);
        buffer.remove(0, total);
        const bool returned = message.at(1) == 2; // a method return, not an error
        const quint32 answered = replySerial(message);
        if (answered == hello) {
            registered = returned;
            if (!registered)
                return false;
        } else if (answered == getId) {
            return registered && returned;
        }
    }
}

// The entries of an address, in their order; none when the address does not parse.
QList<QByteArray> entriesOf(const QString &address)
{
    QList<QByteArray> entries;
    for (const QByteArray &text : address.toUtf8().split(';')) {
        Entry entry;
        if (text.isEmpty())
            continue;
        if (!parseEntry(text, entry))
            return {};
        entries << text;
    }
    return entries;
}

bool sameAddress(const sockaddr_storage &a, socklen_t aLength, const Endpoint &b)
{
    if (a.ss_family != b.address.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto &x = reinterpret_cast<const sockaddr_in &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in &>(b.address);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto &x = reinterpret_cast<const sockaddr_in6 &>(a);
        const auto &y = reinterpret_cast<const sockaddr_in6 &>(b.address);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    // A path's terminating zero may or may not be counted.
    const auto trimmed = [](const sockaddr_storage &s, socklen_t length) {
        const char *bytes = reinterpret_cast<const char *>(&s);
        while (length > offsetof(sockaddr_un, sun_path) + 1 && bytes[length - 1] == '\0' &&
               bytes[offsetof(sockaddr_un, sun_path)] != '\0')
            --length;
        return QByteArray(bytes, int(length));
    };
    return trimmed(a, aLength) == trimmed(b.address, b.length);
}

// The sockets of this process still connecting to the endpoints, by inode: a TCP connect whose
// request the host never answers (a queue of clients it does not take) has no peer to be found by,
// only its entry in the kernel's connection table.
QList<ino_t> connectingTo(const QList<Endpoint> &targets)
{
    QList<ino_t> found;
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the heading
        for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl, local address, remote address, state (SYN_SENT is 02), …, inode tenth
            if (fields.size() < 10 || fields[3] != "02")
                continue;
            const QList<QByteArray> remote = fields[2].split(':');
            if (remote.size() != 2)
                continue;
            // The address as the kernel holds it, printed word by word in this machine's order.
            sockaddr_storage peer{};
            socklen_t length = 0;
            bool ok = true;
            const auto word = [&](int i) { return quint32(remote[0].mid(i * 8, 8).toUInt(&ok, 16)); };
            const quint16 port = quint16(remote[1].toUInt(&ok, 16));
            if (remote[0].size() == 8) {
                auto &in = reinterpret_cast<sockaddr_in &>(peer);
                in.sin_family = AF_INET;
                in.sin_port = htons(port);
                in.sin_addr.s_addr = word(0);
                length = sizeof in;
            } else if (remote[0].size() == 32) {
                auto &in6 = reinterpret_cast<sockaddr_in6 &>(peer);
                in6.sin6_family = AF_INET6;
                in6.sin6_port = htons(port);
                for (int i = 0; i < 4 && ok; ++i) {
                    const quint32 w = word(i);
                    std::memcpy(in6.sin6_addr.s6_addr + 4 * i, &w, 4);
                }
                length = sizeof in6;
            } else {
                continue;
            }
            const ino_t inode = ino_t(fields[9].toULongLong());
            if (ok && inode != 0 && std::any_of(targets.begin(), targets.end(), [&](const Endpoint &e) {
                    return sameAddress(peer, length, e);
                }))
                found << inode;
        }
    }
    return found;
}

// The entry as it reaches the endpoint that answered: a host name becomes that very address, so a
// client given the entry neither looks the name up again (a lookup has no limit of its own) nor
// reaches another of its addresses.
QByteArray reachedAt(const QByteArray &text, const Entry &entry, const Endpoint &reached)
{
    if (entry.transport != "tcp" && entry.transport != "nonce-tcp")
        return text;
    char numeric[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<const sockaddr *>(&reached.address), reached.length, numeric,
                      sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0)
        return text;
    if (entry.keys.value("host") == numeric)
        return text;
    const QByteArray host = "host=" + QByteArray(numeric).toPercentEncoding("/.*", "~");
    const qsizetype colon = text.indexOf(':');
    QList<QByteArray> pairs;
    for (const QByteArray &pair : text.mid(colon + 1).split(','))
        if (!pair.isEmpty() && !pair.startsWith("host="))
            pairs << pair;
    pairs.prepend(host);
    return text.left(colon + 1) + pairs.join(',');
}

// How long a host name's lookup may take: when later entries follow, half the time left, so that
// they still get their turn when no answer comes.
QDeadlineTimer lookupDeadline(const QDeadlineTimer &deadline, bool laterEntries)
{
    if (!laterEntries || deadline.isForever())
        return deadline;
    return QDeadlineTimer(qMax<qint64>(deadline.remainingTime(), 0) / 2);
}

} // namespace

namespace BusProbe {

QString systemBusAddress()
{
    const QString set = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    return set.isEmpty() ? QStringLiteral("unix:path=/var/run/dbus/system_bus_socket") : set;
}

QString sessionBusAddress()
{
    const QString set = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!set.isEmpty())
        return set;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const QByteArray path = runtime + "/bus";
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::getuid())
        return {};
    // Escaped as an address value: every byte but the few that may stand as they are.
    return QStringLiteral("unix:path=") + QString::fromLatin1(path.toPercentEncoding("/.*", "~"));
}

QString answeringEntry(const QString &address, QDeadlineTimer deadline)
{
    const QList<QByteArray> entries = entriesOf(address);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray &text = entries.at(i);
        Entry entry;
        parseEntry(text, entry);
        for (const Endpoint &e : endpoints(entry, lookupDeadline(deadline, i + 1 < entries.size()))) {
            Socket s;
            s.fd = ::socket(e.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s.fd < 0 ||
                !connectWithin(s.fd, reinterpret_cast<const sockaddr *>(&e.address), e.length, deadline))
                continue;
            if (entry.transport == "nonce-tcp" && !sendNonce(s.fd, entry, deadline))
                break;
            // D-Bus keeps to the first entry it reaches, whatever the bus then says: so does this.
            return busAnswers(s.fd, deadline) ? QString::fromUtf8(reachedAt(text, entry, e)) : QString();
        }
        if (deadline.hasExpired())
            return {};
    }
    return {};
}

int cutConnections(const QString &entryText)
{
    Entry entry;
    if (!parseEntry(entryText.toUtf8(), entry))
        return 0;
    const QList<Endpoint> targets = endpoints(entry, QDeadlineTimer(BusAnswerLimit));
    const QList<ino_t> connecting = connectingTo(targets);
    int cut = 0;
    for (const int fd : ProcDescriptors::ofThisProcess()) {
        // Asked of sockets only, for the same reason.
        int type = 0;
        socklen_t size = sizeof type;
        struct stat st {};
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || ::fstat(fd, &st) != 0)
            continue;
        // A connect not yet answered ends too: the kernel gives it up at once.
        if (connecting.contains(st.st_ino)) {
            if (::shutdown(fd, SHUT_RDWR) == 0)
                ++cut;
            continue;
        }
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) != 0)
            continue;
        for (const Endpoint &e : targets) {
            if (sameAddress(peer, length, e) && ::shutdown(fd, SHUT_RDWR) == 0) {
                ++cut;
                break;
            }
        }
    }
    return cut;
}

} // namespace BusProbe
