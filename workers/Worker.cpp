#include "workers/Worker.h"

#include "platform/Bundle.h"
#include "platform/Guard.h"
#include "platform/Shell.h"
#include "workers/WorkerFrame.h"
#include "workers/WorkerPeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>
#include <QUuid>

#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

struct Worker::Record {
    int number = 0;
    QString socketPath;
    QString executable;
    State state = State::Stopped;
    QLocalServer *server = nullptr;
    QProcess *process = nullptr;
    QLocalSocket *connection = nullptr;
    bool everConnected = false;
    QString lastJob;
    qint64 lastPid = 0;
    WorkerFrame::Reader reader;
};

namespace {
int s_processorOverride = 0;
// A stopped process ends by itself once its connection is gone; this is for one that does not.
constexpr int KillAfterMs = 3000;
// The longest path a private local server listens on: it binds a longer temporary name first
// ("<path>-XXXXXX/s") inside the 108-byte socket address.
constexpr qsizetype MaxSocketPath = 100;

// What the workers' sockets and processes brought while a command was being waited for, in order. The
// wait may serve them (it serves the windows), but a job request among them would run its command
// inside the other's: they are taken up once the wait is over. A timer does that, as a wait serves
// no timers.
struct Later {
    QPointer<Worker> worker;
    std::function<void()> work;
};
QList<Later> s_later;

QTimer *laterTimer()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [] {
            for (const Later &l : std::exchange(s_later, {}))
                if (l.worker)
                    l.work();
        });
    }
    return timer;
}

} // namespace

bool Worker::later(std::function<void()> work)
{
    if (!Shell::waiting())
        return false;
    s_later.append({this, std::move(work)});
    laterTimer()->start();
    return true;
}

Worker::Worker(const QString &className, QObject *parent) : QObject(parent), m_className(className)
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &Worker::shutdown);
}

Worker::~Worker()
{
    shutdown();
}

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

// The socket folder belongs to this user alone, so no other user reaches the sockets in it. A lock
// on it, held while this worker lives, tells later runs that the folder is in use.
bool Worker::ensureSocketFolder()
{
    const QByteArray path = QFile::encodeName(m_socketFolder);
    // Twice at most: a run clearing dead folders may take a new, still empty one away in between.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        struct stat st {};
        if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            return false;
        if ((st.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
            return false;
        if (m_folderLock < 0) {
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            m_folderLock = fd;
        }
        struct stat locked {};
        if (::fstat(m_folderLock, &locked) == 0 && locked.st_dev == st.st_dev && locked.st_ino == st.st_ino)
            return true;
        ::close(m_folderLock);
        m_folderLock = -1;
    }
    return false;
}

// The folder that holds the socket folders: the user's temporary folder, unless it is missing or so
// deep that a socket path in it would not fit a local socket's address; then /tmp.
QString Worker::socketParentFolder(const QString &identifier, int lastNumber)
{
    const QString temp = QDir::tempPath();
    const QByteArray longest =
        QFile::encodeName(temp + u'/' + identifier + QStringLiteral("/B") + QString::number(lastNumber));
    if (!temp.isEmpty() && QFileInfo(temp).isDir() && longest.size() <= MaxSocketPath)
        return temp;
    return QStringLiteral("/tmp");
}

namespace {

// True when something listens on the local socket at path; a socket left by an ended run refuses.
bool socketListens(const QByteArray &path)
{
    sockaddr_un address{};
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    const bool refused = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) != 0 &&
                         (errno == ECONNREFUSED || errno == ENOENT);
    ::close(fd);
    return !refused;
}

} // namespace

