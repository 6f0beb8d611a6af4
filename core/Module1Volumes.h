#pragma once

#include "platform/FolderItem.h"
#include "volumes/FileTree.h"

#include <QString>
#include <QStringList>

// Volume checks and folder deletion of the shared module.
namespace Module1 {
// The personalities a volume may have to be cleaned, in the order they are compared.
extern const QStringList AcceptedPersonalities;

// Reads the volume's personality with `diskutil info`, keeps a non-empty one in FileSystemType and
// tells whether it is a FAT or exFAT personality. Empty output: false, FileSystemType unchanged.
bool GetFStype(const FolderItem &volume);
// True when a personality text is one the system cleans (table, else "DOS_FAT_16" anywhere), any letter case.
bool IsAcceptedPersonality(const QString &personality);
// True when HDDFolder is an ejectable volume. Throws NilObjectException when HDDFolder is Nil.
bool CheckNotValidHDD();
// Deletes a folder tree depth first; 0 when it is gone or there is nothing to do, else the first failure's
// code. Never leaves the mount of the folder's parent: a folder that is a mount point is refused whole
// (EXDEV), a mount point inside the tree is not entered, and no link is followed.
qint64 DeleteEntireFolder(const FolderItem &folder, bool continueOnError);
// The same from the held root of the volume the folder lies on, never from the volume's path again; the
// root's error when it is not held, EXDEV for a folder outside it.
qint64 DeleteEntireFolder(const FolderItem &folder, bool continueOnError, const FileTree::VolumeRoot &volume);
} // namespace Module1
