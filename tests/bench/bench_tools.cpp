// Benchmark of the dot_clean stand-in against find on FAT32 volumes, side by side in one run:
//  1. a tree with nothing to remove: `dot_clean -mv VOL` against the bare traversal `find VOL -name zzz`;
//  2. two identical trees with AppleDouble companions: `dot_clean -mv A` removing them against
//     `find B -name '._*' -type f -delete`, the companions written afresh before every round.
// Each command waits until the file system's cached lookups have expired, so none profits from the one
// before it; the order within a round alternates. Prints every round and the ratios. Not a test: run it by
// hand (tests/bench/run_bench --tools).
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

QTextStream out(stdout);

// A file the benchmark could not write: it ends through main(), so its volumes are taken down.
struct WriteFailed {
    QString path;
};

void write(const QString &path, const QByteArray &bytes)
{
    if (!writeFile(path, bytes))
        throw WriteFailed{path};
}

// Runs a program with its output thrown away; the wall time in seconds, negative when it failed.
double timed(const QStringList &command)
{
    // FUSE keeps lookups and attributes for a second: let them expire, so every run starts cold.
    QThread::msleep(1200);
    std::vector<QByteArray> args;
    for (const QString &a : command)
        args.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    int status = 0;
    const bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                    waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double seconds = t.nsecsElapsed() / 1e9;
    posix_spawn_file_actions_destroy(&actions);
    return ok ? seconds : -1.0;
}

// Folders of user files, each with a .DS_Store; `companions` AppleDouble files beside their native
// files in each leaf folder when withCompanions. Returns the number of entries below root.
int populate(const QString &root, int tops, int subs, int userFiles, int companions, bool withCompanions)
{
    const QByteArray appleDouble = Junk::appleDoubleBytes();
    int entries = 0;
    for (int top = 0; top < tops; ++top) {
        ++entries;
        for (int sub = 0; sub < subs; ++sub) {
            const QString dir = root + QStringLiteral("/Album %1/Roll %2/").arg(top).arg(sub);
            ++entries;
            for (int f = 0; f < userFiles; ++f)
                write(dir + QStringLiteral("IMG_%1.JPG").arg(f, 4, 10, QChar(u'0')), QByteArray(600, 'u'));
            write(dir + ".DS_Store", QByteArray(6148, '\0'));
            entries += userFiles + 1;
            if (withCompanions) {
                for (int c = 0; c < companions; ++c)
                    write(dir + QStringLiteral("._IMG_%1.JPG").arg(c, 4, 10, QChar(u'0')), appleDouble);
                entries += companions;
            }
        }
    }
    return entries;
}

struct Round {
    double tool = 0;
    double find = 0;
};

void report(const QString &title, const QList<Round> &rounds, const QString &toolName,
            const QString &findName)
{
    out << title << Qt::endl;
    double worst = 0;
    QList<double> ratios;
    for (int i = 0; i < rounds.size(); ++i) {
        const Round &r = rounds[i];
        const double ratio = r.tool / r.find;
        ratios << ratio;
        worst = std::max(worst, ratio);
        out << "  round " << i + 1 << ": " << toolName << " " << r.tool << " s, " << findName << " " << r.find
            << " s, ratio " << ratio << Qt::endl;
    }
    std::sort(ratios.begin(), ratios.end());
    // The fastest run of each is the one least disturbed by whatever else the machine was doing.
    const auto fastest = [&](double Round::*field) {
        double best = rounds.first().*field;
        for (const Round &r : rounds)
            best = std::min(best, r.*field);
        return best;
    };
    out << "  median ratio " << ratios[ratios.size() / 2] << ", highest " << worst << "; fastest runs "
        << fastest(&Round::tool) << " s and " << fastest(&Round::find) << " s, ratio "
        << fastest(&Round::tool) / fastest(&Round::find) << Qt::endl;
}

} // namespace

int run(int rounds);

int main(int argc, char **argv)
{
    TestVolume::takeDownAfterEnd();
    QCoreApplication app(argc, argv);
    int rounds = 5;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
    }
    const QString why = TestVolume::missingCapability(TestVolume::Kind::Fat32);
    if (!why.isEmpty()) {
        out << "cannot make volumes: " << why << Qt::endl;
        return 2;
    }
    try {
        return run(rounds);
    } catch (const WriteFailed &failed) {
        out << "cannot write " << failed.path << Qt::endl;
        return 1;
    }
}

