// Taking a volume: the drop target's handlers, the Open Volume command and the checks a volume
// must pass before it can be cleaned.
#include "cleaning/Window1.h"

#include "core/Language.h"
#include "core/Module1.h"
#include "core/Module1Notify.h"
#include "core/Module1Volumes.h"
#include "core/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/FolderDialog.h"
#include "platform/Guard.h"
#include "platform/MountTable.h"
#include "platform/QuestionGate.h"
#include "platform/SystemRoots.h"
#include "volumeinfo/WindowVolumeInfo.h"
#include "volumes/CardMounts.h"
#include "volumes/MountOf.h"
#include "volumes/Volume.h"
#include "widgets/KeyboardControl.h"
#include "widgets/PlainText.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <sys/statvfs.h>

namespace {

// The questions to chosen and dropped volumes, one at a time for each path: a volume whose driver has
// stopped holds one thread, and while it does, it is refused at once.
QuestionGate &chosenPaths()
{
    static QuestionGate *gate = new QuestionGate;
    return *gate;
}

// A question that found the volume not answering holds its path until the volume answers again, so
// that the next question of it is answered at once, without a thread of its own.
void holdUntilAnswered(const QString &path)
{
    struct statvfs stats {};
    ::statvfs(QFile::encodeName(path).constData(), &stats);
}

// An application bundle: a folder "<name>.app" with its Contents inside.
bool isApplication(const QString &path)
{
    return path.endsWith(QLatin1String(".app"), Qt::CaseInsensitive) && QFileInfo(path + "/Contents").isDir();
}

// True when the folder named by these bytes is the root of a mount: it is seen through another mount
// than its parent. For a name no text can spell.
bool isMountRootBytes(const QByteArray &path)
{
    MountOf self, parent;
    return self.read(path.constData()) && S_ISDIR(self.mode) && parent.read((path + "/..").constData()) &&
           !self.sameMount(parent);
}

// The mount ID of the mount on top at path, by the mount table alone; -1 when none is there.
int mountIdAt(const QString &path)
{
    int id = -1;
    for (const MountEntry &e : MountTable::read(SystemRoots::current().proc))
        if (e.mountPoint == path)
            id = e.mountId;
    return id;
}

// What a drag carries, as it enters, asked once for the whole drag and within the answer limit.
struct DragLook {
    Window1::DraggedVolume dragged;
    bool carriesFolder = false; // a local folder that is no volume
    int mountId = -1;           // the volume's mount, which moves over the target check is still there
};

// The volume of the disk type (FileTypesPX::SpecialDisk) that a drag carries: the first local file
// whose real path is the root of a mount. Whether that mount is a volume the drop's checks decide, and
// say: so also for a mount point whose name is no UTF-8, which this application cannot name and the
// checks refuse. A drag whose files did not answer in time carries its first local file, which the
// drop refuses as not answering.
DragLook lookAtDrag(const QMimeData *data)
{
    DragLook look;
    if (!data)
        return look;
    QList<QUrl> local;
    for (const QUrl &url : data->urls())
        if (url.isLocalFile())
            local << url;
    if (local.isEmpty())
        return look;
    const QString first = QDir::cleanPath(local.constFirst().toLocalFile());
    const bool externalDisks = Module1::EnableDisabledHDD;
    const std::optional<DragLook> found =
        chosenPaths().within<DragLook>(first, QDeadlineTimer(FileSystemAnswerLimit), [local, externalDisks] {
            DragLook l;
            VolumeService &volumes = VolumeService::instance();
            for (const QUrl &url : local) {
                const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
                QString volume;
                if (!path.isEmpty() && volumes.mountRoot(path) == path) {
                    volume = path;
                } else {
                    const QByteArray bytes =
                        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
                    if (path.isEmpty() && !QUtf8StringView(bytes).isValidUtf8() && isMountRootBytes(bytes))
                        volume = url.toLocalFile();
                }
                if (volume.isEmpty()) {
                    l.carriesFolder |= QFileInfo(url.toLocalFile()).isDir();
                    continue;
                }
                const VolumeFacts facts = volumes.facts(volume);
                if (facts.unanswered) {
                    holdUntilAnswered(volume);
                    return l;
                }
                l.dragged.volume = FolderItem(volume);
                l.dragged.name = facts.displayName;
                l.dragged.usable =
                    QFileInfo(volume).isDir() && !isApplication(volume) && (externalDisks || facts.ejectable);
                l.mountId = mountIdAt(volume);
                return l;
            }
            return l;
        });
    if (found)
        return *found;
    look.dragged.volume = FolderItem(first);
    look.dragged.answered = false;
    return look;
}

// Takes the drag events of the drop target: only volumes are accepted, and only as a copy, so no
// file manager ever takes a drop on the window for a move and deletes the volume's files afterwards.
// Whether a drag carries a volume is asked once, when it enters; moves over the target ask nothing
// more of it (only the mount table, whether it is still mounted), and its drop goes to the drop's
// own checks even when the volume has gone meanwhile, so that is refused with a reason as well.
class VolumeDropFilter : public QObject {
public:
    explicit VolumeDropFilter(Window1 *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::DragLeave) {
            // A drag that was refused on entering has no preview to take back.
            if (!m_look.dragged.volume.isNil() && !m_window->isCleaning())
                Guard::run([&] { m_window->CanvasHDD_DragExit(); }, "Window1.CanvasHDD_DragExit");
            m_look = DragLook();
            return true;
        }
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *e = static_cast<QDropEvent *>(event);
        if (type == QEvent::DragEnter) {
            m_look = m_window->isCleaning() ? DragLook() : lookAtDrag(e->mimeData());
            // A drag that cannot be taken has no preview to show, nor to take back.
            if (!acceptable(e))
                m_look.dragged = Window1::DraggedVolume();
            // The drag step refuses a plain folder: the info line says why, as for one chosen in the
            // folder dialog.
            if (m_look.dragged.volume.isNil() && m_look.carriesFolder)
                Guard::run([&] { m_window->ShowInfoLine(Language::langNoValidVolumeVolumes()); },
                           "Window1.CanvasHDD_DragEnter");
        }
        Window1::DraggedVolume dragged = acceptable(e) ? m_look.dragged : Window1::DraggedVolume();
        if (dragged.volume.isNil()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        if (type == QEvent::Drop) {
            m_look = DragLook();
            Guard::run([&] { m_window->CanvasHDD_DropObject(dragged.volume); },
                       "Window1.CanvasHDD_DropObject");
            return true;
        }
        // A volume unmounted while it is dragged can no longer be used.
        if (dragged.answered && mountIdAt(dragged.volume.nativePath()) != m_look.mountId)
            dragged.usable = false;
        Guard::run([&] { m_window->CanvasHDD_DragOver(dragged); }, "Window1.CanvasHDD_DragOver");
        return true;
    }

private:
    // Whether the drag may be taken at all: it offers a copy, and no run is under way.
    bool acceptable(const QDropEvent *e) const
    {
        return !m_window->isCleaning() && (e->possibleActions() & Qt::CopyAction);
    }

