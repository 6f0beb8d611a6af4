// Benchmark of a whole cleaning: two identical FAT32 volumes (exFAT with --exfat; about 20,000 files by
// default, --files N for another size, each volume sized to hold them; a fifth of them junk of every kind).
// One is cleaned by the application's own code path (the main window in this process, a real drop, Clean, the
// real workers and tools), the other by one plain `find … -delete` of the same junk, an `rm -rf` of the junk
// folders and an unmount. Prints both wall times, their ratio, where the application's time went (the index
// job, each worker's command run by run and why it ran that often, the in-app deletions, the waits of the two
// timers, the unmount) and the peak memory of this process and of its largest child. Not a test: run it
// by hand (tests/bench/run_bench).
#include "cleaning/Indexlet.h"
#include "cleaning/Runlets.h"
#include "cleaning/Window1.h"
#include "core/Module1.h"
#include "e2e/VolumeDrag.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/Probe.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"
#include "workers/Worker.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <utility>

namespace {

QTextStream out(stdout);

// A file the benchmark could not write: it ends through main(), so its volumes are taken down.
struct WriteFailed {
    QString path;
};

struct Counts {
    int user = 0;
    int junk = 0;
};

// One file of the tree: its path below the volume's root and its bytes.
struct Entry {
    QString path;
    QByteArray bytes;
};

// The same tree on every call for the same size: folders of 20 user files each (800 of them for the
// default of about 20,000 files); in each a .DS_Store, two AppleDouble companions, a Thumbs.db in every
// second folder and a user-named file in every fourth; the volume-level junk folders, scaled alike,
// spread over small folders (FAT folders get slow when they grow).
QList<Entry> plan(double scale, Counts *counts)
{
    QList<Entry> tree;
    Counts c;
    const QByteArray appleDouble = Junk::appleDoubleBytes();
    const QByteArray userBytes(700, 'u');
    const int folders = std::max(1, int(std::lround(800 * scale)));
    for (int folder = 0; folder < folders; ++folder) {
        const QString dir = QStringLiteral("/Album %1/Roll %2/").arg(folder / 20).arg(folder % 20);
        for (int f = 0; f < 20; ++f)
            tree.append({dir + QStringLiteral("IMG_%1.JPG").arg(f, 4, 10, QChar(u'0')), userBytes});
        c.user += 20;
        tree.append({dir + ".DS_Store", QByteArray(6148, '\0')});
        tree.append({dir + "._IMG_0000.JPG", appleDouble});
        tree.append({dir + "._IMG_0001.JPG", appleDouble});
        c.junk += 3;
        if (folder % 2 == 0) {
            tree.append({dir + "Thumbs.db", QByteArray(1024, 't')});
            ++c.junk;
        }
        if (folder % 4 == 0) {
            tree.append({dir + "backup.tmp", "user-named junk\n"});
            ++c.junk;
        }
    }
    const auto spread = [&](const QString &base, int files) {
        files = std::max(1, int(std::lround(files * scale)));
        for (int i = 0; i < files; ++i)
            tree.append({base + QStringLiteral("/%1/item%2").arg(i / 20).arg(i % 20), QByteArray(300, 'j')});
        c.junk += files;
    };
    spread("/.Spotlight-V100/Store-V2", 300);
    spread("/.Trashes/501", 200);
    spread("/.fseventsd", 200);
    spread("/.TemporaryItems/folders.501", 60);
    spread("/TrueDelete", 60);
    tree.append(Entry{"/.apdisk", "<plist/>\n"});
    tree.append(Entry{"/.vbt5", QByteArray(64, 'v')});
    c.junk += 2;
    *counts = c;
    return tree;
}

void populate(const QString &root, const QList<Entry> &tree)
{
    for (const Entry &e : tree)
        if (!writeFile(root + e.path, e.bytes))
            throw WriteFailed{root + e.path};
}

// What the tree takes of a FAT or exFAT volume whose clusters are this big: every file and every folder
// whole clusters, a folder's entries 32 bytes each, a long name's pieces included.
qint64 bytesNeeded(const QList<Entry> &tree, qint64 cluster)
{
    const auto clusters = [cluster](qint64 bytes) {
        return std::max<qint64>(1, (bytes + cluster - 1) / cluster);
    };
    QHash<QString, qint64> folderBytes{{QString(), 64}};
    qint64 files = 0;
    for (const Entry &e : tree) {
        files += clusters(e.bytes.size());
        // The entry in its folder, and each folder on the way in the one above it, once.
        QString path = e.path;
        for (bool first = true; !path.isEmpty(); first = false) {
            const qsizetype slash = path.lastIndexOf(u'/');
            const QString parent = path.left(slash);
            const qint64 entry = 32 * (2 + (path.size() - slash - 1 + 12) / 13);
            if (!first && folderBytes.contains(path))
                break;
            if (!first)
                folderBytes.insert(path, 64);
            folderBytes[parent] += entry;
            path = parent;
        }
    }
    qint64 folders = 0;
    for (const qint64 bytes : std::as_const(folderBytes))
        folders += clusters(bytes);
    return (files + folders) * cluster;
}

// The two volumes, each large enough for the tree: sized for small clusters first, and again for the
// clusters the file system chose at that size when they are larger. Empty (with why) when they cannot be
// made.
std::pair<std::unique_ptr<TestVolume>, std::unique_ptr<TestVolume>>
makeVolumes(TestVolume::Kind kind, const QList<Entry> &tree, QString *why, int *sizeMiB, qint64 *cluster)
{
    constexpr qint64 MiB = 1024 * 1024;
    // The default tree's volumes stay as they always were: 256 MiB.
    qint64 unit = 4096;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A tenth more than the tree, for the file system's own tables and the FUSE driver's slack.
        const qint64 needed = bytesNeeded(tree, unit);
        TestVolume::Options size;
        size.sizeMiB = int(std::max<qint64>(256, (needed + needed / 10) / MiB + 16));
        auto app = std::make_unique<TestVolume>(kind, QStringLiteral("BENCH APP"), size);
        auto plain = std::make_unique<TestVolume>(kind, QStringLiteral("BENCH FIND"), size);
        if (!app->ok() || !plain->ok()) {
            *why = app->error() + plain->error();
            return {};
        }
        // The file system's own boot sector says how large its clusters are and how many it has (not
        // every FUSE driver tells statvfs).
        QFile device(app->device());
        const QByteArray boot = device.open(QIODevice::ReadOnly) ? device.read(512) : QByteArray();
        const auto number = [&boot](int at, int bytes) {
            qint64 n = 0;
            for (int i = bytes - 1; i >= 0; --i)
                n = n << 8 | uchar(boot.at(at + i));
            return n;
        };
        if (boot.size() < 512) {
            *why = QStringLiteral("cannot read the boot sector of %1").arg(app->device());
            return {};
        }
        qint64 chosen = 0, count = 0;
        if (kind == TestVolume::Kind::ExFat) {
            chosen = qint64(1) << (number(108, 1) + number(109, 1));
            count = number(92, 4);
        } else {
            const qint64 sector = number(11, 2), perCluster = number(13, 1);
            chosen = sector * perCluster;
            count =
                perCluster ? (number(32, 4) - number(14, 2) - number(16, 1) * number(36, 4)) / perCluster : 0;
        }
        // A few clusters go to the root folder and the file system's own tables; a little room is left.
        const qint64 fits = bytesNeeded(tree, chosen);
        if (chosen > 0 && (count - 16) * chosen >= fits + fits / 20) {
            *sizeMiB = size.sizeMiB;
            *cluster = chosen;
            return {std::move(app), std::move(plain)};
        }
        unit = std::max(unit * 2, chosen);
    }
    *why = QStringLiteral("no size found that holds the tree");
    return {};
}

