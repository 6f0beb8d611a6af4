#include "platform/FolderListing.h"

#include "platform/MountTable.h"
#include "platform/QuestionGate.h"
#include "platform/SystemRoots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QSocketNotifier>

#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/inotify.h>
#include <sys/stat.h>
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

// The one gate of every listing's questions, keyed by the mount they ask.
QuestionGate &gate()
{
    static QuestionGate *questions = new QuestionGate;
    return *questions;
}

QString joined(const QString &dir, const QString &name)
{
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

// The paths the listings found leading elsewhere: a folder by the real path of what was opened, a link
// by its target. The mount table names mount points by their real paths; with these a path as typed
// is known by the mount it leads to, without asking anything.
std::mutex knownMutex;
QHash<QString, QString> known;

void learn(const QString &spelled, const QString &leadsTo)
{
    if (spelled == leadsTo)
        return;
    const std::lock_guard lock(knownMutex);
    if (known.size() > 4096)
        known.clear();
    known.insert(spelled, leadsTo);
}

// The path with every part the listings know to lead elsewhere taken there (as far as known).
QString resolved(QString path)
{
    const std::lock_guard lock(knownMutex);
    for (int hop = 0; hop < 40; ++hop) {
        QString prefix = path;
        for (;;) {
            const auto found = known.constFind(prefix);
            if (found != known.constEnd()) {
                path = QDir::cleanPath(*found + path.mid(prefix.size()));
                break;
            }
            if (prefix == QLatin1String("/")) {
                return path;
            }
            const qsizetype slash = prefix.lastIndexOf(u'/');
            prefix = slash <= 0 ? QStringLiteral("/") : prefix.left(slash);
        }
    }
    return path;
}

QSet<QString> mountPoints(const QString &procRoot)
{
    QSet<QString> points;
    for (const MountEntry &e : MountTable::read(procRoot))
        points.insert(e.mountPoint);
    return points;
}

// The mount a question about path goes to: the deepest mount point that holds it, by the table alone.
QString mountKey(const QString &path, const QSet<QString> &mounts)
{
    for (QString p = resolved(QDir::cleanPath(path));; p = QFileInfo(p).path()) {
        if (mounts.contains(p) || p == QLatin1String("/") || !p.startsWith(u'/'))
            return p;
    }
}

QString slotOf(const QObject *receiver, const QString &kind)
{
    return QString::number(quintptr(receiver), 16) + u':' + kind;
}

// The folder an open descriptor reads, as the kernel names it.
QString realPathOf(int fd, const QString &fallback)
{
    char path[PATH_MAX];
    const ssize_t n =
        ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), path, sizeof path);
    return n > 0 && size_t(n) < sizeof path && path[0] == '/' ? QFile::decodeName(QByteArray(path, n))
                                                              : fallback;
}

// Where a link in the folder real leads, read from the folder's own file system; empty when unknown.
QString targetOf(int dirFd, const char *name, const QString &real)
{
    char target[PATH_MAX];
    const ssize_t n = ::readlinkat(dirFd, name, target, sizeof target);
    if (n <= 0 || size_t(n) >= sizeof target)
        return {};
    const QString t = QFile::decodeName(QByteArray(target, n));
    return QDir::cleanPath(t.startsWith(u'/') ? t : joined(real, t));
}

