/*
 * Turns a path below /dev into the block device it names by walking /dev's own file system one
 * name at a time from a held /dev descriptor. Each name is looked at without following it. A link
 * rewrites the list of names still to walk, and the walk then starts again from /dev. Any name on
 * a different file system than /dev, or any rewrite that would leave /dev, ends the walk with
 * nothing found.
 */
#include "volumes/DeviceNode.h"

#include <QByteArrayList>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// Caps how many link rewrites the walk takes, so a loop of links ends with nothing found.
constexpr int MostLinks = 8;

// What the kernel already knows of name in dir: the mount's driver, had it one, is not asked.
bool lookAt(int dir, const char *name, struct statx &st)
{
    return ::statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, STATX_TYPE, &st) ==
           0;
}

// Adds the components of path to the ones given, below /dev; false when ".." would leave /dev.
bool append(QByteArrayList &below, const QByteArray &path)
{
    // Empty parts and "." are dropped, so "disk//./X" adds disk and X; ".." drops the last name
    // kept, and fails once none is left.
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (below.isEmpty())
                return false;
            below.removeLast();
        } else {
            below << part;
        }
    }
    return true;
}

} // namespace

namespace DeviceNode {

std::optional<dev_t> blockDevice(const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (!bytes.startsWith("/dev/"))
        return std::nullopt;
    QByteArrayList below;
    // "/dev/" alone leaves no names and "/dev/../etc" fails append, so both name nothing.
    if (!append(below, bytes.mid(5)) || below.isEmpty())
        return std::nullopt;
    const int dev = ::open("/dev", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct statx devSt {};
    // /dev's own device numbers, against which every name on the way is checked.
    if (dev < 0 || ::statx(dev, "", AT_EMPTY_PATH, STATX_TYPE, &devSt) != 0) {
        if (dev >= 0)
            ::close(dev);
        return std::nullopt;
    }
    std::optional<dev_t> found;
    for (int links = 0; links <= MostLinks && !found;) {
        int dir = ::fcntl(dev, F_DUPFD_CLOEXEC, 0);
        bool followed = false;
        for (qsizetype i = 0; dir >= 0 && i < below.size(); ++i) {
            struct statx st {};
            // Another file system on the way (a mount in /dev) is never asked anything more.
            if (!lookAt(dir, below[i].constData(), st) || st.stx_dev_major != devSt.stx_dev_major ||
                st.stx_dev_minor != devSt.stx_dev_minor)
                break;
            if (S_ISLNK(st.stx_mode)) {
                char target[4096];
                const ssize_t n = ::readlinkat(dir, below[i].constData(), target, sizeof target);
                // A result that fills the buffer may be cut short, so it counts as unreadable.
                if (n <= 0 || size_t(n) >= sizeof target)
                    break;
                const QByteArray to(target, n);
                // A relative target is resolved in the link's folder: names [disk, by-label, X]
                // with X pointing to ../../sdb1 keep [disk, by-label], which append turns into
                // [sdb1].
                QByteArrayList next = below.mid(0, to.startsWith('/') ? 0 : i);
                if (to.startsWith('/') && !to.startsWith("/dev/"))
                    break;
                if (!append(next, to.startsWith('/') ? to.mid(5) : to) ||
                    !append(next, below.mid(i + 1).join('/')))
                    break;
                below = next;
                followed = true;
                ++links;
                break;
            }
            // Only the last name can be the answer, and only as a block device; a character device
            // or anything else names nothing.
            if (i + 1 == below.size()) {
                if (S_ISBLK(st.stx_mode))
                    found = makedev(st.stx_rdev_major, st.stx_rdev_minor);
                break;
            }
            if (!S_ISDIR(st.stx_mode))
                break;
            // A failed open leaves dir at -1, which ends the inner loop with nothing found and no
            // link followed.
            const int next =
                ::openat(dir, below[i].constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ::close(dir);
            dir = next;
        }
        if (dir >= 0)
            ::close(dir);
        // With no link followed, the walk is over, whether or not a device was found.
        if (!followed)
            break;
    }
    ::close(dev);
    return found;
}

} // namespace DeviceNode
