/*
 * Runs the job side of one worker process. start connects a local socket, refuses a peer of
 * another user and otherwise asks for a job with a Request frame. Each readyRead feeds bytes to
 * the frame reader, and every non-empty JobRun is queued on the job thread. Results come back to
 * the main thread through a queued call, where jobDone sends Completed or Failure. end aborts the
 * socket once and emits finished(-1).
 */
#include "workers/WorkerClient.h"

#include "workers/Worker.h"
#include "workers/WorkerPeer.h"

#include <QLocalSocket>
#include <QMetaObject>

#include <cstdio>
#include <exception>

WorkerClient::WorkerClient(Worker &worker, QObject *parent) : QObject(parent), m_worker(worker)
{
    m_jobThread.setObjectName(QStringLiteral("job"));
    // Parentless, because an object with a parent cannot be moved to another thread; the finished
    // connection below frees it along with the thread.
    m_jobContext = new QObject;
    m_jobContext->moveToThread(&m_jobThread);
    connect(&m_jobThread, &QThread::finished, m_jobContext, &QObject::deleteLater);
    m_jobThread.start();
}

WorkerClient::~WorkerClient()
{
    // wait blocks until a job in progress returns, so no job lambda touches this object after it
    // is gone.
    m_jobThread.quit();
    m_jobThread.wait();
}

QString WorkerClient::socketPathFromArgument(QString argument)
{
    // For example, "/tmp/my//dir/B1" becomes "/tmp/my dir/B1".
    return argument.replace(QStringLiteral("//"), QStringLiteral(" "));
}

template <class F> void WorkerClient::guarded(F &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(m_worker.className()), e.what());
        // Failure carries the job that was running, or empty data when none was.
        send(WorkerFrame::Failure, m_currentJob);
    } catch (...) {
        send(WorkerFrame::Failure, m_currentJob);
    }
}

void WorkerClient::start(const QString &argument)
{
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, [this] {
        // The application runs as this very user; anyone else gets no request.
        if (!WorkerPeer::isOwnUser(m_socket->socketDescriptor())) {
            end();
            return;
        }
        send(WorkerFrame::Request, {});
    });
    connect(m_socket, &QLocalSocket::readyRead, this, [this] { guarded([this] { readFrames(); }); });
    connect(m_socket, &QLocalSocket::disconnected, this, &WorkerClient::end);
    // Both disconnected and errorOccurred may fire for one failure; end runs only once because of
    // m_ended.
    connect(m_socket, &QLocalSocket::errorOccurred, this, &WorkerClient::end);
    m_socket->connectToServer(socketPathFromArgument(argument));
}

void WorkerClient::readFrames()
{
    m_reader.append(m_socket->readAll());
    WorkerFrame::Frame frame;
    // Checking m_ended stops handling frames once the connection has been torn down.
    while (!m_ended && m_reader.next(frame)) {
        // An empty job asks for nothing.
        if (frame.type == WorkerFrame::JobRun && !frame.data.isEmpty())
            runJob(frame.data);
    }
    // A broken reader (an announced length over MaxDataSize) never recovers here, so the
    // connection is dropped.
    if (m_reader.broken())
        end();
}

void WorkerClient::runJob(const QByteArray &job)
{
    // Kept so guarded can report this job if main-thread work throws before its result is sent.
    m_currentJob = job;
    // Jobs queue on the one job thread, so they run one at a time in the order received. The
    // destructor waits for that thread, so this object outlives every job handed to it.
    QMetaObject::invokeMethod(m_jobContext, [this, job] {
        QByteArray result;
        bool ok = true;
        try {
            result = m_worker.Event_JobRun(job);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(m_worker.className()), e.what());
            ok = false;
        } catch (...) {
            ok = false;
        }
        // The socket belongs to the main thread, so the reply is queued back there rather than
        // sent from the job thread.
        QMetaObject::invokeMethod(
            this, [this, job, result, ok] { jobDone(job, result, ok); }, Qt::QueuedConnection);
    });
}

void WorkerClient::jobDone(const QByteArray &job, const QByteArray &result, bool ok)
{
    guarded([&] {
        if (ok)
            send(WorkerFrame::Completed, result);
        else
            send(WorkerFrame::Failure, job);
        // Cleared only after sending, so an exception in send still reports the job.
        m_currentJob.clear();
    });
}

void WorkerClient::send(const char *type, const QByteArray &data)
{
    // Frames are silently dropped once ended or disconnected, so a result that finishes after the
    // application closed the socket is discarded.
    if (m_ended || !m_socket || m_socket->state() != QLocalSocket::ConnectedState)
        return;
    m_socket->write(WorkerFrame::encode(type, data));
    m_socket->flush();
}

void WorkerClient::end()
{
    if (m_ended)
        return;
    m_ended = true;
    if (m_socket)
        m_socket->abort();
    // main passes this -1 to QCoreApplication::exit as the process exit code.
    emit finished(-1);
}
