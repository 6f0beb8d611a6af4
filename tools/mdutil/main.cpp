// Stand-in for the macOS index utility. Linux keeps no Spotlight index: switching indexing off only
// reports the state; erasing removes the volume's index store folder and nothing else.
// A cleaning runs this three times per worker process: no Qt application object is made.
#include "tools/common/OneLine.h"
#include "volumes/FileTree.h"
#include "volumes/Volume.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

void usage()
{
    std::fputs("Usage: mdutil -i on|off VOLUME ...   switch indexing on or off\n"
               "       mdutil -d VOLUME ...          disable index activity\n"
               "       mdutil -E VOLUME ...          erase the volume's index store\n"
               "       mdutil -s VOLUME ...          show the indexing state\n"
               "VOLUME is the mount point of a volume.\n",
               stderr);
}

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

int eraseStore(const QString &volume)
{
    const QString store = QStringLiteral(".Spotlight-V100");
    struct stat st {};
    if (::lstat(QFile::encodeName(QDir(volume).filePath(store)).constData(), &st) != 0) {
        out(QStringLiteral("\tNo index store.\n"));
        return 0;
    }
    // The store is erased from the volume's root, while that is the volume just checked. A store where
    // something is mounted (another file system, or a folder of the volume bound there) is not the
    // volume's to erase, nor is any mount point below it: the tree deletion never enters one.
    const int rc = FileTree::deleteTreeIn(VolumeService::instance().identity(volume), store, true);
    if (rc == EXDEV) {
        std::fputs("\tError: something is mounted at the index store; left as it is.\n", stderr);
        return 1;
    }
    if (rc != 0) {
        std::fprintf(stderr, "\tError: could not erase the index store: %s\n", std::strerror(rc));
        return 1;
    }
    out(QStringLiteral("\tIndex store erased.\n"));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    if (args.isEmpty()) {
        usage();
        return 2;
    }
    const QString option = args.takeFirst();
    QString state;
    if (option == QLatin1String("-i")) {
        if (args.isEmpty() || (args.first() != QLatin1String("on") && args.first() != QLatin1String("off"))) {
            usage();
            return 2;
        }
        state = args.takeFirst();
    } else if (option != QLatin1String("-d") && option != QLatin1String("-E") &&
               option != QLatin1String("-s")) {
        usage();
        return 2;
    }
    if (args.isEmpty()) {
        usage();
        return 2;
    }

    int rc = 0;
    for (const QString &path : args) {
        if (!VolumeService::instance().isFatVolumeRoot(path)) {
            std::fprintf(stderr, "%s: not the mount point of a volume\n", oneLine(path).toUtf8().constData());
            rc = 1;
            continue;
        }
        out(oneLine(path) + QStringLiteral(":\n"));
        if (option == QLatin1String("-i"))
            out(state == QLatin1String("off") ? QStringLiteral("\tIndexing disabled.\n")
                                              : QStringLiteral("\tIndexing enabled.\n"));
        else if (option == QLatin1String("-d"))
            out(QStringLiteral("\tIndexing and searching disabled.\n"));
        else if (option == QLatin1String("-s"))
            out(QStringLiteral("\tIndexing disabled.\n"));
        else if (eraseStore(path) != 0)
            rc = 1;
    }
    return rc;
}
