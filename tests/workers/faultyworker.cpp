// A worker executable whose jobs can fail: "boom" throws in the job handler, "die" ends the
// process in the middle of a job; any other job comes back unchanged.
#include "workers/Worker.h"
#include "workers/WorkerClient.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <stdexcept>

namespace {
class Faulty : public Worker {
public:
    using Worker::Worker;
    QByteArray Event_JobRun(const QByteArray &job) override
    {
        if (job == "boom")
            throw std::runtime_error("job failed on purpose");
        if (job == "die")
            std::_Exit(3);
        return job;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return -1;
    Faulty worker(QStringLiteral("Faulty"));
    WorkerClient client(worker);
    QObject::connect(&client, &WorkerClient::finished, &app, &QCoreApplication::exit, Qt::QueuedConnection);
    client.start(QFile::decodeName(argv[1]));
    return app.exec();
}
