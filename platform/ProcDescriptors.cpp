/*
 * Lists a /proc descriptor folder by parsing its entry names as numbers, without opening the files
 * they name. ofThisProcess() also drops the descriptor used for the listing.
 */
#include "platform/ProcDescriptors.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

QList<int> list(int atFd, const char *path, bool own)
{
    QList<int> fds;
    const int folder = ::openat(atFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return fds;
    DIR *dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return fds;
    }
    while (const dirent *e = ::readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(e->d_name, &end, 10);
        // Only wholly numeric names count, so "." and ".." drop out. The listing's own descriptor
        // shows up only in this process's folder.
        if (end != e->d_name && *end == '\0' && !(own && fd == folder))
            fds << int(fd);
    }
    ::closedir(dir);
    return fds;
}

} // namespace

namespace ProcDescriptors {

QList<int> listed(int atFd, const char *path)
{
    return list(atFd, path, false);
}

QList<int> ofThisProcess()
{
    return list(AT_FDCWD, "/proc/self/fd", true);
}

} // namespace ProcDescriptors
