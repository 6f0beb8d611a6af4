// The cleaning run: the Clean button, the wait for the index job, the cleaning steps, the wait
// for the shell jobs, the unmount and the window's return to its empty state.
#include "cleaning/Window1.h"

#include "cleaning/CleanCommands.h"
#include "cleaning/Indexlet.h"
#include "cleaning/Runlets.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Notify.h"
#include "core/Module1Volumes.h"
#include "core/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Volume.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

// True while one of the worker's processes may still ask for a job.
bool hasRunningProcess(const Worker *worker)
{
    const QList<Worker::ProcessInfo> processes = worker->processes();
    return std::any_of(processes.begin(), processes.end(),
                       [](const Worker::ProcessInfo &p) { return p.state == Worker::State::Running; });
}

// The child of the volume, as a file-system item.
FolderItem child(const QString &volumePath, const QString &name)
{
    return FolderItem(volumePath + u'/' + name);
}

// One step of the run: its condition, log line, notification (empty: none) and action.
struct CleanStep {
    bool when;
    QString log;
    QString notification;
    std::function<void()> action;
};

} // namespace

void Window1::connectCleaningHandlers()
{
    Guard::run([this] { CanvasHDD_Opening(); }, "Window1.CanvasHDD_Opening");
    connect(TextFieldFolderName, &QLineEdit::textChanged, this, [this] {
        Guard::run([this] { TextFieldFolderName_TextChanged(); }, "Window1.TextFieldFolderName_TextChanged");
    });
    connect(PushButtonClean, &QPushButton::clicked, this,
            [this] { Guard::run([this] { PushButtonClean_Pressed(); }, "Window1.PushButtonClean_Pressed"); });
    connect(TimerClean, &QTimer::timeout, this,
            [this] { Guard::run([this] { TimerClean_Action(); }, "Window1.TimerClean_Action"); });
    connect(TimerWorker, &QTimer::timeout, this,
            [this] { Guard::run([this] { TimerWorker_Action(); }, "Window1.TimerWorker_Action"); });
    MenuBar1::AddMenuHandler(this, QStringLiteral("MnuOpenVolume"), [this] {
        bool handled = true;
        Guard::run([&] { handled = _MnuOpenVolume_Action(); }, "Window1._MnuOpenVolume_Action");
        return handled;
    });
}

bool Window1::isCleaning() const
{
    return m_cleaning;
}

void Window1::logLine(const QString &text)
{
    ProtokollText->AddText(QChar(u'\f') + text);
    ProtokollText->viewport()->update();
}

void Window1::notifyStep(const QString &text)
{
    if (!Module1::EnableNotify)
        return;
    const UserNotification notification = Module1::CreateNotify(text);
    delete Module1::m;
    Module1::m = new NotificationCenter;
    Module1::m->deliverNotification(notification);
}

void Window1::PushButtonClean_Pressed()
{
    // A run keeps its volume and is never started twice.
    if (isCleaning())
        return;
    Module1::OutName = TextFieldFolderName->text();
    CleanVerzeichnis();
    PushButtonClean->setVisible(false);
}

void Window1::CleanVerzeichnis()
{
    if (Module1::HDDFolder.isNil())
        return;
    // Every step of this run works on this volume, whatever is taken later, and only while the
    // volume mounted there is still the one seen now.
    m_cleanVolume = Module1::HDDFolder;
    m_cleanIdentity = VolumeService::instance().identity(m_cleanVolume.nativePath());
    m_cleaning = true;
    m_cleanStartedRunlet2 = false;
    m_cleanWorkerFailed = false;
    m_cleanDeletionFailed = false;
    m_cleanWorkers.clear();
    ProgressWheel1->setVisible(true);
    setCursor(Qt::WaitCursor);
    TextFieldFolderName->setText(m_cleanVolume.nativePath());
    LabelFSType->setText(Language::langCleaning());
    startCleaningWorker(Indexlet::instance(), Module1::IndexletIsDone);
    TimerClean->start();
}

// Clears the worker's done flag, then starts it: a run waits only for jobs it started itself, never
// for a flag left True by an earlier run. The worker's jobs run only on the run's volume, and its
// errors end the run.
void Window1::startCleaningWorker(RunletWorker *worker, bool &doneFlag)
{
    if (!m_watchedWorkers.contains(worker)) {
        m_watchedWorkers.append(worker);
        connect(worker, &Worker::Error, this, [this, worker] { cleaningWorker_Error(worker); });
    }
    if (!m_cleanWorkers.contains(worker))
        m_cleanWorkers.append(worker);
    worker->RequiredVolume = m_cleanIdentity;
    doneFlag = false;
    worker->Start();
}

