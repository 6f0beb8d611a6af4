#include "platform/FileTree.h"

#include "platform/MountOf.h"
#include "platform/MountTable.h"
#include "platform/Probe.h"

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

int removeEntry(const std::string &path, bool directory)
{
    const int rc = directory ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    return rc == 0 ? 0 : errno;
}

int deleteFolder(const std::string &folder, const MountOf &mount, bool continueOnError)
{
    std::vector<std::string> names, files, subfolders;
    if (!FileTree::entryNames(folder, names))
        return errno;

    // Sort the entries first; nothing is deleted while the lists are built.
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue; // gone meanwhile
        if (S_ISDIR(st.st_mode))
            subfolders.push_back(path);
        else
            files.push_back(path);
    }

    int firstError = 0;
    const auto note = [&](int code) {
        if (code != 0 && firstError == 0)
            firstError = code;
        return code != 0 && !continueOnError;
    };
    for (const std::string &f : files)
        if (note(removeEntry(f, false)))
            return firstError;
    for (const std::string &sub : subfolders) {
        MountOf subMount;
        int code = 0;
        if (!subMount.read(sub.c_str()))
            code = errno;
        else if (!subMount.sameMount(mount))
            code =
                removeEntry(sub, true); // another mount's root, of this file system or another: never entered
        else
            code = deleteFolder(sub, mount, continueOnError);
        if (note(code))
            return firstError;
    }
    if (firstError != 0)
        return firstError;
    return removeEntry(folder, true);
}

} // namespace

namespace FileTree {

bool entryNames(const std::string &folder, std::vector<std::string> &names)
{
    names.clear();
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    while (const dirent *e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return true;
}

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
    if (!self.read(QFile::encodeName(info.absoluteFilePath()).constData()) ||
        !parent.read(QFile::encodeName(info.absolutePath()).constData()))
        return false;
    if (self.device != parent.device)
        return true;
    if (self.hasMountId && parent.hasMountId)
        return self.mountId != parent.mountId;
    // No mount IDs from this kernel: the mount table knows every mount point.
    const QString at = tablePath(path);
    const QList<MountEntry> table = MountTable::read();
    return std::any_of(table.begin(), table.end(), [&](const MountEntry &e) { return e.mountPoint == at; });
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
    const Probe::Span span(Probe::Kind::TreeDeletion, path);
    const std::string p = QFile::encodeName(path).toStdString();
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0)
        return 0;
    if (!S_ISDIR(st.st_mode))
        return removeEntry(p, false); // a link to a folder is an entry: the link goes, its target stays
    // The folder itself may be where another file system is mounted: nothing of that is ours.
    if (isMountPoint(path))
        return EBUSY;
    MountOf mount;
    if (!mount.read(p.c_str()))
        return errno;
    return deleteFolder(p, mount, continueOnError);
}

} // namespace FileTree
