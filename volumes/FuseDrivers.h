#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A process that serves FUSE connections, as the system knows it: whatever its mounts' sources say, it
// holds /dev/fuse descriptors, and the block devices it reads from are open in it.
struct FuseDriver {
    // The device numbers ("major:minor", as the mount table numbers mounts) of the connections it serves.
    QStringList connections;
    // Its /dev/fuse descriptors whose connection the kernel does not tell (older kernels name it in no
    // descriptor's fdinfo).
    int untold = 0;
    // Every block device it holds open.
    QList<dev_t> blockDevices;
};

// The drivers among the processes under procRoot that this process may inspect (all of them as root; a
// user's own otherwise). Each search asks the system once for each descriptor of every process, and
// no file anything of its own file system; a process's connections are read only when it is one of
// the drivers looked for.
namespace FuseDrivers {
// The drivers that hold the block device open.
QList<FuseDriver> holding(dev_t device, const QString &procRoot);
// The drivers that serve the connection ("major:minor").
QList<FuseDriver> serving(const QString &connection, const QString &procRoot);
} // namespace FuseDrivers
