/*
 * Gathers the facts of one mounted volume from VolumeService and statfs, and scans a proc-style
 * tree for open file descriptors under a mount point; of() accepts only the root folder of a
 * mounted volume.
 */
#include "volumeinfo/VolumeInformation.h"

#include "platform/SystemRoots.h"
#include "volumes/Volume.h"

#include <QDir>
#include <QFile>

#include <sys/vfs.h>
#include <unistd.h>

static QString linkTarget(const QString &link)
{
    // readlink writes no terminating zero, so only its returned length is used; a failure or an
    // empty target gives an empty string.
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buf, sizeof buf);
    return n > 0 ? QFile::decodeName(QByteArray(buf, int(n))) : QString();
}

// The volume's one name (its label, else the mount folder's name), as every other text shows it.
QString VolumeInformation::nameOf(const FolderItem &item)
{
    return item.isNil() ? QString() : VolumeService::instance().facts(item.nativePath()).displayName;
}

std::optional<VolumeInformation> VolumeInformation::of(const FolderItem &item)
{
    if (item.isNil() || !item.exists())
        return std::nullopt;
    VolumeService &volumes = VolumeService::instance();
    const VolumeFacts f = volumes.facts(item.nativePath());
    // A subfolder of a volume, or a folder left behind after an unmount, is refused here.
    if (!f.mounted || !f.isMountRoot)
        return std::nullopt;

    VolumeInformation v;
    v.DisplayName = f.displayName;
    v.Name = f.displayName;
    v.Totalbytes = qint64(f.totalBytes);
    v.Freebytes = qint64(f.freeBytes);
    v.Blocksize = qint64(f.blockSize);
    v.Totalblocks = qint64(f.totalBlocks);
    v.Freeblocks = qint64(f.freeBlocks);
    v.FileSystemID = qint64(f.fileSystemId);
    // Zeroed so that Signature stays 0 when statfs fails.
    struct statfs sf {};
    if (::statfs(QFile::encodeName(f.mountPoint).constData(), &sf) == 0)
        v.Signature = qint64(sf.f_type);
    v.LimitedInformation = f.limitedInformation || f.deviceNode.isEmpty();
    v.SoftwareLocked = f.readOnlyVolume;
    v.HardwareLocked = f.readOnlyMedia;
    v.DefaultVolume = f.mountPoint == QLatin1String("/");
    v.FilesOpen = filesOpen(f.mountPoint, SystemRoots::current().proc);
    v.Root = FolderItem(f.mountPoint);
    v.DeviceNode = f.deviceNode;
    v.FileSystemType = f.personality;
    v.Ejectable = f.ejectable;
    // Integer division truncates: 1536 bytes gives 1 KiB.
    v.SizeKB = qint64(f.totalBytes / 1024);
    v.FreeSizeKB = qint64(f.freeBytes / 1024);
    return v;
}

bool VolumeInformation::filesOpen(const QString &mountPoint, const QString &procRoot)
{
    // Read the links only: stat() on another process's files could hang on a stuck mount.
    const QString prefix = mountPoint.endsWith(u'/') ? mountPoint : mountPoint + u'/';
    const auto under = [&](QString target) {
        // The " (deleted)" suffix is ten characters long; a deleted file that is still open counts
        // as open here.
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        // The trailing slash keeps "/mnt/ab" from matching "/mnt/a"; for "/" every absolute target
        // matches.
        return target == mountPoint || target.startsWith(prefix);
    };
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // Only numerically named entries are taken as processes.
        bool numeric = false;
        pid.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString fdDir = procRoot + u'/' + pid + QStringLiteral("/fd");
        // System keeps links whose targets are not files, such as pipes and sockets, in the list.
        const QStringList fds = QDir(fdDir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            if (under(linkTarget(fdDir + u'/' + fd)))
                return true;
        }
    }
    return false;
}
