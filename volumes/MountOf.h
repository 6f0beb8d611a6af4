#pragma once

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

// Which mount an entry is seen through: its file system's device and the mount's ID. A bind mount of
// the same file system has the volume's device but a mount ID of its own, so the device alone cannot
// tell it apart. Plain C++: dot_clean uses it without Qt.
struct MountOf {
    dev_t device = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false; // a kernel without mount IDs in statx leaves only the device
    mode_t mode = 0;
    std::uint64_t inode = 0;

    // The entry name in dirFd (or dirFd itself for an empty name); links are never followed.
    bool read(int dirFd, const char *name)
    {
        struct statx sx {};
        const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
        if (::statx(dirFd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0)
            return false;
        device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
        mountId = sx.stx_mnt_id;
        mode = sx.stx_mode;
        inode = sx.stx_ino;
        return true;
    }
    bool read(const char *path) { return read(AT_FDCWD, path); }

    // Seen through the same mount; without mount IDs only the devices can be compared.
    bool sameMount(const MountOf &other) const
    {
        return device == other.device && (!hasMountId || !other.hasMountId || mountId == other.mountId);
    }
};
