// Stand-in for the macOS disk utility: "info" and "unmount" of a mounted volume.
// "info" prints one fact per line: a value from outside (a label, a folder name) has every character that
// could break its line printed as "?" (tools/common/OneLine.h), so no name can add a line of its own.
#include "tools/common/OneLine.h"
#include "volumes/Volume.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

void usage()
{
    std::fputs("Usage: diskutil info PATH\n"
               "       diskutil unmount [force] PATH\n"
               "PATH is the mount point of a volume or its device node.\n",
               stderr);
}

void out(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

void line(const char *key, const QString &value)
{
    const QString k = QString::fromLatin1(key) + u':';
    out(QStringLiteral("   %1%2\n").arg(k, -25).arg(oneLine(value)));
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("Yes") : QStringLiteral("No");
}

QString size(quint64 bytes)
{
    static const char *units[] = {"B", "KB", "MB", "GB", "TB", "PB"};
    double v = double(bytes);
    int u = 0;
    while (v >= 1000.0 && u < 5) {
        v /= 1000.0;
        ++u;
    }
    const QString shortForm = u == 0 ? QStringLiteral("%1 B").arg(bytes)
                                     : QStringLiteral("%1 %2").arg(v, 0, 'f', 1).arg(QLatin1String(units[u]));
    return QStringLiteral("%1 (%2 Bytes)").arg(shortForm).arg(bytes);
}

// A volume given by its mount point or its device node, or nothing: the whole of a file system on a
// block device, whatever its type. Found by the mount table and what ties a mount to its device: no file
// system is asked anything but what it is, and only one that may be the volume, no longer than a limit,
// so a stuck driver (the volume's own, or another one's listed before it) cannot hold the tool.
VolumeFacts findVolume(const QString &arg)
{
    VolumeService &vs = VolumeService::instance();
    const VolumeFacts atPath = vs.tableFacts(arg);
    if (atPath.isMountRoot && (atPath.wholeDeviceMount || atPath.untied || atPath.unanswered))
        return atPath;
    if (arg.startsWith(QLatin1String("/dev/"))) {
        const QString mountPoint = vs.mountPointOfDevice(arg);
        if (!mountPoint.isEmpty())
            return vs.tableFacts(mountPoint);
    }
    return atPath.deviceUntold ? atPath : VolumeFacts();
}

// Why a path is no volume here, when the system leaves it open.
void notFound(const QString &arg, const VolumeFacts &f)
{
    if (f.unanswered) {
        std::fprintf(stderr, "The volume at %s does not answer: %s\n",
                     oneLine(f.mountPoint).toUtf8().constData(), std::strerror(ETIMEDOUT));
        return;
    }
    std::fprintf(stderr, "Could not find disk: %s\n", oneLine(arg).toUtf8().constData());
    if (f.deviceUntold)
        std::fputs("The system does not tell which device this FUSE mount reads: mount it naming its device "
                   "(fsname=/dev/...).\n",
                   stderr);
}

int info(const QString &arg)
{
    const VolumeFacts found = findVolume(arg);
    // Sizes and writeability are asked of the one volume found, and only while it is still there.
    const bool volume = found.isMountRoot && found.wholeDeviceMount;
    const VolumeFacts f = volume ? VolumeService::instance().facts(found.mountPoint) : VolumeFacts();
    if (!f.mounted || !f.isMountRoot || !f.wholeDeviceMount || f.mountPoint != found.mountPoint ||
        f.unanswered) {
        notFound(arg, f.unanswered ? f : found);
        return 1;
    }
    const QString ident = f.deviceNode.isEmpty() ? f.mountSource : f.deviceNode.mid(5);
    line("Device Identifier", ident);
    line("Device Node", f.deviceNode);
    line("Whole", yesNo(!f.deviceNode.isEmpty() && f.deviceNode == f.wholeDisk));
    line("Part of Whole", f.wholeDisk.mid(5));
    out(QStringLiteral("\n"));
    line("Volume Name", f.name);
    line("Mounted", yesNo(true));
    line("Mount Point", f.mountPoint);
    out(QStringLiteral("\n"));
    line("File System Personality", f.personality);
    line("Type (Bundle)", f.fsType);
    line("File System Version", f.fsVersion);
    line("Volume Label", f.label);
    out(QStringLiteral("\n"));
    line("Removable Media", f.removableMedia ? QStringLiteral("Removable") : QStringLiteral("Fixed"));
    line("Ejectable", yesNo(f.ejectable));
    line("Read-Only Media", yesNo(f.readOnlyMedia));
    line("Read-Only Volume", yesNo(f.readOnlyVolume));
    line("Boot Volume", yesNo(f.bootOrSystem));
    out(QStringLiteral("\n"));
    line("Volume Total Space", size(f.totalBytes));
    line("Volume Free Space", size(f.freeBytes));
    line("Allocation Block Size", QStringLiteral("%1 Bytes").arg(f.blockSize));
    return 0;
}

int unmount(const QString &arg, bool force)
{
    // Only a FAT or exFAT volume is acted on.
    const VolumeFacts f = findVolume(arg);
    if (!f.isFatVolume() && !(f.untied && f.isMountRoot && f.fatFamily)) {
        notFound(arg, f);
        return 1;
    }
    const int rc = VolumeService::instance().unmount(f.mountPoint, force);
    const QString what = QStringLiteral("Volume %1 on %2").arg(oneLine(f.name), f.deviceNode.mid(5));
    if (rc == 0) {
        out(what + QStringLiteral(" unmounted\n"));
        return 0;
    }
    std::fprintf(stderr, "%s failed to unmount: %s\n", what.toUtf8().constData(), std::strerror(rc));
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    if (args.size() == 2 && args[0] == QLatin1String("info"))
        return info(args[1]);
    // A failed unmount names its reason in the user's language, which the application object sets up
    // (the C library's locale); a report needs none.
    if (args.size() == 2 && args[0] == QLatin1String("unmount")) {
        QCoreApplication app(argc, argv);
        return unmount(args[1], false);
    }
    if (args.size() == 3 && args[0] == QLatin1String("unmount") && args[1] == QLatin1String("force")) {
        QCoreApplication app(argc, argv);
        return unmount(args[2], true);
    }
    usage();
    return 2;
}
