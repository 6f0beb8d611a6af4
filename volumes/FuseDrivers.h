#pragma once

#include <QString>
#include <QStringList>

// The FUSE drivers of a block device, found as the system knows them, whatever their mounts' sources
// say: the processes that hold the device open and serve a FUSE connection.
struct FuseDrivers {
    // The device numbers ("major:minor", as the mount table numbers mounts) of the connections these
    // drivers serve.
    QStringList connections;
    // Their /dev/fuse descriptors whose connection the kernel does not tell (older kernels name it in
    // no descriptor's fdinfo).
    int untold = 0;

    // The drivers of the block device devNumber ("major:minor"), from the processes under procRoot that
    // this process may inspect (all of them as root; a user's own otherwise).
    static FuseDrivers of(const QString &devNumber, const QString &procRoot);
};
