#pragma once

#include <QString>

struct VolumeIdentity;

// Deletes folder trees depth first: a folder's files, then its subfolders, the folder last.
// The deletion works only on folder descriptors: every folder is opened relative to the one above it
// (from the volume's root, or from "/"), no symbolic link is ever followed (a link is deleted as an
// entry, its target stays), and no folder is read unless it is seen through the same mount as the
// folder the deletion started in. A mount point inside the tree, whatever is mounted there (a bind
// mount of the same file system too), is never entered, so its removal fails with EBUSY; a folder
// named for deletion that is itself a mount point is refused whole with EXDEV.
namespace FileTree {
// 0 when the tree is gone or there was nothing to delete, else the errno of the first failed deletion.
// With continueOnError false the first failure ends the whole call; with true every other entry is deleted
// and the failing entry with the folders above it stays.
// The folders above path are opened one by one from "/"; a link among them is refused (ELOOP).
int deleteTree(const QString &path, bool continueOnError);
// The same for the tree at relative (names below the volume's root, joined by "/") of the volume:
// its root is opened once and must still be the very root that was checked (device, mount ID and
// inode); ESTALE when it is not, ENOENT when it cannot be opened at all.
int deleteTreeIn(const VolumeIdentity &volume, const QString &relative, bool continueOnError);
// Removes one entry of the volume (a file, a link, an empty folder) the same way: 0 when it is gone or
// was not there, else the errno of the failure.
int removeEntryIn(const VolumeIdentity &volume, const QString &relative);
// True when something is mounted at path (another file system, or a bind mount of the same one): it is
// seen through another mount than the folder that holds it.
bool isMountPoint(const QString &path);
// True when path is a mount point or a folder with a mount point anywhere below it; a link is neither.
bool holdsMountPoint(const QString &path);
} // namespace FileTree
