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
#include "volumeinfo/VolumeInformation.h"
#include "volumes/FileTree.h"
#include "volumes/Volume.h"

#include <QAction>
#include <QCloseEvent>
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
    connect(PushButtonClean, &QPushButton::clicked, this, [this] {
        runCleaningHandler([this] { PushButtonClean_Pressed(); }, "Window1.PushButtonClean_Pressed");
    });
    connect(TimerClean, &QTimer::timeout, this,
            [this] { runCleaningHandler([this] { TimerClean_Action(); }, "Window1.TimerClean_Action"); });
    connect(TimerWorker, &QTimer::timeout, this,
            [this] { runCleaningHandler([this] { TimerWorker_Action(); }, "Window1.TimerWorker_Action"); });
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

void Window1::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    if (!event->isAccepted() || !m_cleaning)
        return;
    // Nothing more is done on the volume. The log says so, and so does standard error, which outlives
    // a quit's windows.
    std::fprintf(stderr, "Purvanex: the window closed while cleaning %s; the cleaning failed.\n",
                 qPrintable(m_cleanVolume.nativePath()));
    runCleaningHandler(
        [this] {
            m_cleanFailures << Language::langCleaningClosed();
            failCleaning();
        },
        "Window1.closeEvent");
}

// Runs a handler of the run. An exception that escapes it ends the run as a failure, so no run is
// left that nothing will ever finish and the window takes volumes again.
void Window1::runCleaningHandler(const std::function<void()> &handler, const char *where)
{
    if (Guard::run(handler, where) || !m_cleaning)
        return;
    m_cleanFailures << Language::langCleaningStopped();
    if (Guard::run([this] { failCleaning(); }, "Window1.failCleaning") || !m_cleaning)
        return;
    // Even the failure's own steps failed: the run is over all the same.
    m_cleaning = false;
    m_cleanRoot.close();
    TimerClean->stop();
    TimerWorker->stop();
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
    m_cleanRoot = FileTree::VolumeRoot::open(m_cleanVolume.nativePath());
    m_cleaning = true;
    m_cleanStartedRunlet2 = false;
    m_cleanBroken = false;
    m_cleanFailures.clear();
    m_cleanStayed.clear();
    m_cleanWorkers.clear();
    ProgressWheel1->setVisible(true);
    setCursor(Qt::WaitCursor);
    TextFieldFolderName->setText(m_cleanVolume.nativePath());
    LabelFSType->setText(Language::langCleaning());
    startCleaningWorker(Indexlet::instance(), Module1::IndexletIsDone, QStringLiteral(".Spotlight-V100"));
    TimerClean->start();
}

// Clears the worker's done flag, then starts it: a run waits only for jobs it started itself, never
// for a flag left True by an earlier run. The worker's jobs run only on the run's volume (and, for a
// whole-folder target, only while nothing is mounted there), and its failures end the run.
void Window1::startCleaningWorker(RunletWorker *worker, bool &doneFlag, const QString &item,
                                  const QString &mountFreeTarget)
{
    watchCleaningWorker(worker);
    if (!m_cleanWorkers.contains(worker))
        m_cleanWorkers.append(worker);
    m_workerItems.insert(worker, item);
    worker->RequiredVolume = m_cleanRoot.identity();
    worker->MountFreeTarget = mountFreeTarget;
    doneFlag = false;
    worker->Start();
}

void Window1::watchCleaningWorker(RunletWorker *worker)
{
    if (m_watchedWorkers.contains(worker))
        return;
    m_watchedWorkers.append(worker);
    const auto failed = [this, worker] {
        if (m_cleanWorkers.contains(worker))
            breakCleaning(replaceFirst(Language::langStayedWorkerFailed(), QStringLiteral("XXITEM"),
                                       m_workerItems.value(worker)));
    };
    connect(worker, &Worker::Error, this, failed);
    connect(worker, &RunletWorker::HandlerFailed, this, failed);
    connect(worker, &RunletWorker::CommandFailed, this, [this, worker] {
        const QString line = replaceFirst(Language::langCommandFailed(), QStringLiteral("XXITEM"),
                                          m_workerItems.value(worker));
        if (m_cleanWorkers.contains(worker) && m_cleaning && !m_cleanStayed.contains(line))
            m_cleanStayed << line;
    });
    connect(worker, &RunletWorker::TargetMounted, this, [this, worker] {
        if (m_cleanWorkers.contains(worker))
            breakCleaning(replaceFirst(Language::langStayedMounted(), QStringLiteral("XXITEM"),
                                       m_workerItems.value(worker)));
    });
}

