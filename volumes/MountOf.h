#pragma once

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Which mount an entry is seen through: its file system's device and the mount's ID. A bind mount of
// the same file system has the volume's device but a mount ID of its own, so the device alone cannot
// tell it apart. Where statx gives no mount ID, the entry's descriptor info in /proc still names its
// mount, so a bind mount is told apart there too. Plain C++: dot_clean uses it without Qt.
struct MountOf {
    dev_t device = 0;
    std::uint64_t mountId = 0;
    bool hasMountId = false; // without statx mount IDs and without /proc only the device is left
    mode_t mode = 0;
    std::uint64_t inode = 0;

    // The entry name in dirFd (or dirFd itself for an empty name); links are never followed. What is
    // read never changes while the entry is there, so the system's own knowledge of it is enough: a
    // FUSE driver is not asked (a stuck one would hold the caller).
    bool read(int dirFd, const char *name)
    {
        struct statx sx {};
        const int flags =
            AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC | (*name ? 0 : AT_EMPTY_PATH);
        if (::statx(dirFd, name, flags, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0)
            return false;
        device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        hasMountId = (sx.stx_mask & STATX_MNT_ID) != 0;
        mountId = sx.stx_mnt_id;
        if (!hasMountId)
            hasMountId = mountIdFromProc(dirFd, name, mountId);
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

    // The mount ID the kernel shows for a descriptor of the entry (the "mnt_id:" line of its fdinfo);
    // the entry is opened as a path only, so no link is followed and nothing is mounted on the way.
    static bool mountIdFromProc(int dirFd, const char *name, std::uint64_t &id)
    {
        const int fd = *name ? ::openat(dirFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC) : dirFd;
        if (fd < 0)
            return false;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fdinfo/%d", fd);
        bool found = false;
        if (std::FILE *info = std::fopen(path, "re")) {
            char line[128];
            unsigned long long value = 0;
            while (!found && std::fgets(line, sizeof line, info))
                found = std::sscanf(line, "mnt_id: %llu", &value) == 1;
            std::fclose(info);
            if (found)
                id = value;
        }
        if (fd != dirFd)
            ::close(fd);
        return found;
    }
};