// What the application did while it cleaned, in ms since Clean: the shell object's command lines and the
// tree deletions (each with the worker whose command it was), and the timer actions.
struct Timeline {
    struct Span {
        Probe::Kind kind;
        QString what;
        QString owner; // the worker whose command it is, else empty
        qint64 begin = 0;
        qint64 end = -1;
    };
    struct Action {
        qint64 begin = 0;
        qint64 end = -1;
        bool last = false; // the action that ended its timer's wait
    };
    QElapsedTimer clock;
    QList<Span> spans;
    QList<Action> cleanActions, workerActions;
};

Timeline timeline;

QList<QPair<QString, RunletWorker *>> workersByName()
{
    return {
        {QStringLiteral("Indexlet"), Indexlet::instance()}, {QStringLiteral("Runlet1"), Runlet1::instance()},
        {QStringLiteral("Runlet2"), Runlet2::instance()},   {QStringLiteral("Runlet3"), Runlet3::instance()},
        {QStringLiteral("Runlet4"), Runlet4::instance()},   {QStringLiteral("Runlet5"), Runlet5::instance()},
        {QStringLiteral("Runlet6"), Runlet6::instance()}};
}

// The worker whose command line this is, when one is.
QString ownerOf(const QString &commandLine)
{
    for (const auto &[name, worker] : workersByName())
        if (worker->RunletCMD == commandLine)
            return name;
    return {};
}

