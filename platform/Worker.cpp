/*
 * Runs a pool of helper processes, each talking to this object over its own local socket, and
 * hands them jobs when they ask. Start sizes the pool from the processor count, makes a private
 * socket folder and one Record per process. startRecord then listens on that record's socket and
 * launches the executable with the socket path as its only argument. Only the launched process may
 * connect, and readFrames answers each Request with the next job from Event_JobRequested and
 * passes on Completed, Progress and Failure. Every stop path goes through stopRecord, while retire
 * and shutdown make sure lingering processes end or are killed.
 */
#include "platform/Worker.h"

#include "platform/Bundle.h"
#include "platform/Guard.h"
#include "platform/WorkerFrame.h"
#include "platform/WorkerPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

// One pool slot that outlives its processes, so a restart reuses its number, socket path and
// server; each record is its own heap allocation, so the raw pointers captured by the lambdas stay
// valid as more records are added.
struct Worker::Record {
    int number = 0;
    QString socketPath;
    QString executable;
    State state = State::Stopped;
    QLocalServer *server = nullptr;
    QProcess *process = nullptr;
    QLocalSocket *connection = nullptr;
    // Set once a connection is accepted; processEnded uses it to tell a normal end from a process
    // that never connected.
    bool everConnected = false;
    // The job last handed out, empty when none; it becomes the error text when the connection or
    // process fails.
    QString lastJob;
    // Read right after start; acceptConnections takes a peer only if its pid matches this.
    qint64 lastPid = 0;
    WorkerFrame::Reader reader;
};

namespace {
// Above zero, it replaces the machine's count in processorCount; setting it to 0 restores the
// machine's count.
int s_processorOverride = 0;
// A stopped process ends by itself once its connection is gone; this is for one that does not.
constexpr int KillAfterMs = 3000;
} // namespace

Worker::Worker(const QString &className, QObject *parent) : QObject(parent), m_className(className)
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Worker::shutdown);
}

Worker::~Worker()
{
    shutdown();
}

// Takes corePercent percent of the processors, rounded down, then caps it at maximumCoreCount with
// a floor of 1: 8 processors at 50 with a cap of 3 give 4, cut to 3; 1 processor at 50 gives 0,
// raised to 1.
int Worker::processCount(int processors, int corePercent, int maximumCoreCount)
{
    const int share = int(std::floor(double(corePercent) * double(processors) / 100.0));
    return std::max(1, std::min(share, maximumCoreCount));
}

int Worker::processorCount()
{
    // The machine's online processors, not the ones this process may run on (its CPU affinity).
    static const int machine = std::max(1, int(::sysconf(_SC_NPROCESSORS_ONLN)));
    return s_processorOverride > 0 ? s_processorOverride : machine;
}

void Worker::setProcessorCount(int processors)
{
    s_processorOverride = processors;
}

QList<Worker::ProcessInfo> Worker::processes() const
{
    QList<ProcessInfo> out;
    for (const auto &rec : m_records)
        out.append({rec->number, rec->socketPath, rec->executable, rec->state, rec->lastJob, rec->lastPid});
    return out;
}

