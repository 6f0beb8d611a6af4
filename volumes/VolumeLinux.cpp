// Linux implementation of VolumeService: the mount table, sysfs, the udev database, libblkid, statvfs,
// UDisks2 over the system bus (through a helper process) and umount2/fusermount.
#include "volumes/Volume.h"

#include "platform/Bundle.h"
#include "platform/BusProbe.h"
#include "platform/HelperProcess.h"
#include "platform/MountTable.h"
#include "platform/SystemRoots.h"
#include "volumes/CardMounts.h"
#include "volumes/DeviceNode.h"
#include "volumes/FatGeometry.h"
#include "volumes/MountOf.h"
#include "workers/Unmountlet.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <blkid.h>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x4000U // Linux 6.8: the mount's unique ID in stx_mnt_id
#endif

namespace {

// The path as the mount table spells it: symbolic links resolved where the path exists.
QString canonical(const QString &path)
{
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canon = QFileInfo(abs).canonicalFilePath();
    return canon.isEmpty() ? abs : canon;
}

bool isUnder(const QString &path, const QString &mountPoint)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(u'/');
    return path == mountPoint || path.startsWith(mountPoint + u'/');
}

// The path as the mount table spells it, asking no file system where the table already lists it as a
// mount point (a volume's own path is asked for most; its driver may be stuck).
QString tablePath(const QList<MountEntry> &table, const QString &path)
{
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (const MountEntry &e : table)
        if (e.mountPoint == abs)
            return abs;
    return canonical(abs);
}

// udev writes the bytes it deems unsafe in a value as \xNN.
QString decodeUdevText(const QString &encoded)
{
    const QByteArray in = encoded.toUtf8();
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        bool ok = false;
        const int byte =
            in.size() - i >= 4 && in[i] == '\\' && in[i + 1] == 'x' ? in.mid(i + 2, 2).toInt(&ok, 16) : 0;
        if (ok) {
            out += char(byte);
            i += 3;
        } else {
            out += in[i];
        }
    }
    return QString::fromUtf8(out);
}

QHash<QString, QString> readUdevData(const QString &udevRoot, const QString &devNumber)
{
    QHash<QString, QString> props;
    if (devNumber.isEmpty())
        return props;
    QFile f(udevRoot + QStringLiteral("/data/b") + devNumber);
    if (!f.open(QIODevice::ReadOnly))
        return props;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("E:"))
            continue;
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        props.insert(QString::fromUtf8(line.mid(2, eq - 2)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return props;
}

struct Probe {
    QString type, version, label, uuid;
};

// libblkid's low-level probe of the superblock, as `blkid -p` does it.
Probe probeWithBlkid(const QString &deviceNode)
{
    Probe p;
    blkid_probe pr = blkid_new_probe_from_filename(QFile::encodeName(deviceNode).constData());
    if (!pr)
        return p;
    blkid_probe_enable_superblocks(pr, 1);
    blkid_probe_set_superblocks_flags(pr, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION | BLKID_SUBLKS_LABEL |
                                              BLKID_SUBLKS_UUID);
    if (blkid_do_safeprobe(pr) == 0) {
        const char *value = nullptr;
        if (blkid_probe_lookup_value(pr, "TYPE", &value, nullptr) == 0)
            p.type = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "VERSION", &value, nullptr) == 0)
            p.version = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "LABEL", &value, nullptr) == 0)
            p.label = QString::fromUtf8(value);
        if (blkid_probe_lookup_value(pr, "UUID", &value, nullptr) == 0)
            p.uuid = QString::fromUtf8(value);
    }
    blkid_free_probe(pr);
    return p;
}

QPixmap ownVolumePicture()
{
    // A plain drawn drive, used where the icon theme has no removable-media icon.
    QPixmap pm(128, 128);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(14, 34, 100, 64), 10, 10);
    p.fillPath(body, QColor(0x9a, 0xa3, 0xad));
    p.setPen(QPen(QColor(0x4a, 0x50, 0x57), 3));
    p.drawPath(body);
    p.fillRect(QRectF(24, 76, 80, 10), QColor(0x4a, 0x50, 0x57));
    p.setBrush(QColor(0x3c, 0xc8, 0x50));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(98, 50), 5, 5);
    return pm;
}

class UDisks;

