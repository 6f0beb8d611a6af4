// Workers with their real executables over real local sockets.
#include "cleaning/Indexlet.h"
#include "cleaning/Runlets.h"
#include "cleaning/Window1.h"
#include "common/OwnBundle.h"
#include "core/Module1.h"
#include "platform/Bundle.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "volumes/Volume.h"
#include "workers/Worker.h"
#include "workers/WorkerFrame.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <csignal>
#include <functional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A worker that records what its processes do and never stops itself.
class ProbeWorker : public Worker {
public:
    using Worker::Worker;
    // Supplies the job text for each request. Left unset, every request gets an empty text, which
    // the job table shows stops the process.
    std::function<QString()> onRequest;
    // Counts Event_JobRequested calls over the worker's whole life, so restarts add to it.
    int requests = 0;
    // Results and error texts are kept in arrival order, exactly as passed to the event overrides.
    QStringList completed;
    QStringList errors;

protected:
    // Counts the request before asking onRequest, so a request whose handler throws is still
    // counted.
    QString Event_JobRequested() override
    {
        ++requests;
        return onRequest ? onRequest() : QString();
    }
    void Event_JobCompleted(const QString &result) override { completed << result; }
    void Event_Error(const QString &text) override { errors << text; }
};

// The state field in /proc/<pid>/stat follows the last ')' and a blank. It is found from the end
// because the command name inside the parentheses may itself contain ')'. A missing stat file
// means the pid has ended.
bool processGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // A zombie left for a parent that does not reap it has ended too.
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

// Returns false for a worker with no process records, so a worker that never started does not
// pass. StoppedAfterError does not count as stopped.
bool allStopped(const Worker &w)
{
    const auto procs = w.processes();
    return !procs.isEmpty() && std::all_of(procs.begin(), procs.end(), [](const Worker::ProcessInfo &p) {
        return p.state == Worker::State::Stopped;
    });
}

// Returns true for an empty process list, as std::all_of does on an empty range.
bool allProcessesGone(const Worker &w)
{
    const auto procs = w.processes();
    return std::all_of(procs.begin(), procs.end(),
                       [](const Worker::ProcessInfo &p) { return processGone(p.lastPid); });
}

QList<qint64> pidsOf(const Worker &w)
{
    QList<qint64> pids;
    for (const auto &p : w.processes())
        pids << p.lastPid;
    return pids;
}

// Reads frames from a socket until one arrives or the time is up.
bool waitForFrame(QLocalSocket &socket, WorkerFrame::Reader &reader, WorkerFrame::Frame &frame, int ms = 5000)
{
    // The reader is asked first, so a frame already buffered by an earlier read comes back without
    // waiting. Each wait gets only the part of ms that is left.
    QElapsedTimer t;
    t.start();
    while (!reader.next(frame)) {
        if (t.elapsed() > ms || !socket.waitForReadyRead(int(ms - t.elapsed())))
            return false;
        reader.append(socket.readAll());
    }
    return true;
}

// Starts the host application with its four idle worker processes and reads their ids and socket folder.
void startHost(QProcess &host, const QString &mode, QList<qint64> &pids, QString &folder)
{
    // Standard error goes to the test's own, so standard output carries only the host's lines.
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    host.start(QStringLiteral(PX_WORKER_HOST), {mode});
    // Stops once the folder line has been read, or once ten seconds pass with no output; folder
    // stays empty if the host never prints it.
    while (folder.isEmpty() && host.waitForReadyRead(10000)) {
        while (host.canReadLine()) {
            const QString line = QString::fromUtf8(host.readLine()).trimmed();
            if (line.startsWith(QLatin1String("pid ")))
                pids << line.mid(4).toLongLong();
            else if (line.startsWith(QLatin1String("folder ")))
                folder = line.mid(7);
        }
    }
}

// The log pane of the main cleaning window, whose text the Runlet tests compare.
TextArea *logPane()
{
    return Window1::instance()->ProtokollText;
}

} // namespace

class TestWorkers : public QObject {
    Q_OBJECT

    OwnBundle m_bundle; // the built workers, plus workers of the test's own
    QTemporaryDir m_scratch;
    // Holds the path of the real worker executables, which the Echo link and the tests that run an
    // executable directly use.
    QString m_realWorkers;

