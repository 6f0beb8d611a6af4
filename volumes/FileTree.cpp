#include "volumes/FileTree.h"

#include "platform/MountTable.h"
#include "platform/Probe.h"
#include "platform/Within.h"
#include "volumes/CardMounts.h"
#include "volumes/MountOf.h"
#include "volumes/Volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

// A descriptor owned by one scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = other.m_fd;
            other.m_fd = -1;
        }
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    bool ok() const { return m_fd >= 0; }

private:
    void reset()
    {
        if (m_fd >= 0) {
            const int saved = errno;
            ::close(m_fd);
            errno = saved;
        }
        m_fd = -1;
    }
    int m_fd;
};

// A folder to read, never a link to one: a link at the name fails with ELOOP, anything else with ENOTDIR.
Fd openFolder(int dirFd, const std::string &name)
{
    return Fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

// A folder only passed through: a path descriptor needs search permission on it, not read permission.
// A link at the name is refused with ELOOP, as a folder to read refuses it.
Fd openPassage(int dirFd, const std::string &name)
{
    Fd folder(::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.ok() && errno == ENOTDIR) {
        struct stat st {};
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            errno = ELOOP;
        else
            errno = ENOTDIR;
    }
    return folder;
}

std::vector<std::string> namesOf(const QString &path)
{
    std::vector<std::string> names;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts))
        if (part != QLatin1String("."))
            names.push_back(QFile::encodeName(part).toStdString());
    return names;
}

// The folder at an absolute path, passed one name at a time from "/" so that no link on the way is
// followed; ".." is never taken. Invalid, with errno set, when that fails.
Fd openPath(const std::vector<std::string> &names)
{
    Fd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const std::string &name : names) {
        if (!folder.ok())
            break;
        if (name == "..") {
            errno = EINVAL;
            return Fd();
        }
        folder = openPassage(folder.get(), name);
    }
    return folder;
}

// The names of an opened folder's entries without "." and "..", sorted; false (errno set) when it
// cannot be read.
bool entryNames(int folderFd, std::vector<std::string> &names)
{
    names.clear();
    const int own = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return false;
    DIR *dir = ::fdopendir(own);
    if (!dir) {
        const int err = errno;
        ::close(own);
        errno = err;
        return false;
    }
    ::rewinddir(dir); // the copy shares the position of the original
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(dir);
        if (!e)
            break;
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    errno = err;
    if (err != 0)
        return false;
    std::sort(names.begin(), names.end());
    return true;
}

int result(int rc)
{
    return rc == 0 ? 0 : errno;
}

// The entry name of parentFd, about to be deleted: a folder of the deletion's mount is opened for
// reading into folder (0); anything else is dealt with here and folder stays closed: a file or link
// is deleted as itself (0 or its errno), a folder seen through another mount is never read (EXDEV when
// it was named for deletion, else EBUSY, as the mount point it is).
int enter(int parentFd, const std::string &name, const MountOf &mount, bool named, Fd &folder, MountOf &seen)
{
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return result(::unlinkat(parentFd, name.c_str(), 0));
    folder = openFolder(parentFd, name);
    if (!folder.ok()) {
        const int err = errno;
        if (err == ENOENT)
            return 0;
        // Replaced by a link or a file since it was looked at: that entry goes, nothing is followed.
        if (err == ELOOP || err == ENOTDIR)
            return result(::unlinkat(parentFd, name.c_str(), 0));
        return err;
    }
    if (!seen.read(folder.get(), "")) {
        folder = Fd();
        return errno;
    }
    if (!seen.sameMount(mount)) {
        folder = Fd();
        return named ? EXDEV : EBUSY;
    }
    return 0;
}

// One folder of the walk: what it was when it was entered, and the subfolders still to delete.
struct Level {
    std::string name; // its name in the folder above
    MountOf seen;
    std::vector<std::string> subfolders;
    std::size_t next = 0;
    bool failed = false; // something below it stayed, so it stays too
};

