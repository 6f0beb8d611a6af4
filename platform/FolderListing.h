#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The folders of a folder, for a dialog that must stay responsive whatever a file system does: every
// question goes to a file system on a thread of its own, and nothing waits for its answer. A FUSE or
// network volume whose driver has stopped holds only that thread; a thread that never gets its answer
// is left behind.
namespace FolderListing {

struct Folder {
    QString name;
    QDateTime modified; // invalid for a mount point (its file system is never asked), and where the
                        // answer did not come
};

// The folders of dir, hidden ones left out, in the order the file system gives them. Known from dir's
// own file system alone: a mount point in it is taken from the mount table and not asked. answer is
// called on receiver's thread once the list is read (empty when dir could not be read), then
// once more for each symbolic link in dir that leads to a folder, with that folder alone (addition
// true). No answer comes once receiver is gone, nor while dir's file system does not answer.
struct Answer {
    QList<Folder> folders;
    bool addition = false;
};
void listFolders(const QString &dir, QObject *receiver, std::function<void(const Answer &)> answer);

// Whether path names a folder (a link to one included), asked likewise: answer comes on receiver's
// thread unless receiver is gone, and not while path's file system does not answer.
void askIsFolder(const QString &path, QObject *receiver, std::function<void(bool)> answer);

// Whether a volume is mounted at path (a clean absolute path), by this process's mount table alone.
bool isMountPoint(const QString &path);

} // namespace FolderListing
