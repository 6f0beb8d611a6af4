#include "platform/FolderListing.h"

#include "platform/MountTable.h"
#include "platform/SystemRoots.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>
#include <QSet>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace FolderListing {

namespace {

// Where answers are posted from the threads: an object of the asking thread that never goes, so that
// a thread that ends while the application quits posts to something that still exists. Made by the
// first question, on the thread that asks.
QObject *mailbox()
{
    static QObject *box = new QObject;
    return box;
}

// Runs work on a thread of its own that nobody waits for; false when no thread could be had.
bool detached(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

// Hands the answer to receiver's event loop; dropped there when receiver is gone by then.
template <typename A>
void post(const QPointer<QObject> &receiver, const std::function<void(const A &)> &answer, const A &value)
{
    QMetaObject::invokeMethod(
        mailbox(),
        [receiver, answer, value] {
            if (receiver)
                answer(value);
        },
        Qt::QueuedConnection);
}

// The mount points of the mount table under procRoot.
QSet<QString> mountPoints(const QString &procRoot)
{
    QSet<QString> points;
    for (const MountEntry &e : MountTable::read(procRoot))
        points.insert(e.mountPoint);
    return points;
}

// The folder an open descriptor reads, as the kernel names it: the table names mount points by their
// real paths, whatever link the folder was reached through.
QString realPathOf(int fd, const QString &fallback)
{
    char path[PATH_MAX];
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path);
    return n > 0 && size_t(n) < sizeof path && path[0] == '/' ? QFile::decodeName(QByteArray(path, n))
                                                              : fallback;
}

// The links being followed now: a link into a volume that does not answer holds its thread, and a
// folder read again must not start another one for it.
std::mutex followingMutex;
QSet<QString> following;

QString joined(const QString &dir, const QString &name)
{
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QDateTime modifiedOf(const struct stat &st)
{
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

} // namespace

bool isMountPoint(const QString &path)
{
    return mountPoints(SystemRoots::current().proc).contains(path);
}

void listFolders(const QString &dir, QObject *receiver, std::function<void(const Answer &)> answer)
{
    const QPointer<QObject> to(receiver);
    mailbox();
    const QString procRoot = SystemRoots::current().proc;
    const bool started = detached([dir, procRoot, to, answer] {
        const QSet<QString> mounts = mountPoints(procRoot);
        Answer found;
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *d = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!d) {
            if (fd >= 0)
                ::close(fd);
            post(to, answer, found);
            return;
        }
        const QString real = realPathOf(fd, dir);
        QStringList links;
        while (const dirent *e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name.startsWith(u'.'))
                continue;
            if (mounts.contains(joined(real, name))) {
                found.folders << Folder{name, {}};
                continue;
            }
            if (e->d_type == DT_LNK) {
                links << name;
                continue;
            }
            // The folder's own entries, on the folder's own file system.
            struct stat st {};
            if ((e->d_type == DT_DIR || e->d_type == DT_UNKNOWN) &&
                ::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISDIR(st.st_mode))
                    found.folders << Folder{name, modifiedOf(st)};
                else if (S_ISLNK(st.st_mode))
                    links << name;
            }
        }
        ::closedir(d);
        post(to, answer, found);
        // A link may lead anywhere, a stopped volume included: each is followed on a thread of its own.
        for (const QString &name : std::as_const(links)) {
            const QString path = joined(dir, name);
            {
                const std::lock_guard lock(followingMutex);
                if (following.contains(path))
                    continue;
                following.insert(path);
            }
            const bool followed = detached([path, name, to, answer] {
                struct stat st {};
                const bool folder =
                    ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
                {
                    const std::lock_guard lock(followingMutex);
                    following.remove(path);
                }
                if (folder)
                    post(to, answer, Answer{{Folder{name, modifiedOf(st)}}, true});
            });
            if (!followed) {
                const std::lock_guard lock(followingMutex);
                following.remove(path);
            }
        }
    });
    if (!started)
        answer(Answer{});
}

void askIsFolder(const QString &path, QObject *receiver, std::function<void(bool)> answer)
{
    const QPointer<QObject> to(receiver);
    mailbox();
    const std::function<void(const bool &)> tell = [answer](const bool &isFolder) { answer(isFolder); };
    const bool started = detached([path, to, tell] {
        struct stat st {};
        post(to, tell, ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode));
    });
    if (!started)
        answer(false);
}

} // namespace FolderListing
