#include "platform/BusProbe.h"

#include "platform/ProcDescriptors.h"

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
#include <dirent.h>
#include <fcntl.h>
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
    for (const QByteArray &pair : rest.split(',')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq <= 0 || eq == pair.size() - 1)
            return false;
        entry.keys.insert(pair.left(eq), QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return true;
}

// The socket addresses a client connects to for an entry, in the order D-Bus tries them; none for a
// transport this process does not connect to (one that would start a program or a bus, say).
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
};

QList<Endpoint> endpoints(const Entry &entry)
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

// The bus behind a connected socket: authenticate, then Hello, and wait for the bus's answer to it.
bool busAnswers(int fd, const Entry &entry, const QDeadlineTimer &deadline)
{
    if (entry.transport == "nonce-tcp") {
        // The server's secret comes first, read from the file the address names.
        QFile file(QFile::decodeName(entry.keys.value("noncefile")));
        const QByteArray nonce = file.open(QIODevice::ReadOnly) ? file.read(16) : QByteArray();
        if (nonce.size() != 16 || !sendAll(fd, nonce, deadline))
            return false;
    }
    QByteArray buffer;
    if (!authenticate(fd, buffer, deadline))
        return false;
    if (!sendAll(fd, "BEGIN\r\n" + helloMessage(), deadline) || !receiveAtLeast(fd, buffer, 16, deadline))
        return false;
    const qint64 fields = readU32(buffer, 12);
    const qint64 total = ((16 + fields + 7) / 8) * 8 + readU32(buffer, 4);
    if (total > 1 << 20 || !receiveAtLeast(fd, buffer, total, deadline))
        return false;
    return buffer.at(1) == 2; // a method return: Hello answered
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
    for (const QByteArray &text : entriesOf(address)) {
        Entry entry;
        parseEntry(text, entry);
        for (const Endpoint &e : endpoints(entry)) {
            Socket s;
            s.fd = ::socket(e.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (s.fd < 0 ||
                !connectWithin(s.fd, reinterpret_cast<const sockaddr *>(&e.address), e.length, deadline))
                continue;
            // D-Bus keeps to the first entry it reaches, whatever the bus then says: so does this.
            return busAnswers(s.fd, entry, deadline) ? QString::fromUtf8(reachedAt(text, entry, e))
                                                     : QString();
        }
        if (deadline.hasExpired())
            return {};
    }
    return {};
}

bool answers(const QString &address, QDeadlineTimer deadline)
{
    return !answeringEntry(address, deadline).isEmpty();
}

int cutConnections(const QString &entryText)
{
    Entry entry;
    if (!parseEntry(entryText.toUtf8(), entry))
        return 0;
    const QList<Endpoint> targets = endpoints(entry);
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