// A worker of the running cleaning failed or refused its job: that job will never run, so the run ends
// as a failure. The end waits for the event loop, out of the worker's own handling; the steps see the
// flag.
void Window1::breakCleaning(const QString &why)
{
    if (!m_cleaning)
        return;
    if (!m_cleanFailures.contains(why))
        m_cleanFailures << why;
    m_cleanBroken = true;
    QTimer::singleShot(0, this, [this] {
        runCleaningHandler(
            [this] {
                if (m_cleaning && m_cleanBroken)
                    failCleaning();
            },
            "Window1.breakCleaning");
    });
}

// False, with the run ended as a failure, once the volume at the run's path is no longer the one
// checked at Clean, no longer answers, or a worker of the run has failed; false, and the run left to
// the quit's end, while the application quits.
bool Window1::cleaningMayGoOn()
{
    if (!m_cleaning)
        return false;
    // The application quits (its commands given up): no step goes on, the volume is asked nothing more,
    // and the quit ends the run.
    if (Shell::givingUp())
        return false;
    if (m_cleanBroken) {
        failCleaning();
        return false;
    }
    if (!VolumeService::instance().isSameVolume(m_cleanRoot.identity())) {
        m_cleanFailures << Language::langVolumeGone();
    } else if (m_cleanRoot.isLost()) {
        // A volume whose driver is gone fails every call, and some failures look like a read-only
        // volume: its loss is the one reason for every item that stayed.
        m_cleanStayed.clear();
        m_cleanFailures << Language::langVolumeLost();
    } else {
        return true;
    }
    failCleaning();
    return false;
}

// Notes a junk item of the volume that is still there, and why: something mounted at it or below it, a
// link in its way, too many open files, else it could not be removed.
void Window1::noteStayed(const QString &item, int code)
{
    const QString path = m_cleanVolume.nativePath() + u'/' + item;
    QString why = Language::langStayedUndeletable();
    if (code == ELOOP)
        why = Language::langStayedLink();
    else if (code == EMFILE || code == ENFILE)
        why = Language::langStayedTooManyFiles();
    else if (code == EXDEV || FileTree::holdsMountPoint(path))
        why = Language::langStayedMounted();
    const QString line = replaceFirst(why, QStringLiteral("XXITEM"), item);
    if (!m_cleanStayed.contains(line))
        m_cleanStayed << line;
}

// What shows a run that removed less than it should: a volume that cannot be written (gone read-only),
// a target of the rm jobs still there, or an in-app deletion that failed.
bool Window1::cleaningLeftJunk()
{
    const QString P = m_cleanVolume.nativePath();
    if (!VolumeService::instance().isWriteable(P)) {
        // Nothing could be removed: that is the one reason for every item.
        m_cleanStayed = {Language::langVolumeReadOnly()};
        return true;
    }
    for (const char *target : {"TrueDelete", ".apdisk", ".TemporaryItems"}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(P + u'/' + QLatin1String(target)).constData(), &st) == 0 ||
            errno != ENOENT)
            noteStayed(QLatin1String(target));
    }
    return !m_cleanStayed.isEmpty();
}

// The log names what stayed and why, then says the run failed.
void Window1::logCleaningFailure()
{
    for (const QString &line : m_cleanStayed + m_cleanFailures)
        logLine(line);
    m_cleanStayed.clear();
    m_cleanFailures.clear();
    logLine(Language::langCleaningFailed());
    notifyStep(Language::langCleaningFailed());
}

