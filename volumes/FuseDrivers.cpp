#include "volumes/FuseDrivers.h"

#include <QDir>
#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

bool parseDevNumber(const QString &text, dev_t &out)
{
    bool majorOk = false, minorOk = false;
    const uint maj = text.section(u':', 0, 0).toUInt(&majorOk);
    const uint min = text.section(u':', 1, 1).toUInt(&minorOk);
    out = makedev(maj, min);
    return majorOk && minorOk;
}

// The connection a /dev/fuse descriptor serves, as the mount table numbers it; empty when not told.
QString connectionOf(const QString &fdinfo)
{
    QFile f(fdinfo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("fuse_connection:"))
            continue;
        bool ok = false;
        // The kernel's own device number: 12 bits of major above 20 of minor.
        const quint64 dev = line.mid(16).trimmed().toULongLong(&ok);
        return ok ? QStringLiteral("%1:%2").arg(dev >> 20).arg(dev & 0xfffff) : QString();
    }
    return {};
}

// The names in a folder, as it lists them. Unlike a listing filtered by kind, this looks at no
// descriptor's file.
QStringList namesIn(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names << QFile::decodeName(e->d_name);
    ::closedir(dir);
    return names;
}

} // namespace

FuseDrivers FuseDrivers::of(const QString &devNumber, const QString &procRoot)
{
    FuseDrivers found;
    dev_t device = 0;
    if (!parseDevNumber(devNumber, device))
        return found;
    const dev_t fuseDevice = makedev(10, 229); // /dev/fuse
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid == self || !pid.front().isDigit())
            continue;
        const QString fdDir = procRoot + u'/' + pid + QStringLiteral("/fd/");
        bool holdsDevice = false;
        QStringList fuseFds;
        // A process gone meanwhile, or one of another user, shows no descriptors.
        for (const QString &fd : namesIn(fdDir)) {
            // Only what the system already knows of the file: a file on a FUSE volume whose driver
            // is stuck would otherwise hold the eject until that driver answers.
            struct statx st {};
            if (::statx(AT_FDCWD, QFile::encodeName(fdDir + fd).constData(), AT_STATX_DONT_SYNC, STATX_TYPE,
                        &st) != 0)
                continue;
            const dev_t rdev = makedev(st.stx_rdev_major, st.stx_rdev_minor);
            if (S_ISBLK(st.stx_mode) && rdev == device)
                holdsDevice = true;
            else if (S_ISCHR(st.stx_mode) && rdev == fuseDevice)
                fuseFds << fd;
        }
        if (!holdsDevice)
            continue;
        for (const QString &fd : std::as_const(fuseFds)) {
            const QString connection = connectionOf(procRoot + u'/' + pid + QStringLiteral("/fdinfo/") + fd);
            if (connection.isEmpty())
                ++found.untold;
            else if (!found.connections.contains(connection))
                found.connections << connection;
        }
    }
    return found;
}