    Window1 *m_window;
    DragLook m_look; // what the drag carried when it entered
};

} // namespace

Window1::VolumeLook Window1::lookAt(const QString &path)
{
    const std::optional<VolumeLook> look =
        chosenPaths().within<VolumeLook>(path, QDeadlineTimer(FileSystemAnswerLimit), [path] {
            VolumeLook l;
            // The real path: the commands must reach the volume itself, not a link to it.
            const QString canonical = QFileInfo(path).canonicalFilePath();
            l.path = canonical.isEmpty() ? path : canonical;
            l.facts = VolumeService::instance().facts(l.path);
            // A file system that did not answer in time would not answer the rest.
            if (l.facts.unanswered) {
                holdUntilAnswered(l.path);
                return l;
            }
            const FolderItem item(l.path);
            l.exists = item.exists();
            l.isDirectory = l.exists && item.isDirectory();
            l.answered = true;
            return l;
        });
    if (look && look->answered)
        return *look;
    VolumeLook none;
    none.path = path;
    return none;
}

Window1::VolumeCheck Window1::checkVolume(const VolumeLook &look)
{
    // A volume that does not answer is refused for that, and asked nothing more.
    if (!look.answered)
        return {3, {Language::langNoValidVolumeNoAnswer()}};
    const VolumeFacts &facts = look.facts;
    // A card mounted the ordinary way where the system does not say which device it reads is told so.
    const QString noVolume =
        facts.deviceUntold ? Language::langNoValidVolumeUntold() : Language::langNoValidVolumeVolumes();
    if (!Module1::EnableDisabledHDD && !facts.ejectable)
        return {1, {noVolume}};
    if (look.exists && !look.isDirectory)
        return {2, {Language::langNoValidVolumeFiles()}};
    // Check 3 judges what the mount is, check 4 the file system on it. A path that cannot be reached
    // as spelled (a mount point named with bytes that are no UTF-8) is no volume either.
    if (!look.exists || !facts.isMountRoot || !facts.wholeDeviceMount)
        return {3, {noVolume}};
    if (!Module1::GetFStype(FolderItem(look.path)))
        return {4, {Language::langNoValidVolumeFAT_NTFS()}};
    if (!facts.writeable)
        return {5, readOnlyMessage(facts.displayName)};
    // The system's own disk is never cleaned or ejected, whatever it is called.
    const QString bootName = VolumeService::instance().bootVolumeName();
    if (facts.bootOrSystem || facts.displayName.compare(bootName, Qt::CaseInsensitive) == 0)
        return {6, {Language::langNoValidVolumeBootDisk()}};
    return {0, {}};
}

