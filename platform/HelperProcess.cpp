#include "platform/HelperProcess.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Holds the helpers let go of; as it goes with the application object, it waits for those not yet
// reaped, so that they are freed ended.
class Released : public QObject {
public:
    using QObject::QObject;
    ~Released() override
    {
        for (QProcess *process : findChildren<QProcess *>(Qt::FindDirectChildrenOnly))
            process->waitForFinished(-1);
    }
};

} // namespace

namespace HelperProcess {

void dieWithThisProcess(QProcess &process, int orphanExit)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, orphanExit] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have gone between the fork and the line above.
        if (::getppid() != parent)
            ::_exit(orphanExit);
    });
}

void release(QProcess *process)
{
    static QPointer<Released> released;
    if (process->state() != QProcess::NotRunning)
        process->kill();
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        process->waitForFinished(-1);
        delete process;
        return;
    }
    if (!released)
        released = new Released(app);
    process->setParent(released);
    // Later, not now: this may run inside one of its own signals.
    if (process->state() == QProcess::NotRunning)
        process->deleteLater();
    else
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

} // namespace HelperProcess