// Deletes the entry name of the folder parentFd: a folder with its whole tree, anything else (a link
// too) as itself. One folder of the tree is open at a time, and the walk's own bookkeeping lives on the
// heap, so the depth of the tree costs neither descriptors nor stack.
int deleteEntry(int parentFd, const std::string &name, const MountOf &mount, bool continueOnError)
{
    Fd current;
    MountOf seen;
    if (const int code = enter(parentFd, name, mount, true, current, seen); code != 0 || !current.ok())
        return code;

    std::vector<Level> levels;
    int firstError = 0;
    // Notes a failure inside the current folder; true when it ends the whole deletion.
    const auto failed = [&](int code) {
        if (code == 0)
            return false;
        if (firstError == 0)
            firstError = code;
        levels.back().failed = true;
        return !continueOnError;
    };
    // Takes the folder just entered: lists it (nothing is deleted while the lists are built), deletes
    // its files and keeps its subfolders for later.
    const auto begin = [&](const std::string &folderName, const MountOf &folderSeen) {
        levels.push_back({folderName, folderSeen, {}, 0, false});
        std::vector<std::string> names, files;
        if (!entryNames(current.get(), names))
            return failed(errno);
        for (const std::string &entry : names) {
            struct stat st {};
            if (::fstatat(current.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue; // gone meanwhile
            (S_ISDIR(st.st_mode) ? levels.back().subfolders : files).push_back(entry);
        }
        for (const std::string &f : files)
            if (failed(result(::unlinkat(current.get(), f.c_str(), 0))))
                return true;
        return false;
    };

    if (begin(name, seen))
        return firstError;
    for (;;) {
        Level &level = levels.back();
        if (level.next < level.subfolders.size()) {
            const std::string sub = level.subfolders[level.next++];
            Fd child;
            MountOf childSeen;
            if (failed(enter(current.get(), sub, mount, false, child, childSeen)))
                return firstError;
            if (!child.ok())
                continue;
            current = std::move(child);
            if (begin(sub, childSeen))
                return firstError;
            continue;
        }
        if (levels.size() == 1)
            break;
        // Every entry is handled: back up to the folder above, which must be the one the walk came
        // from; then this folder goes, unless something in it stayed.
        const Level done = std::move(levels.back());
        levels.pop_back();
        Fd up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        MountOf upSeen;
        if (!up.ok() || !upSeen.read(up.get(), "")) {
            failed(errno);
            return firstError;
        }
        if (!upSeen.sameMount(levels.back().seen) || upSeen.inode != levels.back().seen.inode) {
            failed(ESTALE); // moved or covered meanwhile: the way back is lost
            return firstError;
        }
        current = std::move(up);
        if (done.failed)
            levels.back().failed = true;
        else if (failed(result(::unlinkat(current.get(), done.name.c_str(), AT_REMOVEDIR))))
            return firstError;
    }
    if (firstError != 0)
        return firstError;
    current = Fd();
    return result(::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR));
}

// Passes from the held root down to the parent of relative's last name, each folder seen through the
// root's mount. 0, or ENOENT when a folder on the way is not there, EXDEV when one is another mount,
// ELOOP when one is a link, else the errno of the failure.
int openParentIn(const FileTree::VolumeRoot &root, const QString &relative, Fd &parent, MountOf &rootMount,
                 std::string &last)
{
    std::vector<std::string> names = namesOf(relative);
    if (names.empty() || std::find(names.begin(), names.end(), std::string("..")) != names.end())
        return EINVAL;
    if (!root.isHeld())
        return root.error();
    if (!rootMount.read(root.descriptor(), ""))
        return errno;
    last = names.back();
    names.pop_back();
    parent = Fd(::fcntl(root.descriptor(), F_DUPFD_CLOEXEC, 0));
    if (!parent.ok())
        return errno;
    for (const std::string &name : names) {
        parent = openPassage(parent.get(), name);
        MountOf seen;
        if (!parent.ok() || !seen.read(parent.get(), ""))
            return errno;
        if (!seen.sameMount(rootMount))
            return EXDEV;
    }
    return 0;
}

} // namespace

