#include "volumes/FuseDrivers.h"

#include "platform/ProcDescriptors.h"
#include "volumes/MountTable.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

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

} // namespace

FuseDrivers FuseDrivers::of(const QString &devNumber, const QString &procRoot)
{
    FuseDrivers found;
    dev_t device = 0;
    if (!MountTable::parseDevNumber(devNumber, &device))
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
        for (const int number : ProcDescriptors::listed(AT_FDCWD, QFile::encodeName(fdDir).constData())) {
            const QString fd = QString::number(number);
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
