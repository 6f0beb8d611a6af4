#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
const QByteArray RaiseRequest = "raise\n";
const QByteArray RaisedAnswer = "raised\n";
// Generous limits: the first process may be busy or the machine loaded.
constexpr int ConnectMs = 5000;
constexpr int AnswerMs = 10000;
constexpr int ListenWaitSteps = 100; // of 100 ms, while the first is between lock and listen
} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent) : QObject(parent), m_key(key) {}

SingleInstance::~SingleInstance()
{
    // The server removes its socket file on close (through m_folder, where the path needs it); the
    // lock file goes with m_lock.
    if (m_server)
        m_server->close();
    if (m_folder >= 0)
        ::close(m_folder);
}

SingleInstance::Claim SingleInstance::claim()
{
    // The runtime folder belongs to the user alone (mode 0700, checked by Qt): no other user can
    // take the lock, connect to the socket or plant a file there.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        m_error = QStringLiteral("no private runtime folder");
        return Claim::Unguarded;
    }
    QFileInfo keyInfo(m_key);
    const QString key =
        keyInfo.exists() ? keyInfo.canonicalFilePath() : QDir::cleanPath(keyInfo.absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    m_stem = runtime + QStringLiteral("/purvanex-") + QString::fromLatin1(hash);
    m_socketPath = m_stem + QStringLiteral(".socket");
    if (QFile::encodeName(m_socketPath).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        // A runtime folder too deep for a local socket's address is reached through a descriptor of
        // it, as every start of this user does alike.
        m_folder = ::open(QFile::encodeName(runtime).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (m_folder < 0) {
            m_error = QStringLiteral("cannot open the runtime folder %1").arg(runtime);
            return Claim::Unguarded;
        }
        m_socketPath =
            QStringLiteral("/proc/self/fd/%1/%2").arg(m_folder).arg(QFileInfo(m_socketPath).fileName());
    }

    m_lock = std::make_unique<QLockFile>(m_stem + QStringLiteral(".lock"));
    // Held for the whole run: only a lock whose process has gone counts as stale, never an old one.
    m_lock->setStaleLockTime(0);
    for (int step = 0; step < ListenWaitSteps; ++step) {
        if (m_lock->tryLock(0)) {
            listen();
            return Claim::First;
        }
        if (m_lock->error() != QLockFile::LockFailedError) {
            m_error = QStringLiteral("cannot create the lock file %1").arg(m_lock->fileName());
            m_lock.reset();
            return Claim::Unguarded;
        }
        switch (askFirstToRaise()) {
        case Ask::Answered:
            return Claim::Raised;
        case Ask::NoAnswer:
            return Claim::AlreadyRunning;
        case Ask::NotListening:
            QThread::msleep(100);
            break;
        }
    }
    // The lock is held by a live process that never listened: still, it is the one that runs.
    return Claim::AlreadyRunning;
}

SingleInstance::Ask SingleInstance::askFirstToRaise() const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(ConnectMs))
        return Ask::NotListening;
    socket.write(RaiseRequest);
    if (!socket.waitForBytesWritten(ConnectMs))
        return Ask::NoAnswer;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(AnswerMs))
        answer += socket.readAll();
    return answer == RaisedAnswer ? Ask::Answered : Ask::NoAnswer;
}

void SingleInstance::listen()
{
    const QString &path = m_socketPath;
    // Whoever holds the lock owns the socket path: a file there was left by a run that crashed.
    QLocalServer::removeServer(path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    if (!m_server->listen(path)) {
        // Later starts still find the lock and end; they only cannot bring this one forward.
        std::fprintf(stderr, "Purvanex: cannot listen on %s: %s\n", qPrintable(path),
                     qPrintable(m_server->errorString()));
    }
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
        if (socket->bytesAvailable() > 0)
            answer(socket);
    }
}

void SingleInstance::answer(QLocalSocket *socket)
{
    // One short line is all a later start sends; anything else ends the connection.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > RaiseRequest.size())
            socket->abort();
        return;
    }
    if (socket->readLine(64) != RaiseRequest) {
        socket->abort();
        return;
    }
    emit raiseRequested();
    socket->write(RaisedAnswer);
    socket->flush();
    socket->disconnectFromServer();
}
