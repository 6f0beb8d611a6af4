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
#include <cstdio>

namespace {

// Clears the worker's done flag, then starts it: a run waits only for jobs it started itself,
// never for a flag left True by an earlier run.
void startWorker(Worker *worker, bool &doneFlag)
{
    doneFlag = false;
    worker->Start();
}

void startRunlet(RunletWorker *worker, bool &doneFlag, const QString &commandLine)
{
    worker->RunletCMD = commandLine;
    startWorker(worker, doneFlag);
}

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
    return TimerClean->isActive() || TimerWorker->isActive();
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
    // Every step of this run works on this volume, whatever is taken later.
    m_cleanVolume = Module1::HDDFolder;
    m_cleanStartedRunlet2 = false;
    ProgressWheel1->setVisible(true);
    setCursor(Qt::WaitCursor);
    TextFieldFolderName->setText(m_cleanVolume.nativePath());
    LabelFSType->setText(Language::langCleaning());
    startWorker(Indexlet::instance(), Module1::IndexletIsDone);
    TimerClean->start();
}

void Window1::TimerClean_Action()
{
    if (!Module1::IndexletIsDone)
        return;
    TimerClean->stop();
    m_cleanShell = Shell();
    const QString P = m_cleanVolume.nativePath();
    // A volume unmounted or pulled out since Clean leaves its mount point as a folder of another file
    // system, perhaps the system's own: no step may touch it. The run ends as a refusal.
    if (!VolumeService::instance().isVolumeRoot(P)) {
        NoValidVolume(Language::langNoValidVolumeVolumes());
        ProgressWheel1->setVisible(false);
        setCursor(Qt::ArrowCursor);
        cvInfo->setVisible(false);
        MnuVolumeInfo()->setVisible(false);
        return;
    }

    logLine(Language::langDeleteDS());
    startRunlet(Runlet1::instance(), Module1::Runlet1IsDone, CleanCommands::deleteDSStore(P));

    if (Module1::DeleteThumbsDB) {
        logLine(Language::langDeleteThumbs());
        notifyStep(Language::langDeleteThumbs());
        m_cleanStartedRunlet2 = true;
        startRunlet(Runlet2::instance(), Module1::Runlet2IsDone, CleanCommands::deleteThumbsDB(P));
    }

    const QString trueDelete = Language::langDeleteFolder() + QStringLiteral(" TrueDelete");
    logLine(trueDelete);
    notifyStep(trueDelete);
    startRunlet(Runlet3::instance(), Module1::Runlet3IsDone, CleanCommands::deleteTrueDelete(P));

    const QString apdisk = Language::langDeleteFile() + QStringLiteral(" .apdisk");
    logLine(apdisk);
    notifyStep(apdisk);
    startRunlet(Runlet4::instance(), Module1::Runlet4IsDone, CleanCommands::deleteApdisk(P));

    logLine(Language::langDeleteFolder() + QStringLiteral(".TemporaryItems"));
    notifyStep(Language::langDeleteFolder() + QStringLiteral(" TemporaryItems"));
    startRunlet(Runlet5::instance(), Module1::Runlet5IsDone, CleanCommands::deleteTemporaryItems(P));

    logLine(Language::langCleanDot());
    notifyStep(Language::langCleanDot());
    startRunlet(Runlet6::instance(), Module1::Runlet6IsDone, CleanCommands::dotClean(P));

    Module1::DeleteEntireFolder(child(P, QStringLiteral(".Spotlight-V100")), true);

    logLine(Language::langDeleteTrash());
    notifyStep(Language::langDeleteTrash());
    const FolderItem trashes = child(P, QStringLiteral(".Trashes"));
    Module1::DeleteEntireFolder(trashes, true);
    if (trashes.exists())
        m_cleanShell.Execute(CleanCommands::trashesProbe(trashes.nativePath()));

    logLine(Language::langDeleteFSevent());
    Module1::DeleteEntireFolder(child(P, QStringLiteral(".fseventsd")), false);

    if (Module1::DeleteVBT5File) {
        logLine(Language::langDeleteVBT5());
        notifyStep(Language::langDeleteVBT5());
        // A file, or an empty folder of that name; a link is removed, never followed.
        ::remove(QFile::encodeName(child(P, QStringLiteral(".vbt5")).nativePath()).constData());
    }

    if (Module1::DeleteUserSelectedFiles) {
        logLine(Language::langCleanUserFiles());
        notifyStep(Language::langCleanUserFiles());
        for (const QString &name : Module1::DirFileListItems)
            m_cleanShell.Execute(CleanCommands::deleteUserFile(P, name));
    }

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
    if (!cleaningJobsDone())
        return;
    // Off before anything that can wait for the user: the message box must not see a second tick.
    TimerWorker->stop();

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

    ProgressWheel1->setVisible(false);
    setCursor(Qt::ArrowCursor);
    TimerWorker->stop();
    CanvasHDD->setBackdrop(PurvanexIconAbout128());
    TextFieldFolderName->setText(QString());
    LabelFSType->setText(Language::langCleaningFinished());
    if (Module1::PlaySound) {
        if (Sound *s = burncomplete())
            s->Play();
    }
    MnuVolumeInfo()->setVisible(false);
    TextFieldFolderName->setVisible(false);
}