QString Window1::replaceFirst(QString text, const QString &what, const QString &with)
{
    const qsizetype at = text.indexOf(what, 0, Qt::CaseInsensitive);
    if (at >= 0)
        text.replace(at, what.size(), with);
    return text;
}

Window1::NamedMessage Window1::readOnlyMessage(const QString &displayName)
{
    // The name stands where a marker put in its place stands, and takes what the sentence with it has
    // beyond the marked one.
    const QString marker = QStringLiteral("\x01");
    const QString sentence = Language::withNameInSentence(Language::langSelectedFolder(), displayName);
    const QString marked = Language::withNameInSentence(Language::langSelectedFolder(), marker);
    return {sentence + Language::langReadonly(), marked.indexOf(marker),
            sentence.size() - (marked.size() - marker.size())};
}

Window1::NamedMessage Window1::notEjectableMessage(const QString &name)
{
    const QString text = Language::langNotEjectable();
    const qsizetype at = text.indexOf(QStringLiteral("XDISKX"), 0, Qt::CaseInsensitive);
    return {replaceFirst(text, QStringLiteral("XDISKX"), name), at, at >= 0 ? name.size() : 0};
}

void Window1::showVolumeIcon(const FolderItem &volume)
{
    CanvasHDD->setBackdrop(VolumeService::instance().iconPixmap(volume.nativePath(), 128));
}

void Window1::refuseVolume(const VolumeCheck &check, bool alsoInfoIcon)
{
    NoValidVolume(check.message);
    if ((check.refusal == 4 || check.refusal == 5) && Module1::EnableNotify)
        Module1::NotifyInfo(check.message.text);
    // Refusals 5 and 6 leave the way to the earlier volume's facts open.
    if (check.refusal != 5)
        MnuVolumeInfo()->setVisible(false);
    if (alsoInfoIcon && check.refusal <= 4)
        cvInfo->setVisible(false);
}

void Window1::showTakenVolume()
{
    ProtokollText->setText(QString());
    TextFieldFolderName->setVisible(true);
    PushButtonClean->setVisible(true);
    showVolumeIcon(Module1::HDDFolder);
}

void Window1::refreshVolumeInfo()
{
    if (Module1::WindowVolumeInfoOpen)
        WindowVolumeInfo::instance()->InitVolume();
}

void Window1::CanvasHDD_Opening()
{
    // Volumes only, as a copy: the filter refuses every other drag.
    CanvasHDD->setAcceptDrops(true);
    CanvasHDD->installEventFilter(new VolumeDropFilter(this));
}

bool Window1::CanvasHDD_DragOver(const DraggedVolume &dragged)
{
    if (dragged.volume.isNil())
        return false;
    CanvasHDD->setBackdrop(hardDiskCleanInverse());
    if (!dragged.answered || !dragged.usable) {
        CanvasHDD->setBackdrop(hardDiskStop128());
    } else {
        TextFieldFolderName->setText(dragged.name);
        TextFieldFolderName->setVisible(true);
    }
    return false;
}

void Window1::CanvasHDD_DragExit()
{
    CanvasHDD->setBackdrop(PurvanexIconAbout128());
    TextFieldFolderName->setText(QString());
    TextFieldFolderName->setVisible(false);
    PushButtonClean->setVisible(false);
    LabelFSType->setText(QString());
}

