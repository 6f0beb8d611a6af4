#pragma once

#include "volumes/Volume.h"
#include "workers/Worker.h"

#include <optional>

// The shell-job workers: a job request runs RunletCMD synchronously, sets the worker's done flag
// around it and hands the output out as the job text; a completed job logs in debug mode and stops
// the worker; an error logs "Worker Error". They differ only in name, done flag, log text and,
// for Indexlet, in how the command line is made.
class RunletWorker : public Worker {
    Q_OBJECT
public:
    QString RunletCMD;    // the shell command line a job request runs
    QString WorkerResult; // the whole output of the last command
    // Set by a cleaning run: a job request runs its command only while this volume is still mounted
    // where it was checked; otherwise it runs nothing and hands out no job.
    std::optional<VolumeIdentity> RequiredVolume;
    // Set by a cleaning run for a command that removes a whole folder: while anything is mounted at
    // this path or below it, the command is not run, no job is handed out and TargetMounted is raised.
    QString MountFreeTarget;

    QByteArray Event_JobRun(const QByteArray &job) override;

signals:
    void TargetMounted(const QString &target);
    // The command ran but crashed or ended with a non-zero exit status: its step failed.
    void CommandFailed();
    // A job request or a completed job's handler failed with an exception: the job may not have run, or
    // its process may never be stopped.
    void HandlerFailed();

protected:
    RunletWorker(const QString &className, bool &doneFlag, const QString &logText);

    QString Event_JobRequested() override;
    void Event_JobCompleted(const QString &result) override;
    void Event_Error(const QString &text) override;
    // Called with the done flag already False, before the command runs.
    virtual void prepareCommand() {}

private:
    QString runJob();

    bool &m_done;
    QString m_logText;
};

// One instance per worker class, made on first use and kept for the whole run.
template <class W> class WorkerInstance {
public:
    static W *instance()
    {
        static W *const worker = new W;
        return worker;
    }
};