// Ends the run without the unmount: nothing more runs on the volume.
void Window1::failCleaning()
{
    logCleaningFailure();
    for (Worker *worker : std::as_const(m_cleanWorkers))
        worker->Stop();
    endCleaning(Language::langCleaningFailed(), false);
}

void Window1::endCleaning(const QString &infoLine, bool succeeded)
{
    m_cleaning = false;
    m_cleanRoot.close();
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

    // A worker's item is what its job removes; a whole-folder target is also checked for mounts.
    const auto runlet = [this, &P](RunletWorker *worker, bool &doneFlag, QString (*command)(const QString &),
                                   const QString &item, bool wholeFolder = false) {
        worker->RunletCMD = command(P);
        startCleaningWorker(worker, doneFlag, item, wholeFolder ? P + u'/' + item : QString());
    };
    // The in-app deletions start from the root of the volume checked at Clean, by descriptor.
    const auto deleteFolder = [this](const char *name, bool continueOnError) {
        if (const qint64 code = Module1::DeleteEntireFolder(
                child(m_cleanRoot.identity().mountPoint, QLatin1String(name)), continueOnError, m_cleanRoot))
            noteStayed(QLatin1String(name), int(code));
    };
    const QString trueDelete =
        Language::withName(Language::langDeleteFolder(), QStringLiteral(" TrueDelete"));
    const QString apdisk = Language::withName(Language::langDeleteFile(), QStringLiteral(" .apdisk"));

    const QList<CleanStep> steps = {
        {true,
         Language::langDeleteDS(),
         {},
         [&] {
             runlet(Runlet1::instance(), Module1::Runlet1IsDone, CleanCommands::deleteDSStore,
                    QStringLiteral(".DS_Store"));
         }},
        {Module1::DeleteThumbsDB, Language::langDeleteThumbs(), Language::langDeleteThumbs(),
         [&] {
             m_cleanStartedRunlet2 = true;
             runlet(Runlet2::instance(), Module1::Runlet2IsDone, CleanCommands::deleteThumbsDB,
                    QStringLiteral("Thumbs.db"));
         }},
        {true, trueDelete, trueDelete,
         [&] {
             runlet(Runlet3::instance(), Module1::Runlet3IsDone, CleanCommands::deleteTrueDelete,
                    QStringLiteral("TrueDelete"), true);
         }},
        {true, apdisk, apdisk,
         [&] {
             runlet(Runlet4::instance(), Module1::Runlet4IsDone, CleanCommands::deleteApdisk,
                    QStringLiteral(".apdisk"), true);
         }},
        {true, Language::withName(Language::langDeleteFolder(), QStringLiteral(".TemporaryItems")),
         Language::withName(Language::langDeleteFolder(), QStringLiteral(" TemporaryItems")),
         [&] {
             runlet(Runlet5::instance(), Module1::Runlet5IsDone, CleanCommands::deleteTemporaryItems,
                    QStringLiteral(".TemporaryItems"), true);
         }},
        {true, Language::langCleanDot(), Language::langCleanDot(),
         [&] {
             runlet(Runlet6::instance(), Module1::Runlet6IsDone, CleanCommands::dotClean,
                    QStringLiteral("._*"));
         }},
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
             if (const int code = FileTree::removeEntryIn(m_cleanRoot, QStringLiteral(".vbt5")))
                 noteStayed(QStringLiteral(".vbt5"), code);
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
    if (leftJunk)
        logCleaningFailure();
    const QString P = m_cleanVolume.nativePath();
    // The name is read while the volume is still there.
    const QString displayName = VolumeInformation::nameOf(m_cleanVolume);
    m_cleanRoot.close(); // a held folder would keep the volume busy
    const int result = VolumeService::instance().unmount(P, false);
    if (result == 0) {
        logLine(replaceFirst(Language::langEjectMedia(), QStringLiteral("XXVOL"), displayName));
    } else {
        logLine(Language::withName(Language::langEjectMediaError(), displayName));
        Dialogs::messageBox(Language::langEjectMediaError(), this);
    }
    endCleaning(leftJunk ? Language::langCleaningFailed() : Language::langCleaningFinished(), !leftJunk);
}
