// Benchmark of the search for a card's FUSE drivers, which every eject makes on the window's thread: the
// search on a quiet machine, then beside N processes that hold M descriptors each (sockets, pipes,
// anonymous inodes, files, character devices, as a busy desktop has them). The card is a real FAT32
// volume on a loop device, mounted through FUSE. Prints each round's time and the median of the rounds.
// Not a test: run it by hand (tests/bench/run_bench --drivers).
#include "fixtures/TestVolume.h"
#include "volumes/FuseDrivers.h"
#include "volumes/MountTable.h"
#include "volumes/Volume.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QTextStream out(stdout);

// A process that opens about descriptors descriptors of every common kind and waits to be killed; one
// that cannot open one (its descriptor limit) ends at once. -1 when no process could be started.
pid_t holder(int descriptors)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int n = 0; n < descriptors;) {
        int pair[2];
        bool opened = false;
        switch (n % 5) {
        case 0:
            opened = ::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0;
            n += 2;
            break;
        case 1:
            opened = ::pipe(pair) == 0;
            n += 2;
            break;
        case 2:
            opened = ::eventfd(0, 0) >= 0;
            ++n;
            break;
        case 3:
            opened = ::open("/etc/hostname", O_RDONLY) >= 0;
            ++n;
            break;
        default:
            opened = ::open("/dev/null", O_RDONLY) >= 0;
            ++n;
            break;
        }
        if (!opened)
            ::_exit(1);
    }
    for (;;)
        ::pause();
}

struct Figures {
    double median = 0, min = 0, max = 0;
};

template <typename F> Figures timed(int runs, F &&what)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        what();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

void print(const QString &what, const Figures &f)
{
    out << QStringLiteral("  %1  median %2 ms  (min %3, max %4)\n")
               .arg(what, -44)
               .arg(f.median, 0, 'f', 2)
               .arg(f.min, 0, 'f', 2)
               .arg(f.max, 0, 'f', 2);
    out.flush();
}

} // namespace

int main(int argc, char **argv)
{
    TestVolume::takeDownAfterEnd();
    QCoreApplication app(argc, argv);
    int processes = 300, descriptors = 100, runs = 21;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == QLatin1String("--processes"))
            processes = value;
        else if (args[i] == QLatin1String("--descriptors"))
            descriptors = value;
        else if (args[i] == QLatin1String("--runs"))
            runs = value;
    }
    // As many descriptors as the system lets a process have; the holders inherit the limit.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (processes < 0 || descriptors < 1 || runs < 1) {
        out << "usage: bench_drivers [--processes N] [--descriptors M] [--runs R]\n";
        return 2;
    }
    // Room for what a process holds anyway (its standard streams, the pair it opens last).
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && rlim_t(descriptors) + 8 > limit.rlim_cur) {
        out << "--descriptors " << descriptors << " is more than a process may open here ("
            << qulonglong(limit.rlim_cur) << " at most, its own few included)\n";
        return 2;
    }
    const QString why = TestVolume::missingCapability(TestVolume::Kind::Fat32);
    if (!why.isEmpty()) {
        out << "cannot make a volume here: " << why << "\n";
        return 2;
    }
    TestVolume card(TestVolume::Kind::Fat32, QStringLiteral("BENCH CARD"));
    if (!card.ok()) {
        out << card.error() << "\n";
        return 2;
    }
    dev_t device = 0;
    if (!MountTable::parseDevNumber(VolumeService::instance().facts(card.mountPoint()).deviceNumber,
                                    &device)) {
        out << "the card has no device\n";
        return 1;
    }
    bool found = true;
    const auto search = [&] {
        const QList<FuseDriver> drivers = FuseDrivers::holding(device, QStringLiteral("/proc"));
        found = found && drivers.size() == 1 && drivers.first().connections.size() == 1;
    };

    out << "the search for the FUSE drivers of a card (" << runs << " rounds each)\n";
    print(QStringLiteral("quiet machine"), timed(runs, search));
    std::vector<pid_t> holders;
    const auto endHolders = qScopeGuard([&holders] {
        for (const pid_t pid : holders)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : holders)
            ::waitpid(pid, nullptr, 0);
    });
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = holder(descriptors);
        if (pid < 0) {
            out << "could start only " << p << " of " << processes << " processes\n";
            return 1;
        }
        holders.push_back(pid);
    }
    // Every holder has opened its descriptors once its folder lists them all; one that has ended could
    // not.
    const auto listed = [](pid_t pid) {
        int n = 0;
        if (DIR *dir = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData())) {
            while (::readdir(dir))
                ++n;
            ::closedir(dir);
        }
        return n - 2;
    };
    for (const pid_t pid : holders) {
        while (listed(pid) < descriptors) {
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                holders.erase(std::find(holders.begin(), holders.end(), pid));
                out << "a process could not open " << descriptors << " descriptors\n";
                return 1;
            }
            QThread::msleep(5);
        }
    }
    print(QStringLiteral("beside %1 processes of %2 descriptors").arg(processes).arg(descriptors),
          timed(runs, search));
    if (!found) {
        out << "the card's driver was not found in every round: the figures above do not count\n";
        return 1;
    }
    return 0;
}
