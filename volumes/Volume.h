#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

struct MountEntry;

// Everything the application and the tools know about one mounted volume.
struct VolumeFacts {
    bool mounted = false;          // the path lies on a mounted file system
    QString path;                  // the path asked about (absolute, cleaned)
    QString mountPoint;            // root of the mount that holds the path
    bool isMountRoot = false;      // the path is the root folder of its mount
    bool wholeDeviceMount = false; // that mount shows a whole file system on a block device
    // Why a FUSE mount that names a card is not taken for it: ETIMEDOUT when its driver did not say in
    // time what it shows, EBUSY when another card cannot be told apart from it; 0 otherwise.
    int untied = 0;
    bool deviceUntold = false; // a FUSE mount that names no device, and the system does not tell its device
    // Its file system did not answer within the limit (a stopped driver, a disk gone): nothing more is
    // known of it, and nothing more is asked.
    bool unanswered = false;

    QString mountType;    // as the mount table says: "vfat", "exfat", "fuse", "fuseblk", "fuse.sshfs" ...
    QString mountSource;  // the mount's source field ("/dev/loop0", "/dev/sdb1", "server:/x")
    QString deviceNode;   // "/dev/sdb1", "/dev/loop0"; empty when no block device backs the mount
    QString wholeDisk;    // "/dev/sdb" for "/dev/sdb1"; the device itself when it is not a partition
    QString deviceNumber; // "major:minor" of the block device, empty when unknown

    QString fsType;         // "vfat", "exfat", "ntfs", "ext4" ... (udev, else libblkid, else the mount type)
    QString fsVersion;      // "FAT12", "FAT16", "FAT32", "1.0" ... when known
    QString personality;    // "MS-DOS FAT32", "MS-DOS", "ExFAT", "NTFS", else the type's own name
    bool fatFamily = false; // the file system is FAT or exFAT
    QString label;          // the file system's own label, may be empty
    QString name;           // the volume's name: the mount folder's name ("/" for the root file system)
    QString displayName;    // what every text that names the volume shows: the label, else the name

    bool removableMedia = false; // sysfs "removable" of the whole disk
    bool ejectable = false;      // removable media, SD/MMC card, or a loop device (disk image)
    bool readOnlyMedia = false;  // the block device is read-only (sysfs "ro")
    bool readOnlyVolume = false; // mounted read-only (ST_RDONLY or "ro" in the mount options)
    bool writeable = false;      // not read-only anywhere and access(W_OK) succeeds
    bool bootOrSystem = false;   // "/", a volume on the disk that holds "/", /boot, /boot/efi, /efi

    // statvfs facts; zero when the file system does not report them.
    quint64 blockSize = 0;
    quint64 totalBlocks = 0;
    quint64 freeBlocks = 0;
    quint64 totalBytes = 0;
    quint64 freeBytes = 0;
    quint64 fileSystemId = 0;
    bool limitedInformation = true; // statvfs failed: sizes unknown

    // The path is the root of a volume that may be acted on (cleaned, indexed, unmounted): the whole
    // of a FAT or exFAT file system on a block device.
    bool isFatVolume() const { return mounted && isMountRoot && wholeDeviceMount && fatFamily; }
};

// Who a mounted volume is: its mount (ID, device number, type and source in mountinfo) and its file
// system's serial number. A volume unmounted, pulled out, or replaced by another medium at the same
// path no longer has this identity.
struct VolumeIdentity {
    QString mountPoint; // canonical path of the mount's root
    quint64 device = 0; // device number of its file system, as mountinfo and stat give it
    int mountId = -1;   // the mount's ID, first field of its line in mountinfo
    QString mountType;
    QString mountSource;
    QString fsUuid;        // the file system's UUID or serial number; empty when it cannot be read
    quint64 rootInode = 0; // inode of the mount's root folder; 0 when it could not be asked
    bool isValid() const { return mountId >= 0; }
    // True when now, read later, is still this volume. A serial number that cannot be read now (the
    // device gone) does not tell them apart.
    bool isSameAs(const VolumeIdentity &now) const
    {
        return isValid() && now.isValid() && mountPoint == now.mountPoint && device == now.device &&
               mountId == now.mountId && mountType == now.mountType && mountSource == now.mountSource &&
               (rootInode == 0 || now.rootInode == 0 || rootInode == now.rootInode) &&
               (fsUuid.isEmpty() || now.fsUuid.isEmpty() || fsUuid == now.fsUuid);
    }
};