namespace FileTree {

// The path with its folders resolved and its last name kept, as the mount table spells a mount point
// (a link at the end is the entry itself, never its target).
static QString tablePath(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return info.absoluteFilePath();
    return folder == QLatin1String("/") ? u'/' + info.fileName() : folder + u'/' + info.fileName();
}

bool isMountPoint(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    MountOf self, parent;
    return self.read(QFile::encodeName(info.absoluteFilePath()).constData()) &&
           parent.read(QFile::encodeName(info.absolutePath()).constData()) && !self.sameMount(parent);
}

bool holdsMountPoint(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    if (isMountPoint(path))
        return true;
    const QString below = tablePath(path) + u'/';
    const QList<MountEntry> table = MountTable::read();
    return std::any_of(table.begin(), table.end(),
                       [&](const MountEntry &e) { return e.mountPoint.startsWith(below); });
}

VolumeRoot VolumeRoot::open(const QString &path)
{
    VolumeRoot root;
    const std::vector<std::string> names = namesOf(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    Fd folder = openPath(names);
    const int openError = folder.ok() ? 0 : errno;
    // Taken after the open: the descriptor keeps its mount alive, so no later mount can take over the
    // mount ID or device number seen here.
    root.m_identity = VolumeService::instance().identity(path);
    if (!folder.ok()) {
        root.m_error = openError == ENOENT ? ESTALE : openError;
        return root;
    }
    MountOf seen;
    if (!seen.read(folder.get(), "")) {
        root.m_error = errno;
        return root;
    }
    const VolumeIdentity &id = root.m_identity;
    if (!id.isValid() || quint64(seen.device) != id.device ||
        (seen.hasMountId && seen.mountId != quint64(id.mountId)) ||
        (id.rootInode != 0 && seen.inode != id.rootInode)) {
        root.m_error = ESTALE;
        return root;
    }
    root.m_fd = ::fcntl(folder.get(), F_DUPFD_CLOEXEC, 0);
    root.m_error = root.m_fd >= 0 ? 0 : errno;
    return root;
}

VolumeRoot::VolumeRoot(VolumeRoot &&other) noexcept
    : m_fd(other.m_fd), m_error(other.m_error), m_identity(std::move(other.m_identity))
{
    other.m_fd = -1;
    other.m_error = ESTALE;
}

VolumeRoot &VolumeRoot::operator=(VolumeRoot &&other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_error = other.m_error;
        m_identity = std::move(other.m_identity);
        other.m_fd = -1;
        other.m_error = ESTALE;
    }
    return *this;
}

bool VolumeRoot::isLost() const
{
    if (m_fd < 0)
        return false;
    // The file system itself is asked: a folder's attributes may still come from a cache. Its own
    // descriptor for the asking, which may be left behind: a stopped driver never answers. Nothing is
    // asked of it here, not even the root's attributes, which a driver gone or stopped does not give.
    const int fd = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Closed when the question is done with, or at once when the same one is under way already.
    const auto held = std::shared_ptr<int>(new int(fd), [](int *f) {
        ::close(*f);
        delete f;
    });
    // A stopped driver is asked once while it stays so, however often the run checks.
    const std::string question = "held root " + std::to_string(m_identity.mountId) + ' ' +
                                 std::to_string(m_identity.device) + ' ' +
                                 std::to_string(m_identity.rootInode);
    const std::optional<int> error =
        Within::shared<int>(question, QDeadlineTimer(FileSystemAnswerLimit), [held] {
            struct statvfs sv {};
            return ::fstatvfs(*held, &sv) == 0 ? 0 : errno;
        });
    return !error || *error == ENOTCONN || *error == EIO;
}

void VolumeRoot::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_error == 0)
        m_error = ESTALE;
}

int deleteTree(const QString &path, bool continueOnError)
{
    if (path.isEmpty())
        return 0;
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const Probe::Span span(Probe::Kind::TreeDeletion, absolute);
    std::vector<std::string> names = namesOf(absolute);
    if (names.empty())
        return EINVAL; // "/" itself
    const std::string name = names.back();
    names.pop_back();
    const Fd parent = openPath(names);
    MountOf mount;
    if (!parent.ok() || !mount.read(parent.get(), ""))
        return errno == ENOENT ? 0 : errno;
    return deleteEntry(parent.get(), name, mount, continueOnError);
}

int deleteTreeIn(const VolumeRoot &root, const QString &relative, bool continueOnError)
{
    const Probe::Span span(Probe::Kind::TreeDeletion, root.identity().mountPoint + u'/' + relative);
    Fd parent;
    MountOf rootMount;
    std::string name;
    if (const int err = openParentIn(root, relative, parent, rootMount, name))
        return err == ENOENT ? 0 : err;
    return deleteEntry(parent.get(), name, rootMount, continueOnError);
}

int removeEntryIn(const VolumeRoot &root, const QString &relative)
{
    Fd parent;
    MountOf rootMount;
    std::string name;
    if (const int err = openParentIn(root, relative, parent, rootMount, name))
        return err == ENOENT ? 0 : err;
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    return result(::unlinkat(parent.get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0));
}

} // namespace FileTree