    QString workersDir() const { return m_bundle.workersDir(); }

private slots:
    void initTestCase()
    {
        // All seven built workers must be executable before any test starts one.
        QVERIFY(m_bundle.make());
        m_realWorkers = m_bundle.shared() + QStringLiteral("/Helpers/Workers");
        const QStringList names{"Indexlet", "Runlet1", "Runlet2", "Runlet3", "Runlet4", "Runlet5", "Runlet6"};
        for (const QString &name : names)
            QVERIFY2(QFileInfo(workersDir() + u'/' + name).isExecutable(), qPrintable(name));
        // Echo runs the Runlet1 executable under another name, giving a worker that returns its
        // job. Faulty is the executable at PX_FAULTY_WORKER.
        QVERIFY(m_bundle.linkWorker(QStringLiteral("Echo"), m_realWorkers + QStringLiteral("/Runlet1")));
        QVERIFY(m_bundle.linkWorker(QStringLiteral("Faulty"), QStringLiteral(PX_FAULTY_WORKER)));
        // Workers are looked up in Bundle::workersDir, which must be the bundle's folder for these
        // links to be found.
        QCOMPARE(Bundle::workersDir(), workersDir());
    }

    void init()
    {
        // The processor count and debug flag are global, so each test sets what it needs. The log
        // is emptied so that log comparisons start from nothing.
        Worker::setProcessorCount(0);
        Module1::Debug = false;
        logPane()->setText(QString());
    }

    // --- the worker executable on its own, with this test as the application ---

    void executableSpeaksTheProtocol()
    {
        QTemporaryDir dir;
        // A blank in the socket's folder exercises the worker's argument decoding.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a b")));
        QLocalServer server;
        QVERIFY(server.listen(dir.path() + QStringLiteral("/a b/B1")));
        QProcess worker;
        // "//" in the argument stands for a blank.
        worker.start(m_realWorkers + QStringLiteral("/Runlet2"), {dir.path() + QStringLiteral("/a//b/B1")});
        QVERIFY(server.waitForNewConnection(5000));
        QLocalSocket *socket = server.nextPendingConnection();

        WorkerFrame::Reader reader;
        WorkerFrame::Frame frame;
        // The worker opens by asking for a job with an empty Request frame.
        QVERIFY(waitForFrame(*socket, reader, frame));
        QCOMPARE(frame.type, QByteArray("RQST"));
        QVERIFY(frame.data.isEmpty());

        // Junk before the frame is skipped; bytes that are not UTF-8 come back as they went.
        const QByteArray job("\xFF\xFE job \x80\xC3\x28 \xE2\x82", 14);
        // Eight junk bytes are a multiple of four, so the worker's reader skips them and finds the
        // frame.
        socket->write(QByteArray("junkJUNK") + WorkerFrame::encode(WorkerFrame::JobRun, job));
        QVERIFY(waitForFrame(*socket, reader, frame));
        QCOMPARE(frame.type, QByteArray("CPLT"));
        QCOMPARE(frame.data, job);

        // An empty job asks for nothing.
        socket->write(WorkerFrame::encode(WorkerFrame::JobRun));
        QVERIFY(!waitForFrame(*socket, reader, frame, 300));

        // Losing its connection ends the worker normally. Its -1 exit code is seen as 255, since
        // only the low eight bits of an exit status reach the parent.
        socket->disconnectFromServer();
        QVERIFY(worker.waitForFinished(5000));
        QCOMPARE(worker.exitStatus(), QProcess::NormalExit);
        QCOMPARE(worker.exitCode(), 255); // -1
    }

