#include "platform/FolderListing.h"

#include "platform/SystemRoots.h"

#include <QFile>
#include <QMetaObject>
#include <QPointer>

#include <dirent.h>
#include <fcntl.h>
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

// A path as the mount table writes it: blanks, tabs, newlines and backslashes as \ooo.
QByteArray asInMountTable(const QString &path)
{
    QByteArray out;
    for (const char c : QFile::encodeName(path)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

// The mount points as the mount table writes them.
QSet<QByteArray> mountTableEntries()
{
    QSet<QByteArray> points;
    QFile f(SystemRoots::current().proc + QStringLiteral("/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return points;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points.insert(fields[4]);
    }
    return points;
}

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
    return mountTableEntries().contains(asInMountTable(path));
}

void listFolders(const QString &dir, QObject *receiver, std::function<void(const Answer &)> answer)
{
    const QPointer<QObject> to(receiver);
    mailbox();
    const bool started = detached([dir, to, answer] {
        const QSet<QByteArray> mounts = mountTableEntries();
        Answer found;
        const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *d = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!d) {
            if (fd >= 0)
                ::close(fd);
            found.complete = false;
            post(to, answer, found);
            return;
        }
        QStringList links;
        while (const dirent *e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name.startsWith(u'.'))
                continue;
            if (mounts.contains(asInMountTable(joined(dir, name)))) {
                found.folders << Folder{name, true, {}};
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
                    found.folders << Folder{name, false, modifiedOf(st)};
                else if (S_ISLNK(st.st_mode))
                    links << name;
            }
        }
        ::closedir(d);
        post(to, answer, found);
        // A link may lead anywhere, a stopped volume included: each is followed on a thread of its own.
        for (const QString &name : std::as_const(links)) {
            detached([path = joined(dir, name), name, to, answer] {
                struct stat st {};
                if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
                    post(to, answer, Answer{{Folder{name, false, modifiedOf(st)}}, true, true});
            });
        }
    });
    if (!started)
        answer(Answer{{}, false, false});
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
