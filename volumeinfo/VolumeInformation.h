#pragma once

#include "platform/FolderItem.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// The facts the volume-information window shows of one volume, read from the volume layer.
struct VolumeInformation {
    QString DisplayName; // what the user sees as the volume's name
    QString Name;        // the file system's own label, else the volume's name
    qint64 Totalbytes = 0;
    qint64 Freebytes = 0;
    qint64 Blocksize = 0;
    qint64 Totalblocks = 0;
    qint64 Freeblocks = 0;
    qint64 FileSystemID = 0; // statvfs file-system id
    qint64 Signature = 0;    // the file system's magic number (statfs f_type)
    // No block device backs the volume, or it reports no sizes: the lock flags, the default-volume
    // and open-files answers and the root cannot be vouched for.
    bool LimitedInformation = false;
    bool SoftwareLocked = false; // mounted read-only
    bool HardwareLocked = false; // the device itself is read-only
    bool DefaultVolume = false;  // the system's root file system
    bool FilesOpen = false;      // some process we can see holds a file open on it
    FolderItem Root;             // the volume's root folder
    QString DeviceNode;          // the real device ("/dev/sdb1", "/dev/loop0"); empty when there is none
    QString FileSystemType;      // its personality as diskutil names it ("MS-DOS FAT32", "ExFAT", "ext4")
    bool Ejectable = false;
    qint64 SizeKB = 0;     // total size in KiB
    qint64 FreeSizeKB = 0; // space available to users in KiB

    // The facts of the volume whose root folder is item; none for Nil, for a folder that no longer
    // exists, and for one where no volume is mounted any more (after an unmount the folder left
    // behind belongs to the enclosing file system, whose facts are not this volume's).
    static std::optional<VolumeInformation> of(const FolderItem &item);

    // The volume's one name, wherever a window names it: the Name of() gives, without the other facts.
    static QString nameOf(const FolderItem &item);

    // True when a process listed under procRoot holds a file or folder open under mountPoint.
    static bool filesOpen(const QString &mountPoint, const QString &procRoot);
};
