// An application that keeps four worker processes connected and idle, prints their process ids
// and its socket folder, then waits: to quit when a line arrives on its input ("quit"), or to be
// killed ("wait"). With "count" it prints how many processes one start makes, and exits.
#include "workers/Worker.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <cstdio>

namespace {
class Host : public Worker {
public:
    using Worker::Worker;
    bool quitWhenReady = false;

protected:
    QString Event_JobRequested() override { return QStringLiteral("stay"); }
    void Event_JobCompleted(const QString &) override
    {
        if (++m_completed < processes().size())
            return;
        for (const ProcessInfo &p : processes())
            std::printf("pid %lld\n", p.lastPid);
        std::printf("folder %s\n", qPrintable(socketFolder()));
        std::fflush(stdout);
        if (quitWhenReady) {
            auto *input = new QSocketNotifier(0, QSocketNotifier::Read, qApp);
            QObject::connect(input, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
        }
    }

private:
    int m_completed = 0;
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "count") == 0) {
        // How many processes one start makes on this machine, and how many processors this process
        // may run on.
        Host probe(QStringLiteral("Echo"));
        probe.Start();
        std::printf("%lld %d\n", qlonglong(probe.processes().size()), QThread::idealThreadCount());
        return 0;
    }
    Worker::setProcessorCount(8);
    // Kept, like the application's workers, until the process ends.
    auto *host = new Host(QStringLiteral("Echo"));
    host->quitWhenReady = argc > 1 && qstrcmp(argv[1], "quit") == 0;
    host->Start();
    return app.exec();
}