// Both comparisons, each on volumes of its own.
int run(int rounds)
{
    const QString dotClean = Bundle::toolsDir() + QStringLiteral("/dot_clean");
    const QString find = QStringLiteral("/usr/bin/find");
    out << Qt::fixed;
    out.setRealNumberPrecision(3);
    bool allOk = true;

    {
        TestVolume vol(TestVolume::Kind::Fat32, QStringLiteral("BENCH WALK"));
        if (!vol.ok()) {
            out << "cannot make the volume: " << vol.error() << Qt::endl;
            return 2;
        }
        const int entries = populate(vol.mountPoint(), 10, 20, 10, 0, false);
        QList<Round> results;
        for (int i = 0; i < rounds; ++i) {
            Round r;
            const QStringList walk{find, vol.mountPoint(), QStringLiteral("-name"), QStringLiteral("zzz")};
            const QStringList clean{dotClean, QStringLiteral("-mv"), vol.mountPoint()};
            if (i % 2 == 0) {
                r.find = timed(walk);
                r.tool = timed(clean);
            } else {
                r.tool = timed(clean);
                r.find = timed(walk);
            }
            allOk = allOk && r.find > 0 && r.tool > 0;
            results << r;
        }
        report(QStringLiteral("Nothing to remove: FAT32, %1 entries (200 .DS_Store, no AppleDouble files)")
                   .arg(entries),
               results, QStringLiteral("dot_clean -mv"), QStringLiteral("find -name zzz"));
    }

    {
        TestVolume a(TestVolume::Kind::Fat32, QStringLiteral("BENCH DOT"));
        TestVolume b(TestVolume::Kind::Fat32, QStringLiteral("BENCH FIND"));
        if (!a.ok() || !b.ok()) {
            out << "cannot make the volumes: " << a.error() << b.error() << Qt::endl;
            return 2;
        }
        const int tops = 6, subs = 20, userFiles = 7, companions = 3;
        const int entries = populate(a.mountPoint(), tops, subs, userFiles, companions, true);
        populate(b.mountPoint(), tops, subs, userFiles, companions, true);
        QList<Round> results;
        for (int i = 0; i < rounds; ++i) {
            if (i > 0) {
                // The companions again, the rest of the tree is still there.
                const QByteArray appleDouble = Junk::appleDoubleBytes();
                for (const QString &root : {a.mountPoint(), b.mountPoint()})
                    for (int top = 0; top < tops; ++top)
                        for (int sub = 0; sub < subs; ++sub)
                            for (int c = 0; c < companions; ++c)
                                write(root + QStringLiteral("/Album %1/Roll %2/._IMG_%3.JPG")
                                                 .arg(top)
                                                 .arg(sub)
                                                 .arg(c, 4, 10, QChar(u'0')),
                                      appleDouble);
            }
            Round r;
            const QStringList clean{dotClean, QStringLiteral("-mv"), a.mountPoint()};
            const QStringList remove{find,
                                     b.mountPoint(),
                                     QStringLiteral("-name"),
                                     QStringLiteral("._*"),
                                     QStringLiteral("-type"),
                                     QStringLiteral("f"),
                                     QStringLiteral("-delete")};
            if (i % 2 == 0) {
                r.find = timed(remove);
                r.tool = timed(clean);
            } else {
                r.tool = timed(clean);
                r.find = timed(remove);
            }
            // The trees only: fusefat lists the volume label as an entry of the root folder.
            const QStringList left = Junk::listTree(a.mountPoint()).filter(QRegularExpression("^Album "));
            const bool same = left == Junk::listTree(b.mountPoint()).filter(QRegularExpression("^Album ")) &&
                              left.filter(QStringLiteral("/._")).isEmpty() &&
                              left.filter(QStringLiteral("IMG_")).size() == tops * subs * userFiles;
            if (!same)
                out << "  round " << i + 1 << ": the two volumes differ afterwards" << Qt::endl;
            allOk = allOk && same && r.find > 0 && r.tool > 0;
            results << r;
        }
        report(QStringLiteral("Removing %1 AppleDouble files: two identical FAT32 volumes of %2 entries")
                   .arg(tops * subs * companions)
                   .arg(entries),
               results, QStringLiteral("dot_clean -mv"), QStringLiteral("find -name '._*' -type f -delete"));
    }
    if (!allOk)
        out << "a command failed or the volumes differ: the figures above do not count" << Qt::endl;
    return allOk ? 0 : 1;
}
