// Benchmark of the search for a card's FUSE drivers, which every eject makes on the window's thread, and
// of the tools that must not make it for a card that names its device (mdutil -i off, diskutil info):
// each on a quiet machine, then beside N processes that hold M descriptors each (sockets, pipes,
// anonymous inodes, files, character devices, as a busy desktop has them). The card is a real FAT32
// volume on a loop device, mounted through FUSE, naming its device. A tool is timed as a whole process,
// wall clock and processor time; --baseline DIR times another build's tools (its Helpers/Tools) beside
// these. Prints the median of the rounds, with their least and most.
// Not a test: run it by hand (tests/bench/run_bench --drivers).
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/MountTable.h"
#include "volumes/FuseDrivers.h"
#include "volumes/Volume.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

Figures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// A tool's run, as a whole process: its wall-clock and its processor time (user and system), in ms; both
// negative when it did not run to a clean end.
std::pair<double, double> toolRun(const QString &program, const QStringList &args)
{
    QElapsedTimer t;
    t.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<QByteArray> words{QFile::encodeName(program)};
        for (const QString &a : args)
            words.push_back(QFile::encodeName(a));
        std::vector<char *> argv;
        for (QByteArray &w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage used{};
    if (pid < 0 || ::wait4(pid, &status, 0, &used) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {-1, -1};
    const auto ms = [](const timeval &tv) { return tv.tv_sec * 1e3 + tv.tv_usec / 1e3; };
    return {t.nsecsElapsed() / 1e6, ms(used.ru_utime) + ms(used.ru_stime)};
}

template <typename F> Figures timed(int runs, F &&what)
{
    std::vector<double> ms;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer t;
        t.start();
        what();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return figures(ms);
}

void print(const QString &what, const Figures &f)
{
    out << QStringLiteral("  %1  median %2 ms  (min %3, max %4)\n")
               .arg(what, -72)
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
    QString baseline; // another build's tools folder
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i + 1 < args.size(); i += 2) {
        const int value = args[i + 1].toInt();
        if (args[i] == QLatin1String("--processes"))
            processes = value;
        else if (args[i] == QLatin1String("--descriptors"))
            descriptors = value;
        else if (args[i] == QLatin1String("--runs"))
            runs = value;
        else if (args[i] == QLatin1String("--baseline"))
            baseline = args[i + 1];
    }
    // As many descriptors as the system lets a process have; the holders inherit the limit.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (processes < 0 || descriptors < 1 || runs < 1) {
        out << "usage: bench_drivers [--processes N] [--descriptors M] [--runs R] [--baseline TOOLS]\n";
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
        int holding = 0;
        for (const FuseDriver &d : FuseDrivers::all(QStringLiteral("/proc")))
            holding += d.blockDevices.contains(device);
        found = found && holding == 1;
    };
    bool toolsRan = true;
    const auto tools = [&](const QString &where) {
        QStringList dirs{Bundle::toolsDir()};
        if (!baseline.isEmpty())
            dirs << baseline;
        for (const QStringList &command :
             {QStringList{"mdutil", "-i", "off"}, QStringList{"diskutil", "info"}})
            for (const QString &dir : dirs) {
                std::vector<double> wall, cpu;
                for (int r = 0; r < runs; ++r) {
                    const auto [w, c] =
                        toolRun(dir + u'/' + command.first(), command.mid(1) << card.mountPoint());
                    toolsRan = toolsRan && w >= 0;
                    wall.push_back(w);
                    cpu.push_back(c);
                }
                const QString name =
                    command.join(u' ') + (dir == baseline ? " (baseline)" : "") + ", " + where;
                print(name + ", wall", figures(wall));
                print(name + ", processor", figures(cpu));
            }
    };

    out << "the search for the FUSE drivers of a card, and the tools on it (" << runs << " rounds each)\n";
    print(QStringLiteral("the search, quiet machine"), timed(runs, search));
    tools(QStringLiteral("quiet"));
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
    const QString busy =
        QStringLiteral("beside %1 processes of %2 descriptors").arg(processes).arg(descriptors);
    print(QStringLiteral("the search, ") + busy, timed(runs, search));
    tools(busy);
    if (!found || !toolsRan) {
        out << (found ? "a tool did not run to a clean end"
                      : "the card's driver was not found in every round")
            << ": the figures above do not count\n";
        return 1;
    }
    return 0;
}
