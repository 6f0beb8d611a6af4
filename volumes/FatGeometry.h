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
    quint64 volumeBytes = 0; // the file system's whole length, metadata included

    // Another device with the same layout could show what this one shows (a copy, or a card formatted
    // the same way).
    bool operator==(const FatGeometry &o) const
    {
        return clusterSize == o.clusterSize && clusters == o.clusters && volumeBytes == o.volumeBytes;
    }

    // From a FAT12, FAT16, FAT32 or exFAT boot sector; nothing for any other first sector.
    static std::optional<FatGeometry> fromBootSector(const QByteArray &sector);

    // A mount's statfs answer shows this file system: every figure it gives agrees, in one of the ways
    // the drivers report them. The kernel's drivers count clusters as blocks of the cluster's size and
    // give no inodes; the FUSE drivers count clusters (total and free) as inodes, and give blocks either
    // of 1 KiB (a cluster's share of them, rounded down) or of the cluster's size over the whole volume.
    // A file system that agrees in one figure alone (a tmpfs with as many inodes) shows something else.
    bool shownBy(const struct statvfs &answer) const;
};

// The first sector of the block device at node; empty (with errno set) when it cannot be read, or when
// node is not that very device (given) or no block device at all.
QByteArray readBootSector(const QString &node, std::optional<dev_t> device = std::nullopt);
