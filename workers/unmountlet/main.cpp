// The eject's UDisks2 helper: asks UDisks2 on the system bus to unmount one mount of a device and
// says by its exit code what came of it (workers/Unmountlet.h). Whoever started it kills it at its
// deadline.
#include "workers/Unmountlet.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != QLatin1String("force"))) {
        std::fprintf(stderr, "usage: %s DEVICE MOUNTPOINT [force]\n", Unmountlet::Helper);
        return Unmountlet::Usage;
    }
    return Unmountlet::unmount(args[0], args[1], args.size() == 3);
}
