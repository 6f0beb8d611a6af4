/*
 * Reads the geometry a FAT12/16/32 or exFAT boot sector records and checks it against a mount's
 * statvfs figures. The first sector is read only from a node that proves to be a block device, and
 * only the one asked for when a device number is given. fromBootSector rejects any sector whose
 * fields are out of range, so a geometry is only ever built from a plausible layout.
 */
#include "volumes/FatGeometry.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Little-endian field of the given width: bytes 0x00 0x02 at offset 11 give 512.
quint64 le(const QByteArray &s, int at, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(s[at + i]);
    return v;
}

bool powerOfTwo(quint64 v)
{
    return v && (v & (v - 1)) == 0;
}

} // namespace

std::optional<FatGeometry> FatGeometry::fromBootSector(const QByteArray &s)
{
    if (s.size() < 512)
        return std::nullopt;
    if (s.mid(3, 8) == "EXFAT   ") {
        const int sectorShift = quint8(s[108]), clusterShift = quint8(s[109]);
        const quint64 count = le(s, 92, 4), length = le(s, 72, 8);
        // The sector shift is kept to 512 to 4096 bytes and the cluster to at most 2^25 bytes; the
        // length bound keeps the shift into bytes inside 64 bits.
        if (sectorShift < 9 || sectorShift > 12 || clusterShift > 25 - sectorShift || !count || !length ||
            length > (quint64(1) << (63 - sectorShift)))
            return std::nullopt;
        return FatGeometry{quint64(1) << (sectorShift + clusterShift), count, length << sectorShift};
    }
    const quint8 jump = quint8(s[0]);
    const quint64 bytesPerSector = le(s, 11, 2), sectorsPerCluster = quint8(s[13]), reserved = le(s, 14, 2),
                  fats = quint8(s[16]), rootEntries = le(s, 17, 2);
    // A zero 16-bit count means the 32-bit field holds it, as FAT32 and large FAT16 volumes write
    // it.
    const quint64 sectors = le(s, 19, 2) ? le(s, 19, 2) : le(s, 32, 4);
    const quint64 fatSectors = le(s, 22, 2) ? le(s, 22, 2) : le(s, 36, 4);
    if ((jump != 0xEB && jump != 0xE9) || bytesPerSector < 512 || bytesPerSector > 4096 ||
        !powerOfTwo(bytesPerSector) || !powerOfTwo(sectorsPerCluster) || !reserved || !fats || !fatSectors)
        return std::nullopt;
    // Root folder entries are 32 bytes, rounded up to whole sectors: 512 entries in 512-byte
    // sectors take 32; FAT32 has none.
    const quint64 rootSectors = (rootEntries * 32 + bytesPerSector - 1) / bytesPerSector;
    const quint64 meta = reserved + fats * fatSectors + rootSectors;
    // Example: 2048000 sectors, 32 reserved, 2 FATs of 2000 sectors give 4032 metadata sectors; at
    // 8 sectors per cluster that leaves 255496 whole clusters of 4096 bytes.
    if (sectors <= meta || (sectors - meta) / sectorsPerCluster == 0)
        return std::nullopt;
    return FatGeometry{bytesPerSector * sectorsPerCluster, (sectors - meta) / sectorsPerCluster,
                       sectors * bytesPerSector};
}

bool FatGeometry::shownBy(const struct statvfs &answer) const
{
    // f_frsize is the unit statvfs counts blocks in, with f_bsize used when it is zero.
    const quint64 unit = answer.f_frsize ? answer.f_frsize : answer.f_bsize;
    if (!unit || !clusters)
        return false;
    // As the kernel's FAT and exFAT drivers report.
    if (answer.f_blocks == clusters && unit == clusterSize && answer.f_files == 0 &&
        answer.f_bfree <= answer.f_blocks)
        return true;
    if (answer.f_files != clusters || answer.f_ffree > answer.f_files)
        return false;
    // Clusters as inodes, with blocks of a unit no larger than a cluster, or of 1 KiB where a cluster is
    // smaller (a cluster then counts none).
    const quint64 share = clusterSize / unit;
    if (answer.f_blocks == clusters * share && answer.f_bfree == answer.f_ffree * share)
        return true;
    // Clusters as inodes, with blocks of the cluster's size over the whole volume.
    return unit == clusterSize && answer.f_blocks * unit == volumeBytes && answer.f_bfree == answer.f_ffree;
}

QByteArray readBootSector(const QString &node, std::optional<dev_t> device)
{
    // Not blocking on what is no device (a FIFO put in its place).
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    // The type and the device are checked on the descriptor that is then read, so a node swapped
    // after the open cannot supply another device's sector.
    if (::fstat(fd, &st) != 0 || !S_ISBLK(st.st_mode) || (device && st.st_rdev != *device)) {
        ::close(fd);
        errno = ENODEV;
        return {};
    }
    QByteArray sector(512, '\0');
    const ssize_t n = ::pread(fd, sector.data(), sector.size(), 0);
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(fd);
    if (n != sector.size()) {
        // A short read that reported no error still yields an error: EIO.
        errno = n < 0 ? error : EIO;
        return {};
    }
    return sector;
}
