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
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

QTextStream out(stdout);

// A process that opens about descriptors descriptors of every common kind and waits to be killed.
pid_t holder(int descriptors)
{
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    for (int n = 0; n < descriptors;) {
        int pair[2];
        switch (n % 5) {
        case 0:
            if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0)
                n += 2;
            break;
        case 1:
            if (::pipe(pair) == 0)
                n += 2;
            break;
        case 2:
            n += ::eventfd(0, 0) >= 0;
            break;
        case 3:
            n += ::open("/etc/hostname", O_RDONLY) >= 0;
            break;
        default:
            n += ::open("/dev/null", O_RDONLY) >= 0;
            break;
        }
        if (n == 0)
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
    if (processes < 0 || descriptors < 1 || runs < 1)
        qFatal("usage: bench_drivers [--processes N] [--descriptors M] [--runs R]");
    const QString why = TestVolume::missingCapability(TestVolume::Kind::Fat32);
    if (!why.isEmpty())
        qFatal("cannot make a volume here: %s", qPrintable(why));
    TestVolume card(TestVolume::Kind::Fat32, QStringLiteral("BENCH CARD"));
    if (!card.ok())
        qFatal("%s", qPrintable(card.error()));
    dev_t device = 0;
    if (!MountTable::parseDevNumber(VolumeService::instance().facts(card.mountPoint()).deviceNumber, &device))
        qFatal("the card has no device");
    const auto search = [&] {
        const QList<FuseDriver> drivers = FuseDrivers::holding(device, QStringLiteral("/proc"));
        if (drivers.size() != 1 || drivers.first().connections.size() != 1)
            qFatal("the card's driver was not found");
    };

    out << "the search for the FUSE drivers of a card (" << runs << " rounds each)\n";
    print(QStringLiteral("quiet machine"), timed(runs, search));
    std::vector<pid_t> holders;
    for (int p = 0; p < processes; ++p)
        holders.push_back(holder(descriptors));
    // Every holder has opened its descriptors once its folder lists them all.
    const auto listed = [](pid_t pid) {
        int n = 0;
        if (DIR *dir = ::opendir(QStringLiteral("/proc/%1/fd").arg(pid).toLocal8Bit().constData())) {
            while (::readdir(dir))
                ++n;
            ::closedir(dir);
        }
        return n - 2;
    };
    for (const pid_t pid : holders)
        while (listed(pid) < descriptors)
            QThread::msleep(5);
    print(QStringLiteral("beside %1 processes of %2 descriptors").arg(processes).arg(descriptors),
          timed(runs, search));
    for (const pid_t pid : holders)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : holders)
        ::waitpid(pid, nullptr, 0);
    return 0;
}
