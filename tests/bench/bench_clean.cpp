// Benchmark of a whole cleaning: two identical FAT32 volumes of about 20,000 files, about 4,000 of
// them junk of every kind. One is cleaned by the application's own code path (the main window in this
// process, a real drop, Clean, the real workers and tools), the other by one plain `find … -delete`
// of the same junk, an `rm -rf` of the junk folders and an unmount. Prints both wall times, their
// ratio and the peak memory of this process and of its largest child. Not a test: run it by hand
// (tests/bench/run_bench).
#include "cleaning/Window1.h"
#include "core/Module1.h"
#include "e2e/VolumeDrag.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"
#include "platform/Worker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>

#include <cstdio>
#include <sys/mount.h>
#include <sys/resource.h>

namespace {

QTextStream out(stdout);

void write(const QString &path, const QByteArray &bytes)
{
    if (!writeFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
}

struct Counts {
    int user = 0;
    int junk = 0;
};

// The same tree on every call: 40 x 20 folders of 20 user files each; in each folder a .DS_Store, two
// AppleDouble companions, a Thumbs.db in every second folder and a user-named file in every fourth;
// the volume-level junk folders spread over small folders (FAT folders get slow when they grow).
Counts populate(const QString &root)
{
    Counts c;
    const QByteArray appleDouble = Junk::appleDoubleBytes();
    const QByteArray userBytes(700, 'u');
    int folder = 0;
    for (int top = 0; top < 40; ++top) {
        for (int sub = 0; sub < 20; ++sub, ++folder) {
            const QString dir = root + QStringLiteral("/Album %1/Roll %2/").arg(top).arg(sub);
            for (int f = 0; f < 20; ++f)
                write(dir + QStringLiteral("IMG_%1.JPG").arg(f, 4, 10, QChar(u'0')), userBytes);
            c.user += 20;
            write(dir + ".DS_Store", QByteArray(6148, '\0'));
            write(dir + "._IMG_0000.JPG", appleDouble);
            write(dir + "._IMG_0001.JPG", appleDouble);
            c.junk += 3;
            if (folder % 2 == 0) {
                write(dir + "Thumbs.db", QByteArray(1024, 't'));
                ++c.junk;
            }
            if (folder % 4 == 0) {
                write(dir + "backup.tmp", "user-named junk\n");
                ++c.junk;
            }
        }
    }
    const auto spread = [&](const QString &base, int files) {
        for (int i = 0; i < files; ++i)
            write(root + base + QStringLiteral("/%1/item%2").arg(i / 20).arg(i % 20), QByteArray(300, 'j'));
        c.junk += files;
    };
    spread("/.Spotlight-V100/Store-V2", 300);
    spread("/.Trashes/501", 200);
    spread("/.fseventsd", 200);
    spread("/.TemporaryItems/folders.501", 60);
    spread("/TrueDelete", 60);
    write(root + "/.apdisk", "<plist/>\n");
    write(root + "/.vbt5", QByteArray(64, 'v'));
    c.junk += 2;
    return c;
}

qint64 maxRssKiB(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bundle::putToolsOnPath();
    const QString why = TestVolume::missingCapability(TestVolume::Kind::Fat32);
    if (!why.isEmpty()) {
        out << "cannot make volumes: " << why << Qt::endl;
        return 2;
    }
    TestVolume::Options size;
    size.sizeMiB = 256;
    TestVolume app1(TestVolume::Kind::Fat32, QStringLiteral("BENCH APP"), size);
    TestVolume plain(TestVolume::Kind::Fat32, QStringLiteral("BENCH FIND"), size);
    if (!app1.ok() || !plain.ok()) {
        out << "cannot make volumes: " << app1.error() << plain.error() << Qt::endl;
        return 2;
    }

    QElapsedTimer fill;
    fill.start();
    // What the fresh volumes already show (fusefat lists the label as an entry of the root folder).
    const QStringList freshA = Junk::listTree(app1.mountPoint());
    const QStringList freshB = Junk::listTree(plain.mountPoint());
    const Counts counts = populate(app1.mountPoint());
    populate(plain.mountPoint());
    out << "volumes: 2 x FAT32 256 MiB, " << counts.user + counts.junk << " files each, " << counts.junk
        << " junk (filled in " << fill.elapsed() / 1000.0 << " s)" << Qt::endl;
    const qint64 rssBefore = maxRssKiB(RUSAGE_SELF);

    // The application: every option on, the user-named file in the list.
    Module1::PlaySound = false;
    Module1::DeleteThumbsDB = true;
    Module1::DeleteVBT5File = true;
    Module1::DeleteUserSelectedFiles = true;
    Module1::DirFileListItems = {QStringLiteral("backup.tmp")};
    Window1 *w = Window1::instance();
    if (!dragOntoDropTarget(w, app1.mountPoint())) {
        out << "the volume was not taken: " << w->LabelFSType->text() << Qt::endl;
        return 1;
    }
    QElapsedTimer appTime;
    appTime.start();
    w->PushButtonClean->click();
    // Where the time goes: the index job, the steps of the cleaning timer, the shell jobs.
    qint64 indexDone = -1, stepsDone = -1, jobsDone = -1;
    while (w->isCleaning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const qint64 now = appTime.elapsed();
        if (indexDone < 0 && Module1::IndexletIsDone)
            indexDone = now;
        if (stepsDone < 0 && w->TimerWorker->isActive())
            stepsDone = now;
        if (stepsDone >= 0 && jobsDone < 0 && Module1::Runlet1IsDone && Module1::Runlet2IsDone &&
            Module1::Runlet3IsDone && Module1::Runlet4IsDone && Module1::Runlet5IsDone &&
            Module1::Runlet6IsDone)
            jobsDone = now;
    }
    const double appSeconds = appTime.elapsed() / 1000.0;
    if (app1.isMounted()) {
        out << "the application did not unmount its volume; log:\n" << w->ProtokollText->Text() << Qt::endl;
        return 1;
    }

    // The plain way: one find for the files, one rm for the folders, one unmount.
    const QString P = ShellQuote::word(plain.mountPoint());
    QElapsedTimer plainTime;
    plainTime.start();
    Shell sh;
    sh.Execute(QStringLiteral("find ") + P +
               QStringLiteral(" \\( -name .DS_Store -o -name '._*' -o -name Thumbs.db -o -name backup.tmp"
                              " -o -name .apdisk -o -name .vbt5 \\) -type f -delete && rm -rf ") +
               P + "/.Spotlight-V100 " + P + "/.Trashes " + P + "/.fseventsd " + P + "/.TemporaryItems " + P +
               "/TrueDelete");
    const int unmounted = ::umount2(QFile::encodeName(plain.mountPoint()).constData(), 0);
    const double plainSeconds = plainTime.elapsed() / 1000.0;
    if (sh.ErrorCode != 0 || unmounted != 0) {
        out << "the plain cleaning failed" << Qt::endl;
        return 1;
    }

    // Both volumes must hold the same files afterwards.
    app1.remount(true);
    plain.remount(true);
    QStringList leftA = Junk::listTree(app1.mountPoint());
    QStringList leftB = Junk::listTree(plain.mountPoint());
    for (const QString &f : freshA)
        leftA.removeAll(f);
    for (const QString &f : freshB)
        leftB.removeAll(f);
    const bool same = leftA == leftB && leftA.filter(QStringLiteral("IMG_")).size() == counts.user;
    out << "left on each volume: " << leftA.size() << " and " << leftB.size() << " entries ("
        << (same ? "the same, every user file kept" : "DIFFERENT") << ")" << Qt::endl;

    out << Qt::fixed;
    out.setRealNumberPrecision(2);
    out << "application (drop, Clean, workers, timers, unmount): " << appSeconds << " s" << Qt::endl;
    out << "  index job done at " << indexDone / 1000.0 << " s, steps done at " << stepsDone / 1000.0
        << " s, shell jobs done at " << jobsDone / 1000.0 << " s ("
        << Worker::processCount(Worker::processorCount(), 50, 4) << " processes per worker)" << Qt::endl;
    out << "plain find -delete + rm -rf + unmount:               " << plainSeconds << " s" << Qt::endl;
    out << "ratio application / plain:                          " << appSeconds / plainSeconds << Qt::endl;
    out << "peak memory of the application process: " << maxRssKiB(RUSAGE_SELF) / 1024.0
        << " MiB (before the run " << rssBefore / 1024.0
        << " MiB); largest child process (workers, tools, FUSE drivers): "
        << maxRssKiB(RUSAGE_CHILDREN) / 1024.0 << " MiB" << Qt::endl;
    return same ? 0 : 1;
}
