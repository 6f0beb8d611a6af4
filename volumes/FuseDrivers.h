#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// A process that serves FUSE connections, as the system knows it: it holds /dev/fuse descriptors, and
// the block devices it reads from are open in it. Holding a device tells only that: a process that
// inherited a descriptor of it holds it too.
struct FuseDriver {
    pid_t pid = 0;
    QByteArray startTime; // as /proc tells it: a pid handed out again has another
    // The device numbers ("major:minor", as the mount table numbers mounts) of the connections it
    // serves, where the kernel tells them (Linux 6.x names a descriptor's connection in its fdinfo
    // only in newer releases).
    QStringList connections;
    // Its /dev/fuse descriptors whose connection the kernel does not tell.
    int untold = 0;
    // Every block device it holds open.
    QList<dev_t> blockDevices;
};

namespace FuseDrivers {
// Every process under procRoot, but this one, that holds /dev/fuse and that this process may inspect
// (all of them as root; a user's own otherwise). The system is asked once for each descriptor of every
// process, and no file anything of its own file system.
QList<FuseDriver> all(const QString &procRoot);
// Whether the process is still the one found then (its start time unchanged) and holds the device.
bool stillHolds(const FuseDriver &driver, dev_t device, const QString &procRoot);
} // namespace FuseDrivers