QDateTime modifiedOf(const struct stat &st)
{
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

// Follows the links of one folder that lead to one mount, on a thread of that mount's questions.
void follow(const QList<QPair<QString, QString>> &links, const QPointer<QObject> &to,
            const std::function<void(const Answer &)> &answer)
{
    for (const auto &[name, path] : links) {
        struct stat st {};
        Answer a;
        a.read = true;
        a.link = name;
        if (::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            a.folders << Folder{name, modifiedOf(st)};
        post(to, answer, a);
    }
}

constexpr uint32_t WatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

} // namespace

bool isMountPoint(const QString &path)
{
    const QSet<QString> mounts = mountPoints(SystemRoots::current().proc);
    return mounts.contains(path) || mounts.contains(resolved(path));
}

void listFolders(const QString &dir, QObject *receiver, const QString &kind,
                 std::function<void(const Answer &)> answer, Watch *watch)
{
    const QPointer<QObject> to(receiver);
    mailbox();
    const QString procRoot = SystemRoots::current().proc;
    const QString receiverId = slotOf(receiver, QString());
    const std::shared_ptr<int> notify = watch ? watch->share() : nullptr;
    gate().ask(mountKey(dir, mountPoints(procRoot)), slotOf(receiver, kind), [=] {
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
        found.read = true;
        const QString real = realPathOf(fd, dir);
        learn(dir, real);
        if (notify && *notify >= 0)
            found.watch = ::inotify_add_watch(
                *notify, QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), WatchedChanges);
        // Links by the mount they lead to, each followed once this folder's answer is out.
        QHash<QString, QList<QPair<QString, QString>>> links;
        while (const dirent *e = ::readdir(d)) {
            const QString name = QFile::decodeName(e->d_name);
            if (name.startsWith(u'.'))
                continue;
            if (mounts.contains(joined(real, name))) {
                found.folders << Folder{name, {}};
                continue;
            }
            // The folder's own entries, on the folder's own file system.
            struct stat st {};
            if (e->d_type != DT_LNK && e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)
                continue;
            if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode)) {
                found.folders << Folder{name, modifiedOf(st)};
            } else if (S_ISLNK(st.st_mode)) {
                const QString target = targetOf(::dirfd(d), e->d_name, real);
                if (!target.isEmpty())
                    learn(joined(real, name), target);
                found.following << name;
                links[mountKey(target.isEmpty() ? real : target, mounts)]
                    << qMakePair(name, joined(dir, name));
            }
        }
        ::closedir(d);
        post(to, answer, found);
        // A link may lead anywhere, a stopped volume included: asked as a question of that volume.
        for (auto it = links.cbegin(); it != links.cend(); ++it) {
            const QList<QPair<QString, QString>> group = it.value();
            gate().ask(it.key(), receiverId + QStringLiteral("follow:") + real + u'\n' + it.key(),
                       [group, to, answer] { follow(group, to, answer); });
        }
    });
}

void askIsFolder(const QString &path, QObject *receiver, std::function<void(bool)> answer)
{
    const QPointer<QObject> to(receiver);
    mailbox();
    const std::function<void(const bool &)> tell = [answer](const bool &isFolder) { answer(isFolder); };
    gate().ask(mountKey(path, mountPoints(SystemRoots::current().proc)),
               slotOf(receiver, QStringLiteral("ask")), [path, to, tell] {
                   struct stat st {};
                   post(to, tell,
                        ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode));
               });
}

Watch::Watch(QObject *parent, std::function<void()> changed) : QObject(parent), m_changed(std::move(changed))
{
    m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify >= 0) {
        m_inotifyNotifier = new QSocketNotifier(m_inotify, QSocketNotifier::Read, this);
        connect(m_inotifyNotifier, &QSocketNotifier::activated, this, [this] { read(); });
    }
    // The kernel marks its mount table changed for whoever polls it.
    m_mounts =
        ::open(QFile::encodeName(SystemRoots::current().proc + QStringLiteral("/self/mountinfo")).constData(),
               O_RDONLY | O_CLOEXEC);
    if (m_mounts >= 0) {
        m_mountsNotifier = new QSocketNotifier(m_mounts, QSocketNotifier::Exception, this);
        connect(m_mountsNotifier, &QSocketNotifier::activated, this, [this] { m_changed(); });
    }
}

Watch::~Watch()
{
    delete m_inotifyNotifier;
    delete m_mountsNotifier;
    for (const int fd : {m_inotify, m_mounts})
        if (fd >= 0)
            ::close(fd);
}

bool Watch::follow(int watch)
{
    if (m_inotify < 0)
        return false;
    if (m_watch >= 0 && m_watch != watch)
        ::inotify_rm_watch(m_inotify, m_watch);
    m_watch = watch;
    return watch >= 0;
}

void Watch::forget(int watch)
{
    if (m_inotify >= 0 && watch >= 0 && watch != m_watch)
        ::inotify_rm_watch(m_inotify, watch);
}

std::shared_ptr<int> Watch::share() const
{
    if (m_inotify < 0)
        return nullptr;
    return std::shared_ptr<int>(new int(::fcntl(m_inotify, F_DUPFD_CLOEXEC, 0)), [](int *fd) {
        if (*fd >= 0)
            ::close(*fd);
        delete fd;
    });
}

void Watch::read()
{
    alignas(inotify_event) char buffer[4096];
    bool told = false;
    ssize_t n = 0;
    while ((n = ::read(m_inotify, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            told |= e->wd == m_watch || (e->mask & IN_Q_OVERFLOW);
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    if (told && m_watch >= 0)
        m_changed();
}

} // namespace FolderListing
