#pragma once

#include <QString>

#include <string>
#include <vector>

// Deletes a folder tree depth first: a folder's files, then its subfolders, the folder last.
// Symbolic links are deleted as entries, never followed; a mount point (inside the tree, or the given
// folder itself) is never entered, whatever is mounted there (a bind mount of the same file system too),
// so its removal fails with EBUSY.
namespace FileTree {
// 0 when the tree is gone or there was nothing to delete, else the errno of the first failed deletion.
// With continueOnError false the first failure ends the whole call; with true every other entry is deleted
// and the failing entry with the folders above it stays.
int deleteTree(const QString &path, bool continueOnError);
// The names of a folder's entries without "." and "..", sorted; false (errno set) when it cannot be read.
bool entryNames(const std::string &folder, std::vector<std::string> &names);
// True when something is mounted at path (another file system, or a bind mount of the same one): it is
// seen through another mount than the folder that holds it.
bool isMountPoint(const QString &path);
// True when path is a mount point or a folder with a mount point anywhere below it; a link is neither.
bool holdsMountPoint(const QString &path);
} // namespace FileTree
