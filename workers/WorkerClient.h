#pragma once

#include "workers/WorkerFrame.h"

#include <QObject>
#include <QThread>

class QLocalSocket;
class Worker;

// The job side of the worker protocol, run by a worker executable: it connects to the
// application's socket, asks for a job, runs each job on its job thread through the worker's
// Event_JobRun and sends the result back. When the connection ends or fails it reports
// finished(-1), and the executable exits with that code.
class WorkerClient : public QObject {
    Q_OBJECT
public:
    explicit WorkerClient(Worker &worker, QObject *parent = nullptr);
    ~WorkerClient() override;

    // The socket path as given on the command line; "//" stands for a blank.
    void start(const QString &argument);
    static QString socketPathFromArgument(QString argument);

signals:
    void finished(int exitCode);

private:
    void readFrames();
    void runJob(const QByteArray &job);
    void jobDone(const QByteArray &job, const QByteArray &result, bool ok);
    void send(const char *type, const QByteArray &data);
    void end();
    // Main-thread work: an exception here reports the job in progress and the program goes on.
    template <class F> void guarded(F &&fn);

    Worker &m_worker;
    QLocalSocket *m_socket = nullptr;
    QThread m_jobThread;
    QObject *m_jobContext = nullptr;
    WorkerFrame::Reader m_reader;
    QByteArray m_currentJob;
    bool m_ended = false;
};