void listen()
{
    Probe::setListener([](Probe::Kind kind, const QString &what, bool ended) {
        if (!timeline.clock.isValid())
            return;
        const qint64 now = timeline.clock.elapsed();
        if (!ended) {
            timeline.spans.append(
                {kind, what, kind == Probe::Kind::Command ? ownerOf(what) : QString(), now});
            return;
        }
        for (qsizetype i = timeline.spans.size() - 1; i >= 0; --i) {
            Timeline::Span &s = timeline.spans[i];
            if (s.end < 0 && s.kind == kind && s.what == what) {
                s.end = now;
                break;
            }
        }
    });
}

// Times each action of a timer from outside: the timer event arrives here before the timer runs its
// action, and a slot connected after the window's runs when the action has ended.
class ActionClock : public QObject {
public:
    ActionClock(QTimer *timer, QList<Timeline::Action> &actions) : m_timer(timer), m_actions(actions)
    {
        timer->installEventFilter(this);
        connect(timer, &QTimer::timeout, this, [this] {
            if (!m_actions.isEmpty() && m_actions.last().end < 0) {
                m_actions.last().end = timeline.clock.elapsed();
                m_actions.last().last = !m_timer->isActive();
            }
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_timer && event->type() == QEvent::Timer && timeline.clock.isValid())
            m_actions.append(Timeline::Action{timeline.clock.elapsed()});
        return false;
    }

private:
    QTimer *m_timer;
    QList<Timeline::Action> &m_actions;
};

double seconds(qint64 ms)
{
    return ms / 1000.0;
}

// The first action that ended its timer's wait, or nothing.
const Timeline::Action *lastAction(const QList<Timeline::Action> &actions)
{
    for (const Timeline::Action &a : actions)
        if (a.last)
            return &a;
    return nullptr;
}

void printBreakdown(const QString &volume, qint64 total)
{
    const auto shortened = [&](QString line) {
        line.replace(ShellQuote::word(volume), QStringLiteral("VOL"));
        line.replace(volume, QStringLiteral("VOL"));
        return line;
    };
    out << "where the application's time went (seconds since Clean; commands block the main thread):"
        << Qt::endl;
    qint64 indexDone = -1;
    for (const auto &[w, worker] : workersByName()) {
        QStringList runs;
        qint64 sum = 0, first = -1, last = -1;
        QString command;
        for (const Timeline::Span &s : timeline.spans) {
            if (s.owner != w || s.end < 0)
                continue;
            runs << QString::number(seconds(s.end - s.begin), 'f', 3);
            sum += s.end - s.begin;
            first = first < 0 ? s.begin : first;
            last = s.end;
            command = s.what;
        }
        if (runs.isEmpty())
            continue;
        if (w == QLatin1String("Indexlet"))
            indexDone = last;
        out << "  " << (w == QLatin1String("Indexlet") ? "index job " : "") << w << ": `"
            << shortened(command) << "`" << Qt::endl
            << "    ran " << runs.size() << " times, from " << seconds(first) << " to " << seconds(last)
            << "; each run: " << runs.join(QStringLiteral(", ")) << " s; together " << seconds(sum) << " s"
            << Qt::endl;
        // Each of the worker's processes asks once. An empty job text stops only the process that asked;
        // the first completed job stops them all, so a command with output runs once in every process
        // whose request came before that: how many is a race between the processes' start and the runs.
        const qsizetype processes = worker->processes().size();
        if (worker->WorkerResult.isEmpty())
            out << "    no output: each of its " << processes
                << " processes stopped after its own request, so each ran it once" << Qt::endl;
        else
            out << "    with output: the first completed job stopped all " << processes
                << " processes, so it ran once in each that had asked before (1 to " << processes << " times)"
                << Qt::endl;
    }
    const Timeline::Action *steps = lastAction(timeline.cleanActions);
    if (steps) {
        out << "  wait of TimerClean (" << timeline.cleanActions.size()
            << " ticks): the cleaning steps began " << seconds(steps->begin - std::max<qint64>(indexDone, 0))
            << " s after the index job's last run" << Qt::endl;
        qint64 deletions = 0, commands = 0;
        QStringList trees;
        for (const Timeline::Span &s : timeline.spans) {
            if (s.begin < steps->begin || s.end > steps->end || s.end < 0)
                continue;
            if (s.kind == Probe::Kind::TreeDeletion) {
                deletions += s.end - s.begin;
                trees << QStringLiteral("%1 %2 s")
                             .arg(QFileInfo(s.what).fileName())
                             .arg(seconds(s.end - s.begin), 0, 'f', 3);
            } else if (s.owner.isEmpty()) {
                commands += s.end - s.begin;
            }
        }
        out << "  the cleaning steps (one TimerClean action): " << seconds(steps->end - steps->begin) << " s"
            << Qt::endl
            << "    in-app deletions: " << seconds(deletions) << " s (" << trees.join(QStringLiteral(", "))
            << ")" << Qt::endl
            << "    shell commands of the action itself (user-file finds, .Trashes probe): "
            << seconds(commands) << " s" << Qt::endl
            << "    the rest (log lines, notifications, starting the six workers, .vbt5): "
            << seconds(steps->end - steps->begin - deletions - commands) << " s" << Qt::endl;
    }
    const Timeline::Action *unmount = lastAction(timeline.workerActions);
    if (unmount) {
        // A worker process stops at once after its last command, so the jobs are done when it ends.
        qint64 jobsDone = 0;
        for (const Timeline::Span &s : timeline.spans)
            if (s.owner.startsWith(QLatin1String("Runlet")))
                jobsDone = std::max(jobsDone, s.end);
        out << "  the shell jobs' last command ended at " << seconds(jobsDone) << " s" << Qt::endl
            << "  wait of TimerWorker (" << timeline.workerActions.size() << " ticks): the unmount began "
            << seconds(unmount->begin - jobsDone) << " s after that" << Qt::endl
            << "  the unmount and the window's reset (the last TimerWorker action): "
            << seconds(unmount->end - unmount->begin) << " s, ended at " << seconds(unmount->end) << " s"
            << Qt::endl;
    }
    qint64 busy = 0;
    for (const Timeline::Span &s : timeline.spans)
        if (s.kind == Probe::Kind::Command && s.end >= 0)
            busy += s.end - s.begin;
    out << "  all command lines together: " << seconds(busy) << " s of " << seconds(total) << " s"
        << Qt::endl;
}

qint64 maxRssKiB(int who)
{
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

} // namespace

// The run on two made volumes: the application on one, the plain commands on the other.
int run(TestVolume &app1, TestVolume &plain, const QList<Entry> &tree, const Counts &counts,
        const QString &volumes)
{
    QElapsedTimer fill;
    fill.start();
    // What the fresh volumes already show (fusefat lists the label as an entry of the root folder).
    const QStringList freshA = Junk::listTree(app1.mountPoint());
    const QStringList freshB = Junk::listTree(plain.mountPoint());
    populate(app1.mountPoint(), tree);
    populate(plain.mountPoint(), tree);
    out << "volumes: 2 x " << volumes << ", " << counts.user + counts.junk << " files each, " << counts.junk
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
    listen();
    const ActionClock cleanClock(w->TimerClean, timeline.cleanActions);
    const ActionClock workerClock(w->TimerWorker, timeline.workerActions);
    timeline.clock.start();
    w->PushButtonClean->click();
    while (w->isCleaning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 appMs = timeline.clock.elapsed();
    Probe::setListener({});
    const double appSeconds = appMs / 1000.0;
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
    out << "application (Clean, workers, timers, unmount): " << appSeconds << " s ("
        << Worker::processCount(Worker::processorCount(), 50, 4) << " processes per worker)" << Qt::endl;
    out << "plain find -delete + rm -rf + unmount:               " << plainSeconds << " s" << Qt::endl;
    out << "ratio application / plain:                          " << appSeconds / plainSeconds << Qt::endl;
    out.setRealNumberPrecision(3);
    printBreakdown(app1.mountPoint(), appMs);
    out << "peak memory of the application process: " << maxRssKiB(RUSAGE_SELF) / 1024.0
        << " MiB (before the run " << rssBefore / 1024.0
        << " MiB); largest child process (workers, tools, FUSE drivers): "
        << maxRssKiB(RUSAGE_CHILDREN) / 1024.0 << " MiB" << Qt::endl;
    return same ? 0 : 1;
}

int main(int argc, char **argv)
{
    TestVolume::takeDownAfterEnd();
    QApplication app(argc, argv);
    Bundle::putToolsOnPath();
    int files = 20000;
    TestVolume::Kind kind = TestVolume::Kind::Fat32;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--files") && i + 1 < args.size())
            files = std::max(100, args[++i].toInt());
        else if (args[i] == QLatin1String("--exfat"))
            kind = TestVolume::Kind::ExFat;
    }
    const QString kindName =
        kind == TestVolume::Kind::ExFat ? QStringLiteral("exFAT") : QStringLiteral("FAT32");
    // The default tree holds 19,822 files.
    const double scale = files / 19822.0;
    const QString why = TestVolume::missingCapability(kind);
    if (!why.isEmpty()) {
        out << "cannot make volumes: " << why << Qt::endl;
        return 2;
    }
    Counts counts;
    const QList<Entry> tree = plan(scale, &counts);
    QString cannot;
    int sizeMiB = 0;
    qint64 cluster = 0;
    const auto [volumeA, volumeB] = makeVolumes(kind, tree, &cannot, &sizeMiB, &cluster);
    if (!volumeA) {
        out << "cannot make volumes: " << cannot << Qt::endl;
        return 2;
    }
    TestVolume &app1 = *volumeA;
    TestVolume &plain = *volumeB;
    try {
        return run(
            app1, plain, tree, counts,
            QStringLiteral("%1 %2 MiB (clusters of %3 bytes)").arg(kindName).arg(sizeMiB).arg(cluster));
    } catch (const WriteFailed &failed) {
        out << "cannot write " << failed.path << Qt::endl;
        return 1;
    }
}
