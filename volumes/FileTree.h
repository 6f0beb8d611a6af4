#pragma once

#include "volumes/Volume.h"

#include <QString>

#include <cerrno>

// Deletes folder trees depth first: a folder's files, then its subfolders, the folder last.
// The deletion works only on folder descriptors: every folder is opened relative to the one above it
// (from the volume's root, or from "/"), no symbolic link is ever followed (a link is deleted as an
// entry, its target stays), and no folder is read unless it is seen through the same mount as the
// folder the deletion started in. A mount point inside the tree, whatever is mounted there (a bind
// mount of the same file system too), is never entered, so its removal fails with EBUSY; a folder
// named for deletion that is itself a mount point is refused whole with EXDEV.
// However deep the tree, the walk holds a fixed number of descriptors and no recursion: it goes down by
// name and comes back up through "..", which must be the very folder it came from (ESTALE when the
// tree was moved meanwhile). Folders on the way to the tree are only passed through, so they need to be
// searchable, not readable.
namespace FileTree {

// The root folder of a volume, held open from its check on. The deletions below work from this
// descriptor, never from the volume's path again, so whatever is mounted at that path later (another
// card, the same one anew) is never touched. A held root keeps the volume busy: close it before the
// unmount.
class VolumeRoot {
public:
    VolumeRoot() = default;
    // Opens the root of the volume mounted at path, then takes the identity of the mount there: held
    // only when the two agree (device, mount ID and root inode), else error() is ESTALE.
    static VolumeRoot open(const QString &path);
    ~VolumeRoot() { close(); }
    VolumeRoot(VolumeRoot &&other) noexcept;
    VolumeRoot &operator=(VolumeRoot &&other) noexcept;
    VolumeRoot(const VolumeRoot &) = delete;
    VolumeRoot &operator=(const VolumeRoot &) = delete;

    bool isHeld() const { return m_fd >= 0; }
    // Why it is not held: ESTALE when the volume is gone or changed, else the errno of the open.
    int error() const { return m_error; }
    // Who the volume was at the check; invalid when nothing was mounted at the path.
    const VolumeIdentity &identity() const { return m_identity; }
    int descriptor() const { return m_fd; }
    // True when the held root no longer answers at all: its FUSE driver gone (ENOTCONN) or stopped (no
    // answer within FileSystemAnswerLimit), or its device pulled (EIO). Whatever a failed call on the
    // volume seemed to say (read-only, say), the volume is lost. False while it answers, and when no
    // root is held.
    bool isLost() const;
    void close();

private:
    int m_fd = -1;
    int m_error = ESTALE;
    VolumeIdentity m_identity;
};

// 0 when the tree is gone or there was nothing to delete, else the errno of the first failed deletion.
// With continueOnError false the first failure ends the whole call; with true every other entry is deleted
// and the failing entry with the folders above it stays.
// The folders above path are passed one by one from "/"; a link among them is refused (ELOOP).
int deleteTree(const QString &path, bool continueOnError);
// The same for the tree at relative (names below the volume's root, joined by "/") of the held root;
// the root's error() when it is not held.
int deleteTreeIn(const VolumeRoot &root, const QString &relative, bool continueOnError);
// Removes one entry of the volume (a file, a link, an empty folder) the same way: 0 when it is gone or
// was not there, else the errno of the failure.
int removeEntryIn(const VolumeRoot &root, const QString &relative);
// True when something is mounted at path (another file system, or a bind mount of the same one): it is
// seen through another mount than the folder that holds it.
bool isMountPoint(const QString &path);
// True when path is a mount point or a folder with a mount point anywhere below it; a link is neither.
bool holdsMountPoint(const QString &path);
} // namespace FileTree
