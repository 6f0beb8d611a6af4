#include "volumes/FuseDrivers.h"

#include "platform/MountTable.h"
#include "platform/ProcDescriptors.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t MostThreads = 4;
constexpr size_t ProcessesForAThread = 64;

// The connection a /dev/fuse descriptor serves, as the mount table numbers it; empty when not told.
QString connectionOf(int procFd, const char *fdinfo)
{
    const int f = ::openat(procFd, fdinfo, O_RDONLY | O_CLOEXEC);
    if (f < 0)
        return {};
    char text[1024];
    const ssize_t n = ::read(f, text, sizeof text - 1);
    ::close(f);
    if (n <= 0)
        return {};
    text[n] = '\0';
    const char *line = std::strstr(text, "fuse_connection:");
    if (!line)
        return {};
    char *end = nullptr;
    // The kernel's own device number: 12 bits of major above 20 of minor.
    const unsigned long long dev = std::strtoull(line + 16, &end, 10);
    return end == line + 16 ? QString() : QStringLiteral("%1:%2").arg(dev >> 20).arg(dev & 0xfffff);
}

// The block devices a process's descriptor folder (relative to at) holds open; with fuseFds, the
// descriptors of /dev/fuse among them.
QList<dev_t> blockDevicesIn(int at, const char *fdFolder, QList<int> *fuseFds)
{
    QList<dev_t> devices;
    // A process gone meanwhile, or one of another user, shows no descriptors.
    const int fdDir = ::openat(at, fdFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0)
        return devices;
    const dev_t fuseDevice = makedev(10, 229);
    for (const int fd : ProcDescriptors::listed(fdDir, ".")) {
        char name[16];
        std::snprintf(name, sizeof name, "%d", fd);
        // Only what the system already knows of the file: a file on a FUSE volume whose driver is
        // stuck would otherwise hold the search until that driver answers. One call a descriptor:
        // reading its name first to pass over sockets and pipes costs as much as this.
        struct statx st {};
        if (::statx(fdDir, name, AT_STATX_DONT_SYNC, STATX_TYPE, &st) != 0)
            continue;
        const dev_t rdev = makedev(st.stx_rdev_major, st.stx_rdev_minor);
        if (S_ISBLK(st.stx_mode) && !devices.contains(rdev))
            devices << rdev;
        else if (fuseFds && S_ISCHR(st.stx_mode) && rdev == fuseDevice)
            *fuseFds << fd;
    }
    ::close(fdDir);
    return devices;
}

// The process pid under procFd when it holds /dev/fuse.
std::optional<FuseDriver> driverOf(int procFd, long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "%ld/fd", pid);
    FuseDriver driver;
    driver.pid = pid_t(pid);
    QList<int> fuseFds;
    driver.blockDevices = blockDevicesIn(procFd, path, &fuseFds);
    if (fuseFds.isEmpty())
        return std::nullopt;
    for (const int fd : std::as_const(fuseFds)) {
        std::snprintf(path, sizeof path, "%ld/fdinfo/%d", pid, fd);
        const QString connection = connectionOf(procFd, path);
        if (connection.isEmpty())
            ++driver.untold;
        else if (!driver.connections.contains(connection))
            driver.connections << connection;
    }
    return driver;
}

// Every process under procRoot but this one that driverOf() takes. A busy desktop has tens of
// thousands of descriptors and the system asks for each: the processes are shared among a few threads,
// so that the caller (the window's thread) waits a fraction of the time. Where no thread can be had
// (the user's process limit reached), the caller does the share of each one that did not start.
QList<FuseDriver> search(const QString &procRoot)
{
    QList<FuseDriver> found;
    const int procFd = ::open(QFile::encodeName(procRoot).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (procFd < 0)
        return found;
    const auto closeProc = qScopeGuard([procFd] { ::close(procFd); });
    std::vector<long> pids;
    const int listFd = ::fcntl(procFd, F_DUPFD_CLOEXEC, 0);
    DIR *processes = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (processes) {
        const pid_t self = ::getpid();
        while (const dirent *p = ::readdir(processes)) {
            char *end = nullptr;
            const long pid = std::strtol(p->d_name, &end, 10);
            if (end != p->d_name && *end == '\0' && pid != self)
                pids.push_back(pid);
        }
        ::closedir(processes);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    const size_t threads = pids.size() < ProcessesForAThread
                               ? 1
                               : std::min<size_t>(MostThreads, std::thread::hardware_concurrency());
    std::vector<std::vector<std::pair<size_t, FuseDriver>>> each(std::max<size_t>(threads, 1));
    const auto work = [&](size_t k) {
        for (size_t i = k; i < pids.size(); i += each.size())
            if (std::optional<FuseDriver> driver = driverOf(procFd, pids[i]))
                each[k].emplace_back(i, std::move(*driver));
    };
    std::vector<std::thread> helpers;
    size_t started = 1;
    try {
        for (; started < each.size(); ++started)
            helpers.emplace_back(work, started);
    } catch (const std::system_error &) {
        // No thread to be had: the shares of those that did not start are done here.
    }
    for (size_t k = started; k < each.size(); ++k)
        work(k);
    work(0);
    for (std::thread &t : helpers)
        t.join();
    std::vector<std::pair<size_t, FuseDriver>> all;
    for (auto &part : each)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &entry : all)
        found << std::move(entry.second);
    return found;
}

// The process's start time, the 22nd field of its stat line: a pid handed out again has another.
QByteArray startTime(const QString &procRoot, pid_t pid)
{
    QFile stat(QStringLiteral("%1/%2/stat").arg(procRoot).arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name in parentheses may hold blanks and parentheses of its own.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 19 ? fields[19] : QByteArray();
}

} // namespace

namespace FuseDrivers {

QList<FuseDriver> all(const QString &procRoot)
{
    QList<FuseDriver> drivers = search(procRoot);
    for (FuseDriver &d : drivers)
        d.startTime = startTime(procRoot, d.pid);
    return drivers;
}

bool stillHolds(const FuseDriver &driver, dev_t device, const QString &procRoot)
{
    const QByteArray now = startTime(procRoot, driver.pid);
    if (now.isEmpty() || now != driver.startTime)
        return false;
    const QByteArray fdFolder = QFile::encodeName(QStringLiteral("%1/%2/fd").arg(procRoot).arg(driver.pid));
    return blockDevicesIn(AT_FDCWD, fdFolder.constData(), nullptr).contains(device);
}

} // namespace FuseDrivers