class LinuxVolumeService final : public VolumeService {
public:
    VolumeFacts facts(const QString &path) override;
    VolumeFacts tableFacts(const QString &path) override;
    QString mountRoot(const QString &path) override;
    VolumeIdentity identity(const QString &path) override;
    QString mountPointOfDevice(const QString &deviceNode) override;
    QString bootVolumeName() override;
    bool isWholeDeviceMount(const MountEntry &entry) override;
    int unmount(const QString &path, bool force) override;
    QIcon icon(const QString &path) override;

private:
    struct Device {
        QString name;      // "sdb1"
        QString number;    // "8:17"
        QString sysDir;    // <sys>/class/block/sdb1, empty when sysfs has no such device
        QString wholeName; // "sdb"
        MountTie tie;      // what ties the mount to it
    };
    static std::optional<MountEntry> entryFor(const QList<MountEntry> &table, const QString &path);
    VolumeFacts factsOf(const QString &path, bool askTheFileSystem);
    static Device deviceOf(const MountEntry &e, const SystemRoots::Roots &r, CardMounts &cards);
    std::optional<Probe> probeOwnDevice(const Device &dev, const SystemRoots::Roots &r) const;
    QStringList wholeDisksOf(const QString &name, const SystemRoots::Roots &r, int depth = 0) const;
    int unmountOne(const MountEntry &mount, const QString &deviceNode, bool force, UDisks &udisks);
};

std::optional<MountEntry> LinuxVolumeService::entryFor(const QList<MountEntry> &table, const QString &path)
{
    // The deepest mount point that holds the path; of several mounts there, the last one is on top.
    std::optional<MountEntry> best;
    for (const MountEntry &e : table) {
        if (!isUnder(path, e.mountPoint))
            continue;
        if (!best || e.mountPoint.size() >= best->mountPoint.size())
            best = e;
    }
    return best;
}

LinuxVolumeService::Device LinuxVolumeService::deviceOf(const MountEntry &e, const SystemRoots::Roots &r,
                                                        CardMounts &cards)
{
    Device d;
    d.tie = cards.tieOf(e);
    if (!d.tie.device)
        return d;
    d.number = MountTable::devNumberText(d.tie.device);
    const QString classBlock = r.sys + QStringLiteral("/class/block/");
    const QString target = QFileInfo(r.sys + QStringLiteral("/dev/block/") + d.number).canonicalFilePath();
    if (target.isEmpty())
        return d;
    d.name = QFileInfo(target).fileName();
    if (QFileInfo::exists(classBlock + d.name)) {
        d.sysDir = classBlock + d.name;
        const QString number = SystemRoots::firstLine(d.sysDir + QStringLiteral("/dev"));
        if (!number.isEmpty())
            d.number = number;
    }
    d.wholeName = d.name;
    if (!d.sysDir.isEmpty() && QFileInfo::exists(d.sysDir + QStringLiteral("/partition"))) {
        const QString real = QFileInfo(d.sysDir).canonicalFilePath();
        if (!real.isEmpty())
            d.wholeName = QFileInfo(QFileInfo(real).path()).fileName();
    }
    return d;
}

bool LinuxVolumeService::isWholeDeviceMount(const MountEntry &entry)
{
    CardMounts cards(SystemRoots::current());
    return entry.root == QLatin1String("/") && cards.tieOf(entry).isTied();
}

// The disks under a device: itself, or for device-mapper and md devices the disks of their members.
QStringList LinuxVolumeService::wholeDisksOf(const QString &name, const SystemRoots::Roots &r,
                                             int depth) const
{
    const QString dir = r.sys + QStringLiteral("/class/block/") + name;
    QString whole = name;
    if (QFileInfo::exists(dir + QStringLiteral("/partition"))) {
        const QString real = QFileInfo(dir).canonicalFilePath();
        if (!real.isEmpty())
            whole = QFileInfo(QFileInfo(real).path()).fileName();
    }
    QStringList disks{whole};
    if (depth > 8)
        return disks;
    const QStringList slaves =
        QDir(dir + QStringLiteral("/slaves")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QString &s : slaves)
        disks += wholeDisksOf(s, r, depth + 1);
    return disks;
}

QString LinuxVolumeService::mountRoot(const QString &path)
{
    const auto e = entryFor(MountTable::read(SystemRoots::current().proc), canonical(path));
    return e ? e->mountPoint : QString();
}