// The socket folder belongs to this user alone, so no other user reaches the sockets in it.
bool Worker::ensureSocketFolder()
{
    const QByteArray path = QFile::encodeName(m_socketFolder);
    // EEXIST is tolerated because the folder may remain from an earlier start; lstat then rejects
    // a link, a non-folder or a folder owned by someone else.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // An existing folder with wider or other permission bits is narrowed to 0700; if chmod fails,
    // the folder counts as unusable.
    return (st.st_mode & 07777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

void Worker::Start()
{
    // Identifier and folder are fixed on the first start, so every restart listens on the same
    // socket paths.
    if (m_identifier.isEmpty())
        m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_socketFolder.isEmpty())
        m_socketFolder = QDir::tempPath() + u'/' + m_identifier;

    if (!m_records.empty()) {
        // A later start looks nothing up again: it restarts the stopped processes where they were.
        if (!ensureSocketFolder()) {
            raiseError(QStringLiteral("Worker socket folder not usable: ") + m_socketFolder);
            return;
        }
        for (const auto &rec : m_records) {
            if (rec->state != State::Running)
                startRecord(*rec);
        }
        return;
    }

    const int count = processCount(processorCount(), CorePercent, MaximumCoreCount);
    if (!ensureSocketFolder()) {
        raiseError(QStringLiteral("Worker socket folder not usable: ") + m_socketFolder);
        return;
    }
    const QString helpers = Bundle::helpersDir();
    if (!QFileInfo(helpers).isDir()) {
        raiseError(QStringLiteral("Worker not found: ") + QDir::toNativeSeparators(helpers));
        return;
    }
    const QString executable = Bundle::workersDir() + u'/' + m_className;
    if (!QFileInfo::exists(executable)) {
        raiseError(QStringLiteral("Worker not found: ") + QDir::toNativeSeparators(executable));
        return;
    }

    // All records are created before any starts, numbered on from m_nextNumber: with count 3 and
    // m_nextNumber 0 the sockets are B0, B1 and B2 in the folder.
    for (int i = 0; i < count; ++i) {
        auto rec = std::make_unique<Record>();
        rec->number = m_nextNumber++;
        rec->socketPath = m_socketFolder + QStringLiteral("/B") + QString::number(rec->number);
        rec->executable = executable;
        m_records.push_back(std::move(rec));
    }
    for (const auto &rec : m_records)
        startRecord(*rec);
}

void Worker::startRecord(Record &rec)
{
    // Drops any half-read frame and the stale job of the previous run.
    rec.reader.clear();
    rec.lastJob.clear();
    rec.everConnected = false;
    // The server is made once per record and reused on restart; UserAccessOption limits the socket
    // to this user.
    if (!rec.server) {
        rec.server = new QLocalServer(this);
        rec.server->setSocketOptions(QLocalServer::UserAccessOption);
        Record *r = &rec;
        connect(rec.server, &QLocalServer::newConnection, this, [this, r] { acceptConnections(*r); });
    }
    // A socket file left from an earlier run would make listen fail, so it is removed first.
    QLocalServer::removeServer(rec.socketPath);
    if (!rec.server->listen(rec.socketPath)) {
        // Read before stopRecord closes the server.
        const QString why = rec.server->errorString();
        stopRecord(rec, State::StoppedAfterError);
        raiseError(QStringLiteral("Worker cannot listen on ") + rec.socketPath + QStringLiteral(": ") + why);
        return;
    }

    // Started directly, not through a shell, so the socket path reaches it exactly as it is.
    auto *process = new QProcess(this);
    process->setProgram(rec.executable);
    process->setArguments({QDir::toNativeSeparators(rec.socketPath)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Record *r = &rec;
    // Both handlers are connected before start; a process that fails to start emits no finished,
    // so the FailedToStart error leads to processEnded instead.
    connect(process, &QProcess::finished, this, [this, r, process] { processEnded(*r, process); });
    connect(process, &QProcess::errorOccurred, this, [this, r, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            processEnded(*r, process);
    });
    rec.process = process;
    // Set before start because processEnded ignores records that are not Running, and a failed
    // start may reach it during start().
    rec.state = State::Running;
    process->start();
    // A failed start may already have gone through processEnded and stopRecord, which cleared
    // rec.process; then no pid is kept.
    if (rec.process == process)
        rec.lastPid = process->processId();
}

void Worker::Stop()
{
    for (const auto &rec : m_records)
        stopRecord(*rec, State::Stopped);
}

void Worker::stopRecord(Record &rec, State state)
{
    // Set first, so any handler reached during the teardown sees the record is no longer Running.
    rec.state = state;
    if (QLocalSocket *socket = rec.connection) {
        rec.connection = nullptr;
        // Disconnected from this before abort, so the abort's own signals cannot reenter
        // connectionEnded.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (rec.server)
        rec.server->close();
    if (QProcess *process = rec.process) {
        rec.process = nullptr;
        process->disconnect(this);
        retire(process);
    }
    rec.reader.clear();
}

void Worker::retire(QProcess *process)
{
    // A finished process is deleted at once; a running one is parked in m_exiting, deleted when it
    // finishes and killed if still running after KillAfterMs.
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // Entries are guarded pointers that turn null once their process is deleted; those are pruned
    // here.
    m_exiting.removeAll(nullptr);
    m_exiting.append(process);
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QTimer::singleShot(KillAfterMs, process, [process] {
        if (process->state() != QProcess::NotRunning)
            process->kill();
    });
}

void Worker::acceptConnections(Record &rec)
{
    while (rec.server && rec.server->hasPendingConnections()) {
        QLocalSocket *socket = rec.server->nextPendingConnection();
        // Only the very process launched for this record may talk on its socket.
        WorkerPeer::Credentials peer;
        const bool ours = WorkerPeer::credentials(socket->socketDescriptor(), peer) &&
                          peer.uid == ::geteuid() && rec.process && peer.pid == rec.lastPid;
        // Also rejected: a second connection while one is held and any connection after the record
        // stopped.
        if (!ours || rec.state != State::Running || rec.connection) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        rec.connection = socket;
        rec.everConnected = true;
        Record *r = &rec;
        connect(socket, &QLocalSocket::readyRead, this, [this, r] { readFrames(*r); });
        connect(socket, &QLocalSocket::disconnected, this, [this, r] { connectionEnded(*r); });
        connect(socket, &QLocalSocket::errorOccurred, this, [this, r] { connectionEnded(*r); });
        // Data that arrived with the connection is read now rather than waiting for readyRead, and
        // a socket already closed ends at once.
        if (socket->bytesAvailable() > 0)
            readFrames(rec);
        if (rec.connection == socket && socket->state() != QLocalSocket::ConnectedState)
            connectionEnded(rec);
    }
}

void Worker::readFrames(Record &rec)
{
    QLocalSocket *socket = rec.connection;
    if (!socket)
        return;
    rec.reader.append(socket->readAll());
    WorkerFrame::Frame frame;
    // Checked on each frame because a handler or stopRecord may drop the connection mid-loop.
    while (rec.connection == socket && rec.reader.next(frame)) {
        const QByteArray &type = frame.type;
        if (type == WorkerFrame::Request) {
            QString job;
            // A handler that fails hands out no job; the process stays idle until stopped.
            if (!Guard::run([&] { job = Event_JobRequested(); }, "Worker.JobRequested"))
                continue;
            // The handler may have stopped this record, dropping its socket; nothing more is
            // written then.
            if (rec.connection != socket)
                return;
            rec.lastJob = job;
            // No job left: the process is stopped as a normal end.
            if (job.isEmpty()) {
                stopRecord(rec, State::Stopped);
                return;
            }
            socket->write(WorkerFrame::encode(WorkerFrame::JobRun, job.toUtf8()));
            socket->flush();
        } else if (type == WorkerFrame::Completed) {
            raiseCompleted(QString::fromUtf8(frame.data));
        } else if (type == WorkerFrame::Progress) {
            raiseProgressed(QString::fromUtf8(frame.data));
        } else if (type == WorkerFrame::Failure) {
            stopRecord(rec, State::StoppedAfterError);
            raiseError(QString::fromUtf8(frame.data));
            return;
        }
    }
    // Data that cannot be decoded stops the record, with the last job as the error text.
    if (rec.connection == socket && rec.reader.broken()) {
        const QString job = rec.lastJob;
        stopRecord(rec, State::StoppedAfterError);
        raiseError(job);
    }
}

void Worker::connectionEnded(Record &rec)
{
    QLocalSocket *socket = rec.connection;
    if (!socket || rec.state != State::Running)
        return;
    // Frames that arrived before the end still count.
    if (socket->bytesAvailable() > 0) {
        readFrames(rec);
        if (rec.connection != socket)
            return;
    }
    const QString job = rec.lastJob;
    // Only a peer close with no job out is normal; a close mid-job or any other socket error
    // reports the job.
    const bool normalEnd = socket->error() == QLocalSocket::PeerClosedError && job.isEmpty();
    if (normalEnd) {
        stopRecord(rec, State::Stopped);
        return;
    }
    stopRecord(rec, State::StoppedAfterError);
    raiseError(job);
}

void Worker::processEnded(Record &rec, QProcess *process)
{
    // Signals from a process already replaced or stopped are ignored.
    if (rec.process != process || rec.state != State::Running)
        return;
    // A connection made just before the end is still waiting to be taken.
    acceptConnections(rec);
    if (rec.connection || rec.process != process || rec.state != State::Running)
        return;
    // A process that did connect and ended after its connection closed has ended normally.
    if (rec.everConnected) {
        stopRecord(rec, State::Stopped);
        return;
    }
    // The process is gone without ever connecting: its connection failed. An executable that went
    // away since the first start is named as such.
    const QString text = QFileInfo::exists(rec.executable) ? rec.lastJob
                                                           : QStringLiteral("Worker not found: ") +
                                                                 QDir::toNativeSeparators(rec.executable);
    stopRecord(rec, State::StoppedAfterError);
    raiseError(text);
}

void Worker::raiseError(const QString &text)
{
    // The handler runs under Guard, so a failing handler does not keep the signal from being
    // emitted.
    Guard::run([&] { Event_Error(text); }, "Worker.Error");
    emit Error(text);
}

void Worker::raiseCompleted(const QString &text)
{
    Guard::run([&] { Event_JobCompleted(text); }, "Worker.JobCompleted");
    emit JobCompleted(text);
}

void Worker::raiseProgressed(const QString &text)
{
    Guard::run([&] { Event_JobProgressed(text); }, "Worker.JobProgressed");
    emit JobProgressed(text);
}

// Runs when the application quits and when the worker goes: every process is told to end and,
// should one linger, killed; the sockets and their folder go with them.
void Worker::shutdown()
{
    Stop();
    // Each parked process gets one second to end, then is killed and given one more second.
    for (const QPointer<QProcess> &process : std::as_const(m_exiting)) {
        if (!process || process->state() == QProcess::NotRunning)
            continue;
        if (!process->waitForFinished(1000)) {
            process->kill();
            process->waitForFinished(1000);
        }
    }
    m_exiting.clear();
    for (const auto &rec : m_records) {
        if (rec->server)
            rec->server->close();
        // Removed only after the servers are closed, leaving the folder empty for rmdir.
        QFile::remove(rec->socketPath);
    }
    if (!m_socketFolder.isEmpty())
        QDir().rmdir(m_socketFolder); // only once empty: nothing but our sockets is ever removed
}
