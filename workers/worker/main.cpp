// A worker executable: the job side of the worker class it is named after.
#include "workers/Worker.h"
#include "workers/WorkerClient.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Hands every job text back unchanged, byte for byte (the text is UTF-8 already).
class JobSide : public Worker {
public:
    using Worker::Worker;
    QString RunletCMD;
    QString WorkerResult;

    QByteArray Event_JobRun(const QByteArray &job) override
    {
        WorkerResult = QString::fromUtf8(job);
        return job;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOCKET-PATH\n", PX_WORKER_CLASS);
        return -1;
    }
    JobSide worker(QStringLiteral(PX_WORKER_CLASS));
    WorkerClient client(worker);
    QObject::connect(&client, &WorkerClient::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    client.start(QFile::decodeName(argv[1]));
    return app.exec();
}
