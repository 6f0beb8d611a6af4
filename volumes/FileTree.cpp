#include "volumes/FileTree.h"

#include "platform/Probe.h"
#include "volumes/MountOf.h"
#include "volumes/MountTable.h"
#include "volumes/Volume.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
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

// A folder, never a link to one: a link at the name fails with ELOOP, anything else with ENOTDIR.
Fd openFolder(int dirFd, const std::string &name)
{
    return Fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
}

std::vector<std::string> namesOf(const QString &path)
{
    std::vector<std::string> names;
    for (const QString &part : path.split(u'/', Qt::SkipEmptyParts))
        if (part != QLatin1String("."))
            names.push_back(QFile::encodeName(part).toStdString());
    return names;
}

// The folder at an absolute path, opened one name at a time from "/" so that no link on the way is
// followed; ".." is never taken. Invalid, with errno set, when that fails.
Fd openPath(const std::vector<std::string> &names)
{
    Fd folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    for (const std::string &name : names) {
        if (!folder.ok())
            break;
        if (name == "..") {
            errno = EINVAL;
            return Fd();
        }
        folder = openFolder(folder.get(), name);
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

int deleteEntry(int parentFd, const std::string &name, const MountOf &mount, bool continueOnError,
                bool named);

// Deletes what an opened folder holds; the folder itself stays.
int deleteContents(int folderFd, const MountOf &mount, bool continueOnError)
{
    std::vector<std::string> names, files, subfolders;
    if (!entryNames(folderFd, names))
        return errno;
    // Sort the entries first; nothing is deleted while the lists are built.
    for (const std::string &name : names) {
        struct stat st {};
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        (S_ISDIR(st.st_mode) ? subfolders : files).push_back(name);
    }

    int firstError = 0;
    const auto note = [&](int code) {
        if (code != 0 && firstError == 0)
            firstError = code;
        return code != 0 && !continueOnError;
    };
    for (const std::string &f : files)
        if (note(result(::unlinkat(folderFd, f.c_str(), 0))))
            return firstError;
    for (const std::string &sub : subfolders)
        if (note(deleteEntry(folderFd, sub, mount, continueOnError, false)))
            return firstError;
    return firstError;
}

// Deletes the entry name of the folder parentFd: a folder with its whole tree, anything else (a link
// too) as itself. A folder seen through another mount than the deletion's is never read: named for
// deletion it is refused (EXDEV), inside the tree it stays as the mount point it is (EBUSY).
int deleteEntry(int parentFd, const std::string &name, const MountOf &mount, bool continueOnError, bool named)
{
    struct stat st {};
    if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode))
        return result(::unlinkat(parentFd, name.c_str(), 0));
    const Fd folder = openFolder(parentFd, name);
    if (!folder.ok()) {
        const int err = errno;
        if (err == ENOENT)
            return 0;
        // Replaced by a link or a file since it was looked at: that entry goes, nothing is followed.
        if (err == ELOOP || err == ENOTDIR)
            return result(::unlinkat(parentFd, name.c_str(), 0));
        return err;
    }
    MountOf seen;
    if (!seen.read(folder.get(), ""))
        return errno;
    if (!seen.sameMount(mount))
        return named ? EXDEV : EBUSY;
    if (const int code = deleteContents(folder.get(), mount, continueOnError))
        return code;
    return result(::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR));
}

// Opens the volume's root and the folders down to the parent of relative's last name, each seen
// through the root's mount. 0, or ESTALE when the root is no longer the one checked, ENOENT when a
// folder on the way is not there, EXDEV when one is another mount, else the errno of the failure.
int openParentIn(const VolumeIdentity &volume, const QString &relative, Fd &parent, MountOf &rootMount,
                 std::string &last)
{
    std::vector<std::string> names = namesOf(relative);
    if (!volume.isValid() || names.empty() ||
        std::find(names.begin(), names.end(), std::string("..")) != names.end())
        return EINVAL;
    parent = openPath(namesOf(volume.mountPoint));
    if (!parent.ok())
        return errno == ENOENT ? ESTALE : errno;
    if (!rootMount.read(parent.get(), ""))
        return errno;
    if (quint64(rootMount.device) != volume.device ||
        (rootMount.hasMountId && rootMount.mountId != quint64(volume.mountId)) ||
        (volume.rootInode != 0 && rootMount.inode != volume.rootInode))
        return ESTALE;
    last = names.back();
    names.pop_back();
    for (const std::string &name : names) {
        parent = openFolder(parent.get(), name);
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
    return deleteEntry(parent.get(), name, mount, continueOnError, true);
}

int deleteTreeIn(const VolumeIdentity &volume, const QString &relative, bool continueOnError)
{
    const Probe::Span span(Probe::Kind::TreeDeletion, volume.mountPoint + u'/' + relative);
    Fd parent;
    MountOf rootMount;
    std::string name;
    if (const int err = openParentIn(volume, relative, parent, rootMount, name))
        return err == ENOENT ? 0 : err;
    return deleteEntry(parent.get(), name, rootMount, continueOnError, true);
}

int removeEntryIn(const VolumeIdentity &volume, const QString &relative)
{
    Fd parent;
    MountOf rootMount;
    std::string name;
    if (const int err = openParentIn(volume, relative, parent, rootMount, name))
        return err == ENOENT ? 0 : err;
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    return result(::unlinkat(parent.get(), name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0));
}

} // namespace FileTree