// The superblock of the very device a mount uses, and only when sysfs is this machine's own.
std::optional<Probe> LinuxVolumeService::probeOwnDevice(const Device &dev, const SystemRoots::Roots &r) const
{
    if (dev.name.isEmpty() || QFileInfo(r.sys).canonicalFilePath() != QLatin1String("/sys"))
        return std::nullopt;
    const QString node = QStringLiteral("/dev/") + dev.name;
    const std::optional<dev_t> device = DeviceNode::blockDevice(node);
    if (!device || MountTable::devNumberText(*device) != dev.number)
        return std::nullopt;
    return probeWithBlkid(node);
}

VolumeIdentity LinuxVolumeService::identity(const QString &path)
{
    if (path.isEmpty())
        return {};
    const SystemRoots::Roots r = SystemRoots::current();
    CardMounts cards(r);
    const QString p = tablePath(cards.table(), path);
    const auto e = entryFor(cards.table(), p);
    dev_t device = 0;
    if (!e || e->mountPoint != p || !MountTable::parseDevNumber(e->devNumber, &device))
        return {};
    VolumeIdentity id;
    id.mountPoint = p;
    id.device = quint64(device);
    id.mountId = e->mountId;
    id.mountType = e->type;
    id.mountSource = e->source;
    // Mount IDs and device numbers are handed out again: the file system's own serial number tells
    // two media in the same reader apart.
    const Device dev = deviceOf(*e, r, cards);
    id.fsUuid = readUdevData(r.udev, dev.number).value(QStringLiteral("ID_FS_UUID"));
    if (id.fsUuid.isEmpty())
        id.fsUuid = probeOwnDevice(dev, r).value_or(Probe()).uuid;
    // A folder that shows another file system or mount than the table is a mount that came or went in
    // between. One that cannot be asked at all (its device gone) still is that mount.
    MountOf seen;
    if (seen.read(QFile::encodeName(p).constData())) {
        if (quint64(seen.device) != id.device || (seen.hasMountId && seen.mountId != quint64(id.mountId)))
            return {};
        id.rootInode = seen.inode;
    }
    return id;
}

VolumeFacts LinuxVolumeService::facts(const QString &path)
{
    return factsOf(path, true);
}

VolumeFacts LinuxVolumeService::tableFacts(const QString &path)
{
    return factsOf(path, false);
}

