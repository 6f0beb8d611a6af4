#include "platform/JsonStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

JsonStore::JsonStore(QString filePath) : m_path(std::move(filePath)) {}

namespace {
enum class Read { Done, Missing, Unreadable };

// Reads a regular file whole, up to MaxFileSize. Opened without blocking and judged by what was
// opened: a FIFO would hold the open (and the start) until a writer came, a device such as
// /dev/zero never ends, and either may stand in the file's place or behind a link to it.
Read readRegularFile(const QString &path, QByteArray *out)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? Read::Missing : Read::Unreadable;
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > JsonStore::MaxFileSize)
        return Read::Unreadable;
    // The size may change while we read: one byte over the limit is enough to tell.
    QByteArray bytes(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype have = 0;
    for (;;) {
        if (have == bytes.size()) {
            if (bytes.size() > JsonStore::MaxFileSize)
                return Read::Unreadable;
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, JsonStore::MaxFileSize + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Read::Unreadable;
        if (n == 0)
            break;
        have += n;
    }
    bytes.truncate(have);
    *out = std::move(bytes);
    return Read::Done;
}
} // namespace

JsonStore::Load JsonStore::load()
{
    m_data = {};
    m_order.clear();
    QByteArray bytes;
    switch (readRegularFile(m_path, &bytes)) {
    case Read::Missing:
        return Load::Missing;
    case Read::Unreadable:
        return Load::Unreadable;
    case Read::Done:
        break;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return Load::Unreadable;
    m_data = doc.object();
    return Load::Read;
}

QString JsonStore::setAside(const QDateTime &when) const
{
    const QFileInfo info(m_path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.absolutePath() + u'/' + info.completeBaseName() +
                         QStringLiteral(".unreadable-") + when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // A name is taken only when nothing has it, not even a dangling link, and the file is renamed,
    // never copied (QFile::rename() would copy through a link): a second set-aside within the same
    // second gets a number.
    const QByteArray from = QFile::encodeName(m_path);
    for (int n = 1; n <= 100; ++n) {
        const QString target = stem + (n == 1 ? QString() : u'-' + QString::number(n)) + suffix;
        const QByteArray to = QFile::encodeName(target);
        int rc = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system that cannot rename without replacing: a hard link refuses a taken name too.
            rc = ::link(from.constData(), to.constData());
            if (rc == 0 && ::unlink(from.constData()) != 0) {
                const int err = errno;
                ::unlink(to.constData());
                errno = err;
                rc = -1;
            }
        }
        if (rc == 0)
            return target;
        if (errno != EEXIST)
            break;
    }
    return {};
}

std::optional<bool> JsonStore::boolValue(const QString &key) const
{
    const QJsonValue v = m_data.value(key);
    if (!v.isBool())
        return std::nullopt;
    return v.toBool();
}

std::optional<QString> JsonStore::stringValue(const QString &key) const
{
    const QJsonValue v = m_data.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

void JsonStore::setValue(const QString &key, const QJsonValue &value)
{
    m_data.insert(key, value);
    m_order.removeAll(key);
    m_order.append(key);
}

// Keys set by setValue() are written in the order they were set, the rest after them.
static QByteArray serialize(const QJsonObject &data, const QStringList &order)
{
    QStringList keys = order;
    for (const QString &k : data.keys())
        if (!keys.contains(k))
            keys.append(k);
    QByteArray out = "{\n";
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // One-element arrays let QJsonDocument do the escaping of key and value.
        QByteArray k = QJsonDocument(QJsonArray{keys[i]}).toJson(QJsonDocument::Compact);
        QByteArray v = QJsonDocument(QJsonArray{data.value(keys[i])}).toJson(QJsonDocument::Compact);
        out += "    " + k.mid(1, k.size() - 2) + ": " + v.mid(1, v.size() - 2);
        out += i + 1 < keys.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

bool JsonStore::sync()
{
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = serialize(m_data, m_order);
    // QSaveFile buffers, and commit() puts whatever reached the disk in place of the old file: a full
    // disk shows only when the buffer is flushed or the data synced, and then the old file stays.
    const bool written = file.write(bytes) == bytes.size() && file.flush() &&
                         file.error() == QFileDevice::NoError && ::fsync(file.handle()) == 0;
    if (!written) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString JsonStore::configDir()
{
    const QString over = qEnvironmentVariable("PURVANEX_CONFIG_DIR");
    if (!over.isEmpty())
        return over;
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/purvanex");
}