// A worker of the running cleaning failed: its job may never run, so the run ends as a failure. The
// end waits for the event loop, out of the worker's own error handling; the steps see the flag.
void Window1::cleaningWorker_Error(Worker *worker)
{
    if (!m_cleaning || !m_cleanWorkers.contains(worker))
        return;
    m_cleanWorkerFailed = true;
    QTimer::singleShot(0, this, [this] {
        Guard::run(
            [this] {
                if (m_cleaning && m_cleanWorkerFailed)
                    failCleaning();
            },
            "Window1.cleaningWorker_Error");
    });
}

// False, with the run ended as a failure, once the volume at the run's path is no longer the one
// checked at Clean or a worker of the run has failed.
bool Window1::cleaningMayGoOn()
{
    if (!m_cleaning)
        return false;
    if (!m_cleanWorkerFailed && VolumeService::instance().isSameVolume(m_cleanIdentity))
        return true;
    failCleaning();
    return false;
}

// What shows a run that removed less than it should: a volume that cannot be written (gone read-only),
// a target of the rm jobs still there, or an in-app deletion that failed.
bool Window1::cleaningLeftJunk()
{
    const QString P = m_cleanVolume.nativePath();
    if (!VolumeService::instance().isWriteable(P) || m_cleanDeletionFailed)
        return true;
    for (const char *target : {"TrueDelete", ".apdisk", ".TemporaryItems"}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(P + u'/' + QLatin1String(target)).constData(), &st) == 0 ||
            errno != ENOENT)
            return true;
    }
    return false;
}

// Ends the run without the unmount: nothing more runs on the volume.
void Window1::failCleaning()
{
    logLine(Language::langCleaningFailed());
    notifyStep(Language::langCleaningFailed());
    for (Worker *worker : std::as_const(m_cleanWorkers))
        worker->Stop();
    endCleaning(Language::langCleaningFailed(), false);
}

void Window1::endCleaning(const QString &infoLine, bool succeeded)
{
    m_cleaning = false;
    TimerClean->stop();
    ProgressWheel1->setVisible(false);
    setCursor(Qt::ArrowCursor);
    TimerWorker->stop();
    CanvasHDD->setBackdrop(PurvanexIconAbout128());
    TextFieldFolderName->setText(QString());
    LabelFSType->setText(infoLine);
    if (Module1::PlaySound) {
        if (Sound *s = succeeded ? burncomplete() : sound_basso())
            s->Play();
    }
    MnuVolumeInfo()->setVisible(false);
    TextFieldFolderName->setVisible(false);
}