// One place that answers every question about a volume path.
// Paths are POSIX paths; a path that is on no mounted volume gives facts with mounted == false.
class VolumeService {
public:
    virtual ~VolumeService() = default;

    // The Linux implementation, reading the system roots (platform/SystemRoots.h).
    static VolumeService &instance();

    virtual VolumeFacts facts(const QString &path) = 0;
    // The facts that need no call on the volume's own file system, whose driver may be stuck: from the
    // mount table, /dev, sysfs, udev and the devices its driver holds. No sizes (limitedInformation
    // stays true), and not writeable.
    virtual VolumeFacts tableFacts(const QString &path) = 0;

    // Root of the mount that holds path; empty when there is none.
    virtual QString mountRoot(const QString &path) = 0;
    // True when path is the root folder of a whole FAT or exFAT file system on a block device.
    bool isFatVolumeRoot(const QString &path) { return facts(path).isFatVolume(); }
    // The identity of the volume whose root is path; invalid when path is not the root of a mount.
    virtual VolumeIdentity identity(const QString &path) = 0;
    // True while the identity's path is still the root of that very mount (the topmost one there).
    bool isSameVolume(const VolumeIdentity &id) { return id.isSameAs(identity(id.mountPoint)); }
    // The mount point of the volume that shows the whole of the block device's file system (the device
    // named by its node in /dev), the topmost of several; empty when there is none. Found from the mount
    // table: no file system is asked but the ones that may be the device's. Where none shows it, one
    // naming it that could not be tied to it (VolumeFacts::untied).
    virtual QString mountPointOfDevice(const QString &deviceNode) = 0;
    // True when a mount shows the whole of a file system (root "/") on a block device, by a fact of that
    // file system (volumes/CardMounts.h): a kernel or fuseblk mount of a real device (never a pseudo
    // file system, which gets a "0:" device number whatever its source says), or a FUSE mount whose file
    // system shows the geometry of the device its source names or its drivers hold; where it may not be
    // asked (another user's), one whose source names a block device.
    virtual bool isWholeDeviceMount(const MountEntry &entry) = 0;
    // Name of the boot volume: the root file system's label, else "/".
    virtual QString bootVolumeName() = 0;

    // Unmounts the FAT or exFAT volume whose root is path: every mount of its file system (binds, and
    // the mounts of every FUSE driver of it: volumes/CardMounts.h), innermost first and path's own
    // mount last, stopping at the first that cannot go. 0 only when, after that, nothing the system
    // shows still holds the card: no mount of it in any mount namespace this process can see, no
    // device stacked on it, and its FUSE drivers gone or its device let go of. Else the errno of the
    // failure: EBUSY when one is in use, or when something holds the card that the eject cannot end or
    // tell apart (then nothing is unmounted); ETIMEDOUT when a driver of it does not answer; the
    // unmount's own (EPERM: not this user's to unmount). UDisks2 is asked first, by a helper process
    // killed at BusAnswerLimit (platform/BusProbe.h) for the whole eject.
    virtual int unmount(const QString &path, bool force = false) = 0;

    // The theme's removable-media icon, else a picture of our own.
    virtual QIcon icon(const QString &path) = 0;
    QPixmap iconPixmap(const QString &path, int size) { return icon(path).pixmap(size, size); }

    // Shorthands of facts().
    bool isEjectable(const QString &path) { return facts(path).ejectable; }
    bool isWriteable(const QString &path) { return facts(path).writeable; }
    bool isBootOrSystemVolume(const QString &path) { return facts(path).bootOrSystem; }
    QString personality(const QString &path) { return facts(path).personality; }

    // True for the file-system types of the FAT family and exFAT ("vfat", "msdos", "exfat" ...).
    static bool isFatFamily(const QString &fsType);

    // The macOS-style personality text of a file system type and version ("vfat", "FAT32" -> "MS-DOS FAT32").
    static QString personalityOf(const QString &fsType, const QString &fsVersion);
};