// Without askTheFileSystem, the facts that need no call on the volume's own file system, whose driver
// may be stuck, beyond telling what it is (no longer than FileSystemAnswerLimit): no sizes, and not
// writeable.
VolumeFacts LinuxVolumeService::factsOf(const QString &path, bool askTheFileSystem)
{
    VolumeFacts f;
    if (path.isEmpty())
        return f;
    const SystemRoots::Roots r = SystemRoots::current();
    f.path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    CardMounts cards(r);
    const QList<MountEntry> &table = cards.table();
    const QString p = tablePath(table, path);
    const auto entry = entryFor(table, p);
    if (!entry)
        return f;
    f.mounted = true;
    f.mountPoint = entry->mountPoint;
    f.isMountRoot = (p == entry->mountPoint);
    f.mountType = entry->type;
    f.mountSource = entry->source;

    const Device dev = deviceOf(*entry, r, cards);
    f.wholeDeviceMount = entry->root == QLatin1String("/") && dev.tie.isTied();
    f.untied = dev.tie.kind == MountTie::Kind::Unanswered && dev.tie.device ? ETIMEDOUT
               : dev.tie.ambiguous && dev.tie.device                        ? EBUSY
                                                                            : 0;
    f.deviceUntold = dev.tie.untold;
    if (!dev.name.isEmpty()) {
        f.deviceNode = QStringLiteral("/dev/") + dev.name;
        f.wholeDisk = QStringLiteral("/dev/") + dev.wholeName;
        f.deviceNumber = dev.number;
    }

    // File system: udev first, then the superblock itself, then what the mount says.
    const QHash<QString, QString> udev = readUdevData(r.udev, dev.number);
    f.fsType = udev.value(QStringLiteral("ID_FS_TYPE"));
    f.fsVersion = udev.value(QStringLiteral("ID_FS_VERSION"));
    // ID_FS_LABEL has blanks and other unsafe characters replaced by "_"; the encoded form keeps them.
    const QString encodedLabel = udev.value(QStringLiteral("ID_FS_LABEL_ENC"));
    f.label =
        encodedLabel.isEmpty() ? udev.value(QStringLiteral("ID_FS_LABEL")) : decodeUdevText(encodedLabel);
    const auto take = [&f](const Probe &pr) {
        f.fsType = pr.type;
        f.fsVersion = pr.version;
        if (f.label.isEmpty())
            f.label = pr.label;
    };
    if (f.fsType.isEmpty()) {
        if (const auto probe = probeOwnDevice(dev, r))
            take(*probe);
    }
    if (f.fsType.isEmpty()) {
        QString t = entry->type;
        if (t.startsWith(QLatin1String("fuse.")))
            t = t.mid(5);
        f.fsType = t;
    }
    f.personality = personalityOf(f.fsType, f.fsVersion);
    f.fatFamily = isFatFamily(f.fsType);

    if (f.mountPoint == QLatin1String("/"))
        f.name = QStringLiteral("/");
    else
        f.name = QFileInfo(f.mountPoint).fileName();
    f.displayName = f.label.isEmpty() ? f.name : f.label;

    // Ejectable: removable media, an SD or MMC card, or a disk image on a loop device.
    if (!dev.wholeName.isEmpty()) {
        const QString wholeDir = r.sys + QStringLiteral("/class/block/") + dev.wholeName;
        f.removableMedia =
            SystemRoots::firstLine(wholeDir + QStringLiteral("/removable")) == QLatin1String("1");
        const QString cardType = SystemRoots::firstLine(wholeDir + QStringLiteral("/device/type"));
        const bool card = dev.wholeName.startsWith(QLatin1String("mmcblk")) ||
                          cardType == QLatin1String("SD") || cardType == QLatin1String("MMC") ||
                          cardType == QLatin1String("SDIO");
        const bool loop = dev.wholeName.startsWith(QLatin1String("loop"));
        f.ejectable = f.removableMedia || card || loop;
        f.readOnlyMedia = SystemRoots::firstLine(wholeDir + QStringLiteral("/ro")) == QLatin1String("1") ||
                          (!dev.sysDir.isEmpty() &&
                           SystemRoots::firstLine(dev.sysDir + QStringLiteral("/ro")) == QLatin1String("1"));
    }

    // Boot and system volumes are never volumes to clean.
    static const QStringList systemMounts{QStringLiteral("/"), QStringLiteral("/boot"),
                                          QStringLiteral("/boot/efi"), QStringLiteral("/efi")};
    f.bootOrSystem = systemMounts.contains(f.mountPoint);
    if (!f.bootOrSystem && !dev.wholeName.isEmpty()) {
        const auto rootEntry = entryFor(table, QStringLiteral("/"));
        if (rootEntry) {
            const Device rootDev = deviceOf(*rootEntry, r, cards);
            if (!rootDev.name.isEmpty()) {
                const QStringList rootDisks = wholeDisksOf(rootDev.name, r);
                for (const QString &d : wholeDisksOf(dev.name, r))
                    f.bootOrSystem = f.bootOrSystem || rootDisks.contains(d);
            }
        }
    }

    const QStringList options = entry->options.split(u',');
    f.readOnlyVolume = options.contains(QStringLiteral("ro"));
    // A driver that did not answer what its file system is would not answer this either.
    f.unanswered = dev.tie.kind == MountTie::Kind::Unanswered;
    if (!askTheFileSystem || f.unanswered)
        return f;
    // Asked within the limit: a disk pulled out, or a stopped driver, holds no caller.
    const CardMounts::Answer &a = cards.answer(*entry);
    if (!a.answered) {
        f.unanswered = true;
        return f;
    }
    const struct statvfs &sv = a.stats;
    if (!a.error && (sv.f_frsize || sv.f_bsize)) {
        f.limitedInformation = false;
        if (sv.f_flag & ST_RDONLY)
            f.readOnlyVolume = true;
        const quint64 unit = sv.f_frsize ? sv.f_frsize : sv.f_bsize;
        f.blockSize = unit;
        f.totalBlocks = sv.f_blocks;
        f.freeBlocks = sv.f_bavail;
        f.totalBytes = quint64(sv.f_blocks) * unit;
        f.freeBytes = quint64(sv.f_bavail) * unit;
        f.fileSystemId = sv.f_fsid;
        // A FUSE driver counts in a unit of its own; the card's allocation block is its cluster.
        const std::optional<FatGeometry> g =
            dev.tie.isTied() && f.fatFamily ? cards.geometry(dev.tie.device) : std::nullopt;
        if (g && g->shownBy(sv) && unit != g->clusterSize) {
            f.blockSize = g->clusterSize;
            if (sv.f_files == g->clusters) {
                // Clusters as inodes: total and free.
                f.totalBlocks = sv.f_files;
                f.freeBlocks = sv.f_ffree;
            } else {
                f.totalBlocks = f.totalBytes / g->clusterSize;
                f.freeBlocks = f.freeBytes / g->clusterSize;
            }
            f.totalBytes = f.totalBlocks * g->clusterSize;
            f.freeBytes = f.freeBlocks * g->clusterSize;
        }
        if (f.totalBlocks == 0 && !dev.sysDir.isEmpty() && f.blockSize) {
            // Some FUSE file systems report no sizes; the device's size is still known.
            f.totalBytes = SystemRoots::firstLine(dev.sysDir + QStringLiteral("/size")).toULongLong() * 512;
            f.totalBlocks = f.totalBytes / f.blockSize;
        }
    }
    bool writeable = a.writeable;
    if (!f.isMountRoot) {
        const QByteArray inside = QFile::encodeName(p);
        writeable =
            Within::shared<bool>("access " + inside.toStdString(), QDeadlineTimer(FileSystemAnswerLimit),
                                 [inside] { return ::access(inside.constData(), W_OK) == 0; })
                .value_or(false);
    }
    f.writeable = !f.readOnlyVolume && !f.readOnlyMedia && writeable;
    return f;
}