void Window1::TimerClean_Action()
{
    if (!cleaningMayGoOn() || !Module1::IndexletIsDone)
        return;
    TimerClean->stop();
    m_cleanShell = Shell();
    const QString P = m_cleanVolume.nativePath();

    const auto runlet = [this, &P](RunletWorker *worker, bool &doneFlag,
                                   QString (*command)(const QString &)) {
        worker->RunletCMD = command(P);
        startCleaningWorker(worker, doneFlag);
    };
    const auto deleteFolder = [this, &P](const char *name, bool continueOnError) {
        if (Module1::DeleteEntireFolder(child(P, QLatin1String(name)), continueOnError) != 0)
            m_cleanDeletionFailed = true;
    };
    const QString trueDelete = Language::langDeleteFolder() + QStringLiteral(" TrueDelete");
    const QString apdisk = Language::langDeleteFile() + QStringLiteral(" .apdisk");

    const QList<CleanStep> steps = {
        {true,
         Language::langDeleteDS(),
         {},
         [&] { runlet(Runlet1::instance(), Module1::Runlet1IsDone, CleanCommands::deleteDSStore); }},
        {Module1::DeleteThumbsDB, Language::langDeleteThumbs(), Language::langDeleteThumbs(),
         [&] {
             m_cleanStartedRunlet2 = true;
             runlet(Runlet2::instance(), Module1::Runlet2IsDone, CleanCommands::deleteThumbsDB);
         }},
        {true, trueDelete, trueDelete,
         [&] { runlet(Runlet3::instance(), Module1::Runlet3IsDone, CleanCommands::deleteTrueDelete); }},
        {true, apdisk, apdisk,
         [&] { runlet(Runlet4::instance(), Module1::Runlet4IsDone, CleanCommands::deleteApdisk); }},
        {true, Language::langDeleteFolder() + QStringLiteral(".TemporaryItems"),
         Language::langDeleteFolder() + QStringLiteral(" TemporaryItems"),
         [&] { runlet(Runlet5::instance(), Module1::Runlet5IsDone, CleanCommands::deleteTemporaryItems); }},
        {true, Language::langCleanDot(), Language::langCleanDot(),
         [&] { runlet(Runlet6::instance(), Module1::Runlet6IsDone, CleanCommands::dotClean); }},
        {true, {}, {}, [&] { deleteFolder(".Spotlight-V100", true); }},
        {true, Language::langDeleteTrash(), Language::langDeleteTrash(),
         [&] {
             deleteFolder(".Trashes", true);
             const FolderItem trashes = child(P, QStringLiteral(".Trashes"));
             if (trashes.exists())
                 m_cleanShell.Execute(CleanCommands::trashesProbe(trashes.nativePath()));
         }},
        {true, Language::langDeleteFSevent(), {}, [&] { deleteFolder(".fseventsd", false); }},
        {Module1::DeleteVBT5File, Language::langDeleteVBT5(), Language::langDeleteVBT5(),
         [&] {
             // A file, or an empty folder of that name; a link is removed, never followed.
             if (::remove(QFile::encodeName(child(P, QStringLiteral(".vbt5")).nativePath()).constData()) !=
                     0 &&
                 errno != ENOENT)
                 m_cleanDeletionFailed = true;
         }},
        {Module1::DeleteUserSelectedFiles, Language::langCleanUserFiles(), Language::langCleanUserFiles(),
         [&] {
             for (const QString &name : std::as_const(Module1::DirFileListItems)) {
                 if (!cleaningMayGoOn())
                     return;
                 m_cleanShell.Execute(CleanCommands::deleteUserFile(P, name));
             }
         }},
    };
    // Every step, and the wait for the jobs, only while the volume is still the one checked at Clean.
    for (const CleanStep &step : steps) {
        if (!step.when)
            continue;
        if (!cleaningMayGoOn())
            return;
        if (!step.log.isEmpty())
            logLine(step.log);
        if (!step.notification.isEmpty())
            notifyStep(step.notification);
        step.action();
    }
    if (cleaningMayGoOn())
        TimerWorker->start();
}

bool Window1::cleaningJobsDone() const
{
    struct Awaited {
        Worker *worker;
        bool done;
    };
    QList<Awaited> awaited = {{Runlet1::instance(), Module1::Runlet1IsDone},
                              {Runlet3::instance(), Module1::Runlet3IsDone},
                              {Runlet4::instance(), Module1::Runlet4IsDone},
                              {Runlet5::instance(), Module1::Runlet5IsDone},
                              {Runlet6::instance(), Module1::Runlet6IsDone}};
    if (m_cleanStartedRunlet2)
        awaited.append({Runlet2::instance(), Module1::Runlet2IsDone});
    // Unmount only once no process of the run can still start a command on the volume.
    awaited.append({Indexlet::instance(), true});
    return std::all_of(awaited.begin(), awaited.end(),
                       [](const Awaited &a) { return a.done && !hasRunningProcess(a.worker); });
}

void Window1::TimerWorker_Action()
{
    // A volume gone meanwhile ends the run at once: its jobs will not run.
    if (!cleaningMayGoOn() || !cleaningJobsDone())
        return;
    // Off before anything that can wait for the user: the message box must not see a second tick.
    TimerWorker->stop();

    const bool leftJunk = cleaningLeftJunk();
    if (!cleaningMayGoOn())
        return;
    if (leftJunk) {
        logLine(Language::langCleaningFailed());
        notifyStep(Language::langCleaningFailed());
    }
    const QString P = m_cleanVolume.nativePath();
    // The name is read while the volume is still there.
    const QString displayName = displayNameOf(m_cleanVolume);
    const int result = VolumeService::instance().unmount(P, false);
    if (result == 0) {
        logLine(replaceFirst(Language::langEjectMedia(), QStringLiteral("XXVOL"), displayName));
    } else {
        logLine(Language::langEjectMediaError() + m_cleanVolume.name());
        Dialogs::messageBox(Language::langEjectMediaError(), this);
    }
    endCleaning(leftJunk ? Language::langCleaningFailed() : Language::langCleaningFinished(), !leftJunk);
}
