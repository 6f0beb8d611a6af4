// The search for FUSE drivers in a process of its own, with no process left to its user, so that a
// test can see it do without threads (run it as a user other than root, whom the limit does not bind).
//   px_driversearch PROC CONNECTION   prints whether a thread could still be started, how many drivers
//                                     of CONNECTION the search found under PROC, and how many
//                                     descriptors it left open; exits with 0
#include "platform/ProcDescriptors.h"
#include "volumes/FuseDrivers.h"

#include <QFile>

#include <cstdio>
#include <sys/resource.h>
#include <system_error>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: px_driversearch PROC CONNECTION\n", stderr);
        return 2;
    }
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) {
        std::perror("setrlimit");
        return 2;
    }
    bool threads = true;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error &) {
        threads = false;
    }
    const qsizetype before = ProcDescriptors::ofThisProcess().size();
    qsizetype drivers = 0;
    for (const FuseDriver &d : FuseDrivers::all(QFile::decodeName(argv[1])))
        drivers += d.connections.contains(QString::fromLatin1(argv[2]));
    const qsizetype after = ProcDescriptors::ofThisProcess().size();
    std::printf("threads %s\ndrivers %lld\nleft open %lld\n", threads ? "yes" : "no",
                static_cast<long long>(drivers), static_cast<long long>(after - before));
    return 0;
}
