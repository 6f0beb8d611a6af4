#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <sys/types.h>

struct statvfs;

// The layout a FAT or exFAT file system writes into its first sector: how large its clusters are and
// how many of them hold data. A driver reports these of the file system it serves, so a mount that
// shows them is that device's file system; a pass-through of another folder reports that folder's.
struct FatGeometry {
    quint64 clusterSize = 0;
    quint64 clusters = 0;

    // From a FAT12, FAT16, FAT32 or exFAT boot sector; nothing for any other first sector.
    static std::optional<FatGeometry> fromBootSector(const QByteArray &sector);

    // A mount's statfs answer shows these: the kernel's drivers count clusters as blocks of the
    // cluster's size, the FUSE drivers count them as the file system's inodes.
    bool shownBy(const struct statvfs &answer) const;
};

// The first sector of the block device at node; empty (with errno set) when it cannot be read, or when
// node is not that very device (given) or no block device at all.
QByteArray readBootSector(const QString &node, std::optional<dev_t> device = std::nullopt);