QString LinuxVolumeService::mountPointOfDevice(const QString &deviceNode)
{
    const std::optional<dev_t> device = DeviceNode::blockDevice(deviceNode);
    if (!device)
        return {};
    CardMounts cards(SystemRoots::current(), MountTable::Ids::Unique);
    const std::optional<MountEntry> found = cards.volumeOf(*device);
    return found ? found->mountPoint : QString();
}

QString LinuxVolumeService::bootVolumeName()
{
    const VolumeFacts root = facts(QStringLiteral("/"));
    return root.label.isEmpty() ? QStringLiteral("/") : root.label;
}

// UDisks2 for one eject: all of its bus traffic, the connect included, shares one deadline. The bus is
// first probed on a socket of our own (a connect has no limit of its own); the calls themselves run in
// a helper process (workers/Unmountlet.h) that is killed at the deadline, so that no connection or
// call of this process waits on the bus, at exit or later. A bus that is absent or late is left for the
// rest of the eject.
class UDisks {
public:
    explicit UDisks(QDeadlineTimer deadline) : m_deadline(deadline) {}

    // 0 unmounted, EBUSY busy; nullopt when UDisks did not do it (absent, late, the mount not its
    // own alone, or refused), so that the local ways are tried.
    std::optional<int> unmount(const QString &deviceNode, const QString &mountPoint, bool force)
    {
        if (deviceNode.isEmpty() || m_state == State::Gone)
            return std::nullopt;
        if (m_state == State::Unknown) {
            m_entry = BusProbe::answeringEntry(BusProbe::systemBusAddress(), m_deadline);
            m_state = m_entry.isEmpty() ? State::Gone : State::Answers;
        }
        if (m_state == State::Gone)
            return std::nullopt;
        QProcess helper;
        // Exactly the entry that answered: no entry before it, no lookup of its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_entry);
        helper.setProcessEnvironment(env);
        helper.setStandardOutputFile(QProcess::nullDevice());
        helper.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        HelperProcess::dieWithThisProcess(helper, Unmountlet::NotDone);
        QStringList args{deviceNode, mountPoint};
        if (force)
            args << QStringLiteral("force");
        helper.start(Bundle::workersDir() + u'/' + QLatin1String(Unmountlet::Helper), args);
        if (!helper.waitForStarted(int(qMax<qint64>(m_deadline.remainingTime(), 0))) ||
            !helper.waitForFinished(int(qMax<qint64>(m_deadline.remainingTime(), 0)))) {
            // Killed, its connection ends with it; a call it made may still be carried out, which the
            // mount table shows.
            helper.kill();
            helper.waitForFinished(-1);
            m_state = State::Gone;
            return std::nullopt;
        }
        if (helper.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        switch (helper.exitCode()) {
        case Unmountlet::Unmounted:
            return 0;
        case Unmountlet::Busy:
            return EBUSY;
        default:
            return std::nullopt;
        }
    }

private:
    enum class State { Unknown, Answers, Gone };
    QDeadlineTimer m_deadline;
    State m_state = State::Unknown;
    QString m_entry; // of the system bus's address, the one that answered
};

// The errno whose text, as the C locale words it, ends message ("...: Device or resource busy"): the
// words of a tool run under LC_ALL=C. 0 when no errno has these words.
int errnoOfCMessage(const QByteArray &message)
{
    const qsizetype colon = message.lastIndexOf(": ");
    const QByteArray words = (colon < 0 ? message : message.mid(colon + 2)).trimmed();
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (words.isEmpty() || !c)
        return 0;
    for (int e = 1; e < 256; ++e)
        if (words == ::strerror_l(e, c))
            return e;
    return 0;
}

// Long enough for a driver to write out what it holds on a slow card.
constexpr int FusermountLimitMs = 30000;
// How long an unmount that another process has under way may take to leave the mount table.
constexpr int UnmountSettleMs = 10000;
// How long a card's FUSE drivers may take to end, or to let go of the card, once its mounts are gone.
constexpr int DriverEndMs = 15000;

// A user's own FUSE mount: one run of fusermount (fusermount3 where it is installed). Its refusal
// names its reason only in words, which are asked for in the C locale and turned back into the errno.
int unmountWithFusermount(const QString &mountPoint, bool force)
{
    QString exe = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    if (exe.isEmpty())
        exe = QStandardPaths::findExecutable(QStringLiteral("fusermount"));
    if (exe.isEmpty())
        return EPERM; // without it a user may not unmount
    QStringList args{QStringLiteral("-u")};
    if (force)
        args << QStringLiteral("-z");
    args << QStringLiteral("--") << mountPoint;
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    proc.setProcessEnvironment(env);
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.start(exe, args);
    if (!proc.waitForFinished(FusermountLimitMs)) {
        proc.kill();
        proc.waitForFinished(-1);
        return ETIMEDOUT;
    }
    if (proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0)
        return 0;
    // Its whole message: the mount point it names may hold a line break.
    const int e = errnoOfCMessage(proc.readAllStandardError());
    // A refusal without an errno is fusermount's own: the mount is not the user's to unmount.
    return e ? e : EPERM;
}

// Unmounts one mount the way the user's system allows: UDisks2 when it knows the mount, else
// umount2 as root (or for a kernel mount), else fusermount for a user's own FUSE mount. A mount with
// something else on top of it is left alone: its path would reach that other mount.
int LinuxVolumeService::unmountOne(const MountEntry &mount, const QString &deviceNode, bool force,
                                   UDisks &udisks)
{
    const QString proc = SystemRoots::current().proc;
    const QByteArray mp = QFile::encodeName(mount.mountPoint);
    const auto top = entryFor(MountTable::read(proc, MountTable::Ids::Unique), mount.mountPoint);
    if (!top || !top->isSameMount(mount))
        return EBUSY;
    // The path must reach that very mount. Asked without waiting for its driver: what the system
    // knows already of the mount's root is enough, and one whose driver is gone cannot be asked at
    // all (the table alone decides then).
    struct statx st {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC;
    if (mount.uniqueId && ::statx(AT_FDCWD, mp.constData(), flags, STATX_MNT_ID_UNIQUE, &st) == 0 &&
        (st.stx_mask & STATX_MNT_ID_UNIQUE)) {
        if (st.stx_mnt_id != mount.uniqueId)
            return EBUSY;
    } else {
        MountOf seen;
        if (seen.read(mp.constData()) && seen.hasMountId && seen.mountId != quint64(mount.mountId))
            return EBUSY;
    }

    int rc = 0;
    if (const std::optional<int> viaUDisks = udisks.unmount(deviceNode, mount.mountPoint, force))
        rc = *viaUDisks;
    else if (::geteuid() == 0 || !CardMounts::isFuseType(mount.type))
        rc = ::umount2(mp.constData(), (force ? MNT_FORCE : 0) | UMOUNT_NOFOLLOW) == 0 ? 0 : errno;
    else
        rc = unmountWithFusermount(mount.mountPoint, force);
    // UDisks2 may have carried out a call it answered too late: then the mount is gone whatever the
    // local way said. An unmount still under way leaves the path (EINVAL, no mount there) a moment
    // before the table. The mount is looked for as itself: a new mount gets its freed ID at once.
    const auto listed = [&] {
        const QList<MountEntry> now = MountTable::read(proc, MountTable::Ids::Unique);
        return std::any_of(now.begin(), now.end(), [&](const MountEntry &e) { return e.isSameMount(mount); });
    };
    const QDeadlineTimer settle(rc == EINVAL ? UnmountSettleMs : 0);
    while (rc != 0 && listed()) {
        if (settle.hasExpired())
            return rc;
        QThread::msleep(50);
    }
    return 0;
}

int LinuxVolumeService::unmount(const QString &path, bool force)
{
    // The card's own file system is asked only what it is, and no longer than its limit: its driver
    // may be stuck.
    const VolumeFacts f = tableFacts(path);
    if (f.untied && f.isMountRoot && f.fatFamily)
        return f.untied;
    dev_t device = 0;
    if (!f.isFatVolume() || !MountTable::parseDevNumber(f.deviceNumber, &device))
        return EINVAL;
    const SystemRoots::Roots r = SystemRoots::current();
    CardMounts cards(r, MountTable::Ids::Unique);
    const auto own = entryFor(cards.table(), f.mountPoint);
    if (!own)
        return EINVAL;
    // Found once, before anything goes: a driver that has just lost its mount still holds the device
    // for a moment.
    const CardMounts::Plan plan = cards.plan(*own, device);
    if (plan.error)
        return plan.error;
    UDisks udisks{QDeadlineTimer(BusAnswerLimit)};
    // One mount at a time, the table read anew each time: a failure ends the eject there, so the
    // volume's own mount, which goes last, stays whenever another one cannot go.
    std::optional<MountEntry> last;
    for (;;) {
        const QList<MountEntry> left =
            CardMounts::left(plan, MountTable::read(r.proc, MountTable::Ids::Unique), *own);
        if (left.isEmpty())
            break;
        const MountEntry &next = left.first();
        if (last && last->isSameMount(next))
            return EBUSY; // said gone, still there
        last = next;
        if (const int rc = unmountOne(next, f.deviceNode, force, udisks))
            return rc;
    }
    // Done only once the card is free: its drivers may still write what they hold.
    return CardMounts::whenFree(plan, r, QDeadlineTimer(DriverEndMs));
}

QIcon LinuxVolumeService::icon(const QString &)
{
    QIcon themed = QIcon::fromTheme(QStringLiteral("drive-removable-media"));
    if (!themed.isNull())
        return themed;
    static const QIcon own = QIcon(ownVolumePicture());
    return own;
}

} // namespace

VolumeService &VolumeService::instance()
{
    static LinuxVolumeService service;
    return service;
}

bool VolumeService::isFatFamily(const QString &fsType)
{
    static const QStringList fat{QStringLiteral("vfat"),  QStringLiteral("fat"),   QStringLiteral("msdos"),
                                 QStringLiteral("fat12"), QStringLiteral("fat16"), QStringLiteral("fat32"),
                                 QStringLiteral("exfat")};
    return fat.contains(fsType.toLower());
}

QString VolumeService::personalityOf(const QString &fsType, const QString &fsVersion)
{
    const QString t = fsType.toLower();
    if (t == QLatin1String("exfat"))
        return QStringLiteral("ExFAT");
    if (isFatFamily(t)) {
        QString width = fsVersion.toUpper();
        if (width.isEmpty() && t.startsWith(QLatin1String("fat")) && t.size() == 5)
            width = t.toUpper();
        if (width == QLatin1String("FAT12") || width == QLatin1String("FAT16") ||
            width == QLatin1String("FAT32"))
            return QStringLiteral("MS-DOS ") + width;
        return QStringLiteral("MS-DOS");
    }
    if (t == QLatin1String("ntfs") || t == QLatin1String("ntfs3") || t == QLatin1String("ntfs-3g"))
        return QStringLiteral("NTFS");
    return fsType;
}
