#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSocketNotifier;

// The folders of a folder, for a dialog that must stay responsive whatever a file system does: every
// question goes to a file system on a thread of its own, and nothing waits for its answer. The
// questions to one mounted file system are asked one at a time (platform/QuestionGate.h): a FUSE or
// network volume whose driver has stopped holds one thread, however often it is asked, and what is
// asked of it meanwhile waits for that thread, the latest question of each kind only.
namespace FolderListing {

struct Folder {
    QString name;
    QDateTime modified; // invalid for a mount point (its file system is never asked), and where the
                        // answer did not come
};

class Watch;

// The folders of dir, hidden ones left out, in the order the file system gives them. Known from dir's
// own file system alone: a mount point in it is taken from the mount table and not asked. answer is
// called on receiver's thread once the list is read, then once more for each symbolic link in dir
// that was followed (link set, folders holding it when it leads to a folder). No answer comes once
// receiver is gone, nor while dir's file system does not answer. A listing waiting behind another of
// the same receiver and kind is dropped for the newer one; kind tells them apart ("list", "complete").
struct Answer {
    bool read = false;     // dir could be read
    QList<Folder> folders; // its folders, or a followed link's folder
    QStringList following; // links of dir still being followed: each answers on its own
    QString link;          // set in a followed link's answer: its name
    int watch = -1;        // the watch put on dir for watch (inotify's), when one was asked for
};
void listFolders(const QString &dir, QObject *receiver, const QString &kind,
                 std::function<void(const Answer &)> answer, Watch *watch = nullptr);

// Whether path names a folder (a link to one included), asked likewise: answer comes on receiver's
// thread unless receiver is gone, and not while path's file system does not answer.
void askIsFolder(const QString &path, QObject *receiver, std::function<void(bool)> answer);

// Whether a volume is mounted at path (a clean absolute path), by this process's mount table alone
// and the links and folders the listings met on the way.
bool isMountPoint(const QString &path);

// Tells of changes in the folder a listing put a watch on, and of volumes mounted or unmounted
// anywhere, by the system's notifications (inotify, the mount table's): changed runs on the owner's
// thread. A watch is put on a folder by the listing's thread, through the descriptor it read the
// folder with, so no path is looked up again.
class Watch : public QObject {
public:
    Watch(QObject *parent, std::function<void()> changed);
    ~Watch() override;
    // Whether the folder with this watch (from Answer::watch) is watched; the watches of other folders
    // are taken off, and their changes no longer told.
    bool follow(int watch);
    // Takes off a watch put on a folder no longer shown, unless it is the one followed.
    void forget(int watch);
    // A descriptor of the notifications for a listing's thread, closed when the last holder lets go.
    std::shared_ptr<int> share() const;

private:
    void read();

    std::function<void()> m_changed;
    int m_inotify = -1;
    int m_watch = -1;
    int m_mounts = -1;
    QSocketNotifier *m_inotifyNotifier = nullptr;
    QSocketNotifier *m_mountsNotifier = nullptr;
};

} // namespace FolderListing