void Window1::CanvasHDD_DropObject(const FolderItem &volume)
{
    // A run keeps its volume: nothing is taken until it has ended.
    if (volume.isNil() || isCleaning())
        return;

    const VolumeLook look = lookAt(volume.nativePath());
    const VolumeCheck check = checkVolume(look);
    if (check.refusal != 0) {
        refuseVolume(check, true);
        return;
    }

    const FolderItem taken(look.path);
    TextFieldFolderName->setText(look.facts.displayName);
    Module1::HDDFolder = taken;
    if (!Module1::EnableDisabledHDD && !Module1::CheckNotValidHDD()) {
        NoValidVolume(notEjectableMessage(look.facts.displayName));
        cvInfo->setVisible(false);
        return;
    }
    showTakenVolume();
    cvInfo->setVisible(true);
    MnuVolumeInfo()->setVisible(true);
    refreshVolumeInfo();
    if (Module1::GetFStype(taken))
        LabelFSType->setText(Module1::FileSystemType);
}

void Window1::TextFieldFolderName_TextChanged()
{
    // A name too long for the field can be read in full.
    PlainText::setToolTip(TextFieldFolderName, TextFieldFolderName->text());
}

QString Window1::mountedVolumesFolder()
{
    const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME"));
    QStringList candidates;
    if (!user.isEmpty())
        candidates << QStringLiteral("/run/media/") + user << QStringLiteral("/media/") + user;
    candidates << QStringLiteral("/media") << QStringLiteral("/mnt");
    for (const QString &dir : candidates) {
        if (QFileInfo(dir).isDir())
            return dir;
    }
    return QDir::rootPath();
}

void Window1::dressFolderDialog(FolderDialog &dialog)
{
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(dialog.sidebar), static_cast<QAbstractItemView *>(dialog.listView),
          static_cast<QAbstractItemView *>(dialog.treeView)})
        showFocusFrame(view);
    // Buttons whose own look shows the focus faintly, or not apart from the default mark.
    for (QAbstractButton *button : {static_cast<QAbstractButton *>(dialog.acceptButton),
                                    static_cast<QAbstractButton *>(dialog.backButton),
                                    static_cast<QAbstractButton *>(dialog.forwardButton),
                                    static_cast<QAbstractButton *>(dialog.toParentButton),
                                    static_cast<QAbstractButton *>(dialog.listModeButton),
                                    static_cast<QAbstractButton *>(dialog.detailModeButton)})
        showKeyboardFocusFrame(button);
}

bool Window1::_MnuOpenVolume_Action()
{
    // A run keeps its volume: nothing is taken until it has ended.
    if (isCleaning())
        return true;
    const QString chosen = Dialogs::chooseFolder(Language::langSelectVolume(), QStringLiteral("Purvanex"),
                                                 mountedVolumesFolder(), this, dressFolderDialog);
    if (chosen.isEmpty()) {
        cvInfo->setVisible(false);
        TextFieldFolderName->setVisible(false);
        return false;
    }
    if (!DropVolume(FolderItem(chosen)))
        return true;

    const FolderItem item = Module1::HDDFolder;
    cvInfo->setVisible(true);
    if (Module1::GetFStype(item))
        LabelFSType->setText(Module1::FileSystemType);
    refreshVolumeInfo();
    // The name field already shows the volume's one name (DropVolume put it there).
    TextFieldFolderName->setVisible(true);
    showVolumeIcon(item);
    // The keyboard is on the Clean button, and shows it: Return or Space cleans the volume chosen.
    setAttribute(Qt::WA_KeyboardFocusChange);
    PushButtonClean->setFocus(Qt::OtherFocusReason);
    return true;
}

bool Window1::DropVolume(const FolderItem &volume)
{
    const VolumeLook look = lookAt(volume.nativePath());
    const VolumeCheck check = checkVolume(look);
    if (check.refusal != 0) {
        refuseVolume(check, false);
        return false;
    }

    const QString displayName = look.facts.displayName;
    TextFieldFolderName->setText(displayName);
    Module1::HDDFolder = FolderItem(look.path);
    if (Module1::EnableNotify)
        Module1::NotifyInfo(Language::withName(Language::langSelectedFolder(), displayName));
    if (!Module1::EnableDisabledHDD && !Module1::CheckNotValidHDD()) {
        NoValidVolume(notEjectableMessage(displayName));
        return false;
    }
    showTakenVolume();
    MnuVolumeInfo()->setVisible(true);
    return true;
}
