#include "platform/FileTree.h"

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

int deleteFolder(const std::string &folder, dev_t device, bool continueOnError)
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
        struct stat st {};
        int code = 0;
        if (::lstat(sub.c_str(), &st) != 0)
            code = errno;
        else if (st.st_dev != device)
            code = removeEntry(sub, true); // another file system's root: never entered
        else
            code = deleteFolder(sub, device, continueOnError);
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

bool isMountPoint(const QString &path)
{
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    struct stat st {};
    struct stat parent {};
    return ::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::lstat(QFile::encodeName(info.absolutePath()).constData(), &parent) == 0 &&
           st.st_dev != parent.st_dev;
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
    return deleteFolder(p, st.st_dev, continueOnError);
}

} // namespace FileTree
