#include "cleaning/RunletWorker.h"

#include "cleaning/Window1.h"
#include "core/Module1.h"
#include "platform/Shell.h"
#include "volumes/FileTree.h"

RunletWorker::RunletWorker(const QString &className, bool &doneFlag, const QString &logText)
    : Worker(className), m_done(doneFlag), m_logText(logText)
{
    CorePercent = 50;
    MaximumCoreCount = 4;
}

QString RunletWorker::Event_JobRequested()
{
    m_done = false;
    try {
        return runJob();
    } catch (...) {
        emit HandlerFailed();
        throw;
    }
}

QString RunletWorker::runJob()
{
    // The application quits: no job runs, and the volume is not asked whether it still answers.
    if (Shell::givingUp())
        return {};
    Shell shell;
    if (RequiredVolume && !VolumeService::instance().isSameVolume(*RequiredVolume))
        return {};
    if (!MountFreeTarget.isEmpty() && FileTree::holdsMountPoint(MountFreeTarget)) {
        emit TargetMounted(MountFreeTarget);
        return {};
    }
    prepareCommand();
    // Whatever the command printed is the job text. Every call of the line counts: the first one that
    // crashes or fails ends the line and fails the step.
    shell.StopAtFirstFailure = true;
    shell.Execute(RunletCMD);
    // Ended before its end as the application quits: the job did not run.
    if (shell.GivenUp)
        return {};
    WorkerResult = shell.Result;
    m_done = true;
    if (shell.ErrorCode != 0)
        emit CommandFailed();
    return shell.Result;
}

QByteArray RunletWorker::Event_JobRun(const QByteArray &job)
{
    WorkerResult = QString::fromUtf8(job);
    return job;
}

void RunletWorker::Event_JobCompleted(const QString &)
{
    try {
        if (Module1::Debug) {
            TextArea *pane = Window1::instance()->ProtokollText;
            pane->AddText(m_logText + QStringLiteral("\n") + WorkerResult);
            pane->viewport()->update();
        }
        Stop();
    } catch (...) {
        emit HandlerFailed();
        throw;
    }
}

void RunletWorker::Event_Error(const QString &)
{
    TextArea *pane = Window1::instance()->ProtokollText;
    pane->AddText(QStringLiteral("\nWorker Error"));
    pane->viewport()->update();
}