    void executableExitsWhenItCannotConnect_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no socket there") << QStringList{m_scratch.path() + QStringLiteral("/nothing/B1")};
        QTest::newRow("no argument") << QStringList{};
    }
    void executableExitsWhenItCannotConnect()
    {
        QFETCH(QStringList, arguments);
        QProcess worker;
        // Both cases must end within five seconds with the same code instead of waiting for a
        // server.
        worker.start(m_realWorkers + QStringLiteral("/Indexlet"), arguments);
        QVERIFY(worker.waitForFinished(5000));
        QCOMPARE(worker.exitCode(), 255);
    }

    // --- the worker machinery ---

    void processCountFollowsProcessors_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("expected");
        // Pairs of processor count and expected process count. With 50 and 4, the count is half
        // the processors rounded down, at least 1 and at most 4; for example, 7 gives 3 and 64
        // gives 4.
        const int table[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2},
                                {6, 3}, {7, 3}, {8, 4}, {9, 4}, {64, 4}};
        for (const auto &row : table)
            QTest::addRow("%d processors", row[0]) << row[0] << row[1];
    }
    void processCountFollowsProcessors()
    {
        QFETCH(int, processors);
        QFETCH(int, expected);
        QCOMPARE(Worker::processCount(processors, 50, 4), expected);
    }

    void processCountIsTheMachinesUnderANarrowedAffinity()
    {
        // The application started on one processor of the machine, as `taskset -c 0` does.
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // In count mode the host prints the process count and the number of processors it may run
        // on, separated by a blank.
        host.start(QStringLiteral("taskset"), {QStringLiteral("-c"), QStringLiteral("0"),
                                               QStringLiteral(PX_WORKER_HOST), QStringLiteral("count")});
        QVERIFY2(host.waitForFinished(30000), "taskset and the host are needed");
        QCOMPARE(host.exitCode(), 0);
        const QStringList out = QString::fromUtf8(host.readAllStandardOutput()).split(u' ');
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[1].trimmed().toInt(), 1); // the narrowing took effect
        const int online = int(::sysconf(_SC_NPROCESSORS_ONLN));
        // The count follows all online processors, not the single one the affinity leaves.
        QCOMPARE(out[0].toInt(), Worker::processCount(online, 50, 4));
    }

    void startMakesPrivateSocketsAndRestartsThem()
    {
        // Eight processors give four processes. With no onRequest, each request gets an empty job
        // and its process stops.
        Worker::setProcessorCount(8);
        auto *w = new ProbeWorker(QStringLiteral("Echo"));
        w->Start();
        QTRY_COMPARE(w->requests, 4);
        QTRY_VERIFY(allStopped(*w)); // empty job texts stop each process
        QVERIFY(w->errors.isEmpty());
        QVERIFY(w->completed.isEmpty());

        const QString id = w->identifier();
        // 36 characters is a UUID without braces, which QUuid::fromString must parse.
        QCOMPARE(id.size(), 36);
        QVERIFY(!QUuid::fromString(id).isNull());
        const QString folder = w->socketFolder();
        QCOMPARE(folder, QDir::tempPath() + u'/' + id);
        struct stat st {};
        // lstat is used so that a symbolic link in place of the folder fails the directory check.
        // Only the owner may use the folder, and the owner must be this user.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
        QCOMPARE(st.st_uid, ::geteuid());

        QStringList paths;
        for (const auto &p : w->processes())
            paths << p.socketPath;
        // Socket files are named B1 to B4, in process order, inside the identifier's folder.
        const QStringList expected{folder + "/B1", folder + "/B2", folder + "/B3", folder + "/B4"};
        QCOMPARE(paths, expected);
        const QList<qint64> firstPids = pidsOf(*w);
        QTRY_VERIFY(allProcessesGone(*w));

        // A second start: same identifier, folder and socket names, new processes.
        Worker::setProcessorCount(2);
        // Two processors would give one process, yet the paths below are still B1 to B4. A restart
        // reuses the four process records and launches new processes for them, four more requests
        // in all.
        w->Start();
        QTRY_COMPARE(w->requests, 8);
        QTRY_VERIFY(allStopped(*w));
        QCOMPARE(w->identifier(), id);
        paths.clear();
        for (const auto &p : w->processes())
            paths << p.socketPath;
        QCOMPARE(paths, expected);
        for (qint64 pid : pidsOf(*w))
            QVERIFY(!firstPids.contains(pid));
        QVERIFY(w->errors.isEmpty());

        // Deleting the worker removes its socket folder.
        delete w;
        QVERIFY(!QFileInfo::exists(folder));
    }

    // The table of what a job's fate does to the process record and the events.
    void jobOutcomes_data()
    {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QStringList>("completed");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("state");
        QTest::newRow("empty job") << QString() << QStringList{} << QStringList{}
                                   << int(Worker::State::Stopped);
        QTest::newRow("job done") << QStringLiteral("hello wörld")
                                  << QStringList{QStringLiteral("hello wörld")} << QStringList{}
                                  << int(Worker::State::Running);
        QTest::newRow("job throws") << QStringLiteral("boom") << QStringList{}
                                    << QStringList{QStringLiteral("boom")}
                                    << int(Worker::State::StoppedAfterError);
        QTest::newRow("process dies")
            << QStringLiteral("die") << QStringList{} << QStringList{QStringLiteral("die")}
            << int(Worker::State::StoppedAfterError);
    }
    void jobOutcomes()
    {
        QFETCH(QString, job);
        QFETCH(QStringList, completed);
        QFETCH(QStringList, errors);
        QFETCH(int, state);
        Worker::setProcessorCount(1);
        ProbeWorker w(QStringLiteral("Faulty"));
        w.onRequest = [job] { return job; };
        QSignalSpy errorSignal(&w, &Worker::Error);
        w.Start();
        // Waits until the single process leaves Running or a result arrives. A completed job
        // leaves the process Running and idle, so in that row the result is what ends the wait.
        QTRY_VERIFY(w.processes().at(0).state != Worker::State::Running || !w.completed.isEmpty());
        QTest::qWait(1000); // nothing more arrives
        // Only one request: after completing, stopping or failing, the process asks for nothing
        // more within the second waited.
        QCOMPARE(w.requests, 1);
        QCOMPARE(w.completed, completed);
        QCOMPARE(w.errors, errors);
        QCOMPARE(errorSignal.count(), errors.size());
        QCOMPARE(int(w.processes().at(0).state), state);
        // lastJob keeps the job text even after the process failed on it.
        QCOMPARE(w.processes().at(0).lastJob, job);
        if (state == int(Worker::State::Running))
            QVERIFY(!processGone(w.processes().at(0).lastPid)); // idle until stopped
        // Stop ends any process still alive; the error list must not grow from it.
        w.Stop();
        QTRY_VERIFY(allProcessesGone(w));
        QCOMPARE(w.errors, errors); // stopping is no error
    }

    void failingJobRequestLeavesProcessIdle()
    {
        Worker::setProcessorCount(1);
        ProbeWorker w(QStringLiteral("Echo"));
        // The request handler throws, so no job is ever handed out.
        w.onRequest = []() -> QString { throw std::runtime_error("no command line"); };
        const int handled = Guard::handledCount();
        w.Start();
        // The thrown exception shows up as one more exception handled by Guard. It never becomes a
        // worker error.
        QTRY_COMPARE(Guard::handledCount(), handled + 1);
        QTest::qWait(1000); // nothing more arrives
        QCOMPARE(w.requests, 1);
        QVERIFY(w.completed.isEmpty());
        QVERIFY(w.errors.isEmpty());
        QCOMPARE(w.processes().at(0).state, Worker::State::Running);
        QVERIFY(!processGone(w.processes().at(0).lastPid));

        // Its connection then ends with no job handed out: a normal end, no error.
        QCOMPARE(::kill(pid_t(w.processes().at(0).lastPid), SIGKILL), 0);
        // Killing the idle process ends its connection with no job out. That gives Stopped, not
        // StoppedAfterError.
        QTRY_COMPARE(w.processes().at(0).state, Worker::State::Stopped);
        QVERIFY(w.errors.isEmpty());
    }

    // Only the process launched for a socket may talk on it.
    void otherConnectionsAreRefused()
    {
        Worker::setProcessorCount(1);
        ProbeWorker w(QStringLiteral("Echo"));
        w.onRequest = [] { return QStringLiteral("job"); };
        w.Start();
        // Connects before the launched process can, and asks for a job at once.
        QLocalSocket intruder;
        // Connects to the launched process's socket path right after Start.
        intruder.connectToServer(w.processes().at(0).socketPath);
        QVERIFY(intruder.waitForConnected(1000));
        intruder.write(WorkerFrame::encode(WorkerFrame::Request));
        intruder.flush();
        // The worker drops the intruder and takes no request from it. The launched process still
        // gets the job and returns it.
        QTRY_COMPARE(intruder.state(), QLocalSocket::UnconnectedState);
        QTRY_COMPARE(w.completed, QStringList{QStringLiteral("job")});
        QTest::qWait(1000); // nothing more arrives
        QCOMPARE(w.requests, 1);
        QVERIFY(w.errors.isEmpty());
    }

    // The socket folder lies in the user's temporary folder while a socket path there fits a local
    // socket's address, else in /tmp; the processes connect either way.
    void socketFolderFallsBackToTmp_data()
    {
        QTest::addColumn<QString>("tmpdir");
        QTest::addColumn<bool>("used");
        const QString shortDir = m_scratch.path() + QStringLiteral("/t");
        QDir().mkpath(shortDir);
        // 61 bytes: with "/<identifier>/B1" one byte longer than a private local server's path may be.
        QString longDir = m_scratch.path() + QStringLiteral("/");
        // Pads with x up to 61 characters. Adding the 40 of "/<36-character identifier>/B1" makes
        // 101, while the 60-character folder below gives exactly 100, which still fits.
        longDir += QString(61 - longDir.size(), u'x');
        QDir().mkpath(longDir);
        QString fitting = longDir;
        fitting.chop(1);
        QDir().mkpath(fitting);
        QTest::newRow("usable") << shortDir << true;
        QTest::newRow("60 bytes") << fitting << true;
        QTest::newRow("61 bytes") << longDir << false;
        // A folder that does not exist also sends the worker to /tmp.
        QTest::newRow("missing") << m_scratch.path() + QStringLiteral("/no such folder") << false;
    }
    void socketFolderFallsBackToTmp()
    {
        QFETCH(QString, tmpdir);
        QFETCH(bool, used);
        // TMPDIR is read during Start, so it is restored right after, before any check can fail
        // and leave it changed.
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(tmpdir));
        Worker::setProcessorCount(1);
        auto *w = new ProbeWorker(QStringLiteral("Echo"));
        w->Start();
        qputenv("TMPDIR", saved);
        QCOMPARE(w->socketFolder(), (used ? tmpdir : QStringLiteral("/tmp")) + u'/' + w->identifier());
        // Waits until the process has asked for a job, which shows it connected through the chosen
        // folder, or until an error has come.
        QTRY_VERIFY(w->requests == 1 || !w->errors.isEmpty());
        QVERIFY2(w->errors.isEmpty(), qPrintable(w->errors.join(", ")));
        const QString folder = w->socketFolder();
        delete w;
        QVERIFY(!QFileInfo::exists(folder));
    }

    // Socket folders of runs that ended without taking them away go at the first start; those of
    // living workers, and anything that is not a socket, stay.
    void staleSocketFoldersAreRemoved()
    {
        // A run that was killed leaves its folder with its sockets.
        QProcess host;
        QList<qint64> pids;
        QString dead;
        // In wait mode the host runs until it is killed, which leaves its socket folder behind.
        startHost(host, QStringLiteral("wait"), pids, dead);
        QVERIFY(!dead.isEmpty());
        host.kill();
        QVERIFY(host.waitForFinished(5000));
        // QDir::System lists the four sockets left in the dead run's folder.
        QCOMPARE(QDir(dead).entryList(QDir::System | QDir::NoDotAndDotDot).size(), 4);

        Worker::setProcessorCount(1);
        ProbeWorker living(QStringLiteral("Echo"));
        living.onRequest = [] { return QStringLiteral("stay"); };
        living.Start();
        QTRY_COMPARE(living.completed.size(), 1);

        // A folder named like a socket folder but holding a regular file must survive the removal.
        const QString withFile = QDir::tempPath() + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QVERIFY(QDir().mkpath(withFile));
        QFile note(withFile + QStringLiteral("/B7"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("not a socket");
        note.close();

        Worker::removeStaleSocketFolders();
        QVERIFY(!QFileInfo::exists(dead));
        // The living worker's socket, in a folder of the same kind, is kept.
        QVERIFY(QFileInfo::exists(living.processes().at(0).socketPath));
        QVERIFY(QFileInfo::exists(note.fileName()));
        QVERIFY(QDir(withFile).removeRecursively());
        living.Stop();
    }

    void missingExecutableStartsNothing()
    {
        ProbeWorker w(QStringLiteral("Nowhere"));
        w.Start();
        // The error arrives during Start itself, with no waiting, and names the full path that was
        // looked up.
        QCOMPARE(w.errors, QStringList{QStringLiteral("Worker not found: ") + workersDir() +
                                       QStringLiteral("/Nowhere")});
        QVERIFY(w.processes().isEmpty());
        QCOMPARE(w.requests, 0);
    }

    // A restart looks nothing up again; an executable gone since then fails to start, which is an error.
    void restartAfterExecutableWentAway()
    {
        Worker::setProcessorCount(1);
        const QString exe = workersDir() + QStringLiteral("/Vanishing");
        QVERIFY(m_bundle.linkWorker(QStringLiteral("Vanishing"), m_realWorkers + QStringLiteral("/Runlet1")));
        ProbeWorker w(QStringLiteral("Vanishing"));
        // The first start finds the link and runs one process to Stopped with one request.
        w.Start();
        QTRY_VERIFY(allStopped(w));
        QVERIFY(QFile::remove(exe));
        w.Start();
        // The restart fails to launch: the state becomes StoppedAfterError, one not-found error is
        // raised, and there is no second request.
        QTRY_COMPARE(w.processes().at(0).state, Worker::State::StoppedAfterError);
        QCOMPARE(w.errors, QStringList{QStringLiteral("Worker not found: ") + exe});
        QCOMPARE(w.requests, 1);
    }

    void noWorkerProcessOutlivesTheApplication_data()
    {
        QTest::addColumn<bool>("quits");
        QTest::newRow("application quits") << true;
        QTest::newRow("application is killed") << false;
    }
    void noWorkerProcessOutlivesTheApplication()
    {
        QFETCH(bool, quits);
        QProcess host;
        QList<qint64> pids;
        QString folder;
        // Quit mode ends the host once it reads quit on its input; wait mode ends only when the
        // host is killed.
        startHost(host, quits ? QStringLiteral("quit") : QStringLiteral("wait"), pids, folder);
        QCOMPARE(pids.size(), 4);
        for (qint64 pid : pids)
            QVERIFY(!processGone(pid));
        if (quits) {
            host.write("quit\n");
            QVERIFY(host.waitForFinished(10000));
            QCOMPARE(host.exitCode(), 0);
            // Gone by the time the application has ended, and the sockets with them.
            for (qint64 pid : pids)
                QVERIFY2(processGone(pid), qPrintable(QString::number(pid)));
            // After a normal quit, the socket folder is gone as well.
            QVERIFY(!QFileInfo::exists(folder));
        } else {
            host.kill();
            QVERIFY(host.waitForFinished(5000));
            // The lost connection ends each worker process.
            for (qint64 pid : pids)
                QTRY_VERIFY2(processGone(pid), qPrintable(QString::number(pid)));
            // A killed host cannot remove its folder, so the test does.
            QDir(folder).removeRecursively();
        }
    }

    // --- the seven worker classes ---

    void emptyOutputRunsTheCommandOncePerProcess()
    {
        Worker::setProcessorCount(8);
        // Debug is on, yet the log stays empty below, because nothing completed and so nothing is
        // logged.
        Module1::Debug = true;
        Module1::Runlet1IsDone = false;
        const QString runs = m_scratch.path() + QStringLiteral("/runs");
        Runlet1 *w = Runlet1::instance();
        QSignalSpy completed(w, &Worker::JobCompleted);
        QSignalSpy errors(w, &Worker::Error);
        // Each run appends one line, so the file counts how often the command ran.
        w->RunletCMD = QStringLiteral("echo run >> '%1'").arg(runs);
        w->Start();
        QTRY_VERIFY(allStopped(*w));
        QCOMPARE(w->processes().size(), 4);
        QFile f(runs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Four lines mean four processes, each running the command once.
        QCOMPARE(f.readAll(), QByteArray("run\nrun\nrun\nrun\n"));
        QVERIFY(Module1::Runlet1IsDone);
        QCOMPARE(completed.count(), 0);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(logPane()->Text(), QString());
        QTRY_VERIFY(allProcessesGone(*w));
    }

    void completedJobLogsInDebugModeAndStops_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("log");
        QTest::newRow("debug") << true << QStringLiteral("Worker 3 is done\nline one\nout");
        QTest::newRow("no debug") << false << QString();
    }
    void completedJobLogsInDebugModeAndStops()
    {
        QFETCH(bool, debug);
        QFETCH(QString, log);
        // Four processors give two processes.
        Worker::setProcessorCount(4);
        Module1::Debug = debug;
        Module1::Runlet3IsDone = false;
        Runlet3 *w = Runlet3::instance();
        QSignalSpy completed(w, &Worker::JobCompleted);
        QSignalSpy errors(w, &Worker::Error);
        // The shell's printf turns the backslash-n into a newline, so the output is "line one", a
        // newline, then "out" with no newline at the end.
        w->RunletCMD = QStringLiteral("printf 'line one\\nout'");
        w->Start();
        QTRY_COMPARE(completed.count(), 1);
        // Once the first result is in, every process is already stopped, and no second result
        // arrives.
        QVERIFY(allStopped(*w)); // the first completed job stops every process
        QCOMPARE(w->processes().size(), 2);
        QCOMPARE(w->WorkerResult, QStringLiteral("line one\nout"));
        QVERIFY(Module1::Runlet3IsDone);
        QTRY_VERIFY(allProcessesGone(*w));
        QCOMPARE(completed.count(), 1);
        QCOMPARE(errors.count(), 0);
        // With debug on, the log holds the done line followed by the output; without it, the log
        // stays empty.
        QCOMPARE(logPane()->Text(), log);
    }

    void missingRunletLogsOneErrorAndKeepsItsFlag_data()
    {
        QTest::addColumn<bool>("flag");
        QTest::newRow("never ran") << false;
        QTest::newRow("ran before") << true;
    }
    void missingRunletLogsOneErrorAndKeepsItsFlag()
    {
        QFETCH(bool, flag);
        const QString exe = workersDir() + QStringLiteral("/Runlet4");
        // Removing Runlet4 from the bundle's worker folder makes Start fail at once.
        QFile::remove(exe);
        Module1::Runlet4IsDone = flag;
        Runlet4 *w = Runlet4::instance();
        QSignalSpy errors(w, &Worker::Error);
        w->RunletCMD = QStringLiteral("echo never");
        w->Start();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QStringLiteral("Worker not found: ") + exe);
        // Exactly one error is raised and logged once as this line, and the flag keeps its earlier
        // value in both rows.
        QCOMPARE(logPane()->Text(), QStringLiteral("\nWorker Error"));
        QVERIFY(w->processes().isEmpty());
        QCOMPARE(Module1::Runlet4IsDone, flag);
    }

    // While a job's command runs, the wait serves the application's windows, and with them whatever the
    // sockets bring: the other processes' job requests wait until the command has ended, so the commands
    // run one after the other, never one inside another's wait.
    void jobsWaitForTheCommandUnderWay()
    {
        Worker::setProcessorCount(8);
        int served = 0;
        // The first function is called repeatedly while a command runs, and here it serves events
        // other than timers. The second function, never true here, would give the command up.
        Shell::setWait({[&] {
                            ++served;
                            QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
                        },
                        [] { return false; }});
        // Resets the wait even if a check fails, so later tests run commands with the default
        // wait.
        const auto unset = qScopeGuard([] { Shell::setWait({}); });
        const QString runs = m_scratch.path() + QStringLiteral("/nested");
        Runlet2 *w = Runlet2::instance();
        Module1::Runlet2IsDone = false;
        // No output: each of the four processes has its request answered with the command.
        w->RunletCMD = QStringLiteral("echo start >> '%1'; sleep 0.5; echo end >> '%1'").arg(runs);
        w->Start();
        QTRY_VERIFY_WITH_TIMEOUT(allStopped(*w), 30000);
        QFile f(runs);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Strict start-end pairs show that no command began while another slept; a nested run
        // would give start twice in a row.
        QCOMPARE(f.readAll(), QByteArray("start\nend\nstart\nend\nstart\nend\nstart\nend\n"));
        QVERIFY(Module1::Runlet2IsDone);
        QVERIFY(served > 0);
    }

    // Given up (the application quits), a command is ended with all it started, and no later one runs.
    void givenUpCommandEndsWithAllItStarted()
    {
        const QString started = m_scratch.path() + QStringLiteral("/started");
        const QString later = m_scratch.path() + QStringLiteral("/later");
        bool quit = false;
        // The wait step sets quit once the command has written its file, and the give-up function
        // then returns true.
        Shell::setWait({[&] { quit = QFileInfo::exists(started); }, [&] { return quit; }});
        const auto unset = qScopeGuard([] { Shell::setWait({}); });
        Shell sh;
        QElapsedTimer clock;
        clock.start();
        // A background sleep writes its pid to the file, then a foreground sleep would hold the
        // command for ten minutes.
        sh.Execute(QStringLiteral("sleep 600 & echo $! > '%1'; sleep 600").arg(started));
        // Returning well under a minute shows the command was given up, and ErrorCode is then -1.
        QVERIFY(clock.elapsed() < 60000);
        QVERIFY(sh.GivenUp);
        QCOMPARE(sh.ErrorCode, -1);
        QFile pidFile(started);
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const qint64 background = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(background > 0);
        // The background sleep ends too, so what the command started in the background is ended as
        // well.
        QTRY_VERIFY(processGone(background));
        // Once given up, Execute runs nothing more, so the file is never created.
        sh.Execute(QStringLiteral("touch '%1'").arg(later));
        QVERIFY(sh.GivenUp);
        QVERIFY(!QFileInfo::exists(later));
    }

    // A job of a cleaning runs only while the cleaning's volume is still mounted where it was: else no
    // command runs, the flag stays False and each process is sent away without a job.
    void jobOnAVolumeNoLongerThereRunsNothing()
    {
        Worker::setProcessorCount(4);
        const QString runs = m_scratch.path() + QStringLiteral("/refused");
        Runlet5 *w = Runlet5::instance();
        QSignalSpy errors(w, &Worker::Error);
        VolumeIdentity gone = VolumeService::instance().identity(QStringLiteral("/"));
        // Root's identity with its mount id shifted by 100000 matches no mounted volume.
        gone.mountId += 100000; // a mount that has gone since
        w->RequiredVolume = gone;
        w->RunletCMD = QStringLiteral("echo run >> '%1'").arg(runs);
        Module1::Runlet5IsDone = false;
        w->Start();
        QTRY_VERIFY(allStopped(*w));
        // Four processors give two processes, and each ends normally without a job.
        QCOMPARE(w->processes().size(), 2);
        QVERIFY(!Module1::Runlet5IsDone);
        QVERIFY(!QFileInfo::exists(runs));
        QCOMPARE(errors.count(), 0);
        // Clears the requirement so later uses of Runlet5 are not refused.
        w->RequiredVolume.reset();
    }

    void indexletWithoutVolumeRunsNothing()
    {
        Worker::setProcessorCount(1);
        // An empty FolderItem leaves the indexer with no volume.
        Module1::HDDFolder = FolderItem();
        // The flag is set true first, so the check below shows that Start cleared it.
        Module1::IndexletIsDone = true;
        Indexlet *w = Indexlet::instance();
        QSignalSpy errors(w, &Worker::Error);
        const int handled = Guard::handledCount();
        w->Start();
        // The failed job request is counted by Guard. The process then waits, idle, until Stop.
        QTRY_COMPARE(Guard::handledCount(), handled + 1);
        QTest::qWait(1000); // nothing more arrives
        QVERIFY(!Module1::IndexletIsDone);
        QCOMPARE(w->processes().at(0).state, Worker::State::Running); // idle, no job handed out
        QCOMPARE(errors.count(), 0);
        w->Stop();
    }

    // Blanks, quotes and shell syntax in the volume path reach each mdutil call as one argument.
    void indexletPassesTheVolumePathAsOneArgument()
    {
        QTemporaryDir fake;
        const QString calls = fake.path() + QStringLiteral("/calls");
        QFile script(fake.path() + QStringLiteral("/mdutil"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script named mdutil appends one line per call to the file named by MDUTIL_CALLS: its
        // argument count, then each argument after a bar.
        script.write("#!/bin/sh\n{ printf '%s' \"$#\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; echo; "
                     "} >> \"$MDUTIL_CALLS\"\n");
        script.close();
        QVERIFY(
            script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray oldPath = qgetenv("PATH");
        // Putting the script's folder first on PATH makes the shell find this mdutil before any
        // other.
        qputenv("PATH", QFile::encodeName(fake.path()) + ':' + oldPath);
        qputenv("MDUTIL_CALLS", QFile::encodeName(calls));
        const QString oldCwd = QDir::currentPath();
        // Any injected touch would create its file in this folder, which is where the checks below
        // look.
        QDir::setCurrent(fake.path());

        const QString volume =
            fake.path() + QStringLiteral("/My Vol 'one'; touch INJECTED $(touch INJECTED2)");
        QVERIFY(QDir().mkpath(volume));
        Module1::HDDFolder = FolderItem(volume);
        Module1::IndexletIsDone = false;
        Indexlet *w = Indexlet::instance();
        w->Start();
        QTRY_VERIFY(Module1::IndexletIsDone);
        QTRY_VERIFY(allStopped(*w));

        QDir::setCurrent(oldCwd);
        qputenv("PATH", oldPath);
        QFile f(calls);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
        // One call per line. For example, "3|-i|off|<volume>" means three arguments, with the
        // volume as the last one, whole.
        const QStringList expected{QStringLiteral("3|-i|off|") + volume, QStringLiteral("2|-d|") + volume,
                                   QStringLiteral("2|-E|") + volume};
        QCOMPARE(lines, expected);
        QVERIFY(!QFileInfo::exists(fake.path() + QStringLiteral("/INJECTED")));
        QVERIFY(!QFileInfo::exists(fake.path() + QStringLiteral("/INJECTED2")));
        // RunletCMD holds the three mdutil calls joined by " ;", each with its path in single
        // quotes.
        QVERIFY(w->RunletCMD.startsWith(QStringLiteral("mdutil -i off '")));
        QCOMPARE(w->RunletCMD.count(QStringLiteral(" ;mdutil -d '")), 1);
        QCOMPARE(w->RunletCMD.count(QStringLiteral(" ;mdutil -E '")), 1);
    }
};

// Unlike the frame test, these tests need an application object and its event loop for the
// sockets, the processes and Window1.
QTEST_MAIN(TestWorkers)
#include "test_workers.moc"