// Socket folders of this user's runs that have ended without taking them away (a crash, a kill):
// named by an identifier, owned by this user, locked by no living worker, and with no socket that
// anyone listens on. Only their sockets and the then empty folder go.
void Worker::removeStaleSocketFolders()
{
    static const QRegularExpression socketName(QStringLiteral("^B[0-9]+$"));
    QStringList parents{QStringLiteral("/tmp")};
    const QString temp = QDir::tempPath();
    if (!temp.isEmpty() && !parents.contains(temp))
        parents.prepend(temp);
    for (const QString &parent : std::as_const(parents)) {
        const QStringList names = QDir(parent).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (name.size() != 36 || QUuid::fromString(name).isNull())
                continue;
            const QString folder = parent + u'/' + name;
            const QByteArray path = QFile::encodeName(folder);
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0)
                continue;
            struct stat st {};
            if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                ::close(fd);
                continue;
            }
            QList<QByteArray> sockets;
            bool living = false;
            const QStringList entries =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            for (const QString &entry : entries) {
                struct stat es {};
                const QByteArray entryPath = QFile::encodeName(folder + u'/' + entry);
                if (!socketName.match(entry).hasMatch() || ::lstat(entryPath.constData(), &es) != 0 ||
                    !S_ISSOCK(es.st_mode))
                    continue;
                living = living || socketListens(entryPath);
                sockets.append(entryPath);
            }
            if (!living) {
                for (const QByteArray &socket : std::as_const(sockets))
                    ::unlink(socket.constData());
                ::rmdir(path.constData());
            }
            ::close(fd);
        }
    }
}

void Worker::Start()
{
    static const bool staleFoldersRemoved = (removeStaleSocketFolders(), true);
    Q_UNUSED(staleFoldersRemoved);
    const int count = processCount(processorCount(), CorePercent, MaximumCoreCount);
    if (m_identifier.isEmpty())
        m_identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (m_socketFolder.isEmpty())
        m_socketFolder = socketParentFolder(m_identifier, m_nextNumber + count - 1) + u'/' + m_identifier;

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
    rec.reader.clear();
    rec.lastJob.clear();
    rec.everConnected = false;
    if (!rec.server) {
        rec.server = new QLocalServer(this);
        rec.server->setSocketOptions(QLocalServer::UserAccessOption);
        Record *r = &rec;
        connect(rec.server, &QLocalServer::newConnection, this, [this, r] { acceptConnections(*r); });
    }
    QLocalServer::removeServer(rec.socketPath);
    if (!rec.server->listen(rec.socketPath)) {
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
    connect(process, &QProcess::finished, this, [this, r, process] { processEnded(*r, process); });
    connect(process, &QProcess::errorOccurred, this, [this, r, process](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            processEnded(*r, process);
    });
    rec.process = process;
    rec.state = State::Running;
    process->start();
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
    rec.state = state;
    if (QLocalSocket *socket = rec.connection) {
        rec.connection = nullptr;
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
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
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
        if (socket->bytesAvailable() > 0)
            readFrames(rec);
        if (rec.connection == socket && socket->state() != QLocalSocket::ConnectedState)
            connectionEnded(rec);
    }
}

void Worker::readFrames(Record &rec)
{
    if (later([this, r = &rec] { readFrames(*r); }))
        return;
    QLocalSocket *socket = rec.connection;
    if (!socket)
        return;
    rec.reader.append(socket->readAll());
    WorkerFrame::Frame frame;
    while (rec.connection == socket && rec.reader.next(frame)) {
        const QByteArray &type = frame.type;
        if (type == WorkerFrame::Request) {
            QString job;
            // A handler that fails hands out no job; the process stays idle until stopped.
            if (!Guard::run([&] { job = Event_JobRequested(); }, "Worker.JobRequested"))
                continue;
            if (rec.connection != socket)
                return;
            rec.lastJob = job;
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
    if (rec.connection == socket && rec.reader.broken()) {
        const QString job = rec.lastJob;
        stopRecord(rec, State::StoppedAfterError);
        raiseError(job);
    }
}

void Worker::connectionEnded(Record &rec)
{
    if (later([this, r = &rec] { connectionEnded(*r); }))
        return;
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
    // The process is only compared with the record's, never used.
    if (later([this, r = &rec, process] { processEnded(*r, process); }))
        return;
    if (rec.process != process || rec.state != State::Running)
        return;
    // A connection made just before the end is still waiting to be taken.
    acceptConnections(rec);
    if (rec.connection || rec.process != process || rec.state != State::Running)
        return;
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
        QFile::remove(rec->socketPath);
    }
    if (!m_socketFolder.isEmpty())
        QDir().rmdir(m_socketFolder); // only once empty: nothing but our sockets is ever removed
    if (m_folderLock >= 0) {
        ::close(m_folderLock);
        m_folderLock = -1;
    }
}
