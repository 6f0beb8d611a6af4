// Taking a volume: the drop target's handlers, the Open Volume command and the checks a volume
// must pass before it can be cleaned.
#include "cleaning/Window1.h"

#include "core/Language.h"
#include "core/Module1.h"
#include "core/Module1Notify.h"
#include "core/Module1Volumes.h"
#include "core/Pictures.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "volumeinfo/VolumeInformation.h"
#include "volumeinfo/WindowVolumeInfo.h"
#include "volumes/MountOf.h"
#include "volumes/Volume.h"
#include "widgets/PlainText.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {

// An application bundle: a folder "<name>.app" with its Contents inside.
bool isApplication(const FolderItem &item)
{
    const QString path = item.nativePath();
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

// The item of the disk type (FileTypesPX::SpecialDisk) that a drag carries: the first local file
// whose real path is the root of a mount; Nil when there is none. Whether that mount is a volume the
// drop's checks decide, and say: so also for a mount point whose name is no UTF-8, which this
// application cannot name and the checks refuse.
FolderItem draggedVolume(const QMimeData *data)
{
    if (!data)
        return {};
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        if (!path.isEmpty() && VolumeService::instance().mountRoot(path) == path)
            return FolderItem(path);
        const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        if (path.isEmpty() && !QUtf8StringView(bytes).isValidUtf8() && isMountRootBytes(bytes))
            return FolderItem(url.toLocalFile());
    }
    return {};
}

// Whether a drag carries a local folder: one that is no volume is refused as the menu's path refuses it.
bool carriesFolder(const QMimeData *data)
{
    if (!data)
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
    });
}

// Takes the drag events of the drop target: only volumes are accepted, and only as a copy, so no
// file manager ever takes a drop on the window for a move and deletes the volume's files afterwards.
// Whether a drag carries a volume is decided when it enters; its drop then goes to the drop's own
// checks even when the volume has gone meanwhile, so that is refused with a reason as well.
class VolumeDropFilter : public QObject {
public:
    explicit VolumeDropFilter(Window1 *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::DragLeave) {
            // A drag that was refused on entering has no preview to take back.
            if (!m_dragged.isNil() && !m_window->isCleaning())
                Guard::run([&] { m_window->CanvasHDD_DragExit(); }, "Window1.CanvasHDD_DragExit");
            m_dragged = FolderItem();
            return true;
        }
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *e = static_cast<QDropEvent *>(event);
        if (type == QEvent::DragEnter) {
            const FolderItem carried = draggedVolume(e->mimeData());
            m_dragged = acceptable(e) ? carried : FolderItem();
            // The drag step refuses a plain folder: the info line says why, as for one chosen in the
            // folder dialog.
            if (carried.isNil() && !m_window->isCleaning() && carriesFolder(e->mimeData()))
                Guard::run([&] { m_window->ShowInfoLine(Language::langNoValidVolumeVolumes()); },
                           "Window1.CanvasHDD_DragEnter");
        }
        const FolderItem volume = acceptable(e) ? m_dragged : FolderItem();
        if (volume.isNil()) {
            e->ignore();
            return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        if (type == QEvent::Drop) {
            m_dragged = FolderItem();
            Guard::run([&] { m_window->CanvasHDD_DropObject(volume); }, "Window1.CanvasHDD_DropObject");
        } else {
            Guard::run([&] { m_window->CanvasHDD_DragOver(volume); }, "Window1.CanvasHDD_DragOver");
        }
        return true;
    }

private:
    // Whether the drag may be taken at all: it offers a copy, and no run is under way.
    bool acceptable(const QDropEvent *e) const
    {
        return !m_window->isCleaning() && (e->possibleActions() & Qt::CopyAction);
    }

    Window1 *m_window;
    FolderItem m_dragged; // the volume the drag carried when it entered; Nil for any other drag
};

} // namespace

Window1::VolumeCheck Window1::checkVolume(const FolderItem &volume)
{
    VolumeService &volumes = VolumeService::instance();
    const VolumeFacts facts = volumes.facts(volume.nativePath());
    // A card mounted the ordinary way where the system does not say which device it reads is told so.
    const QString noVolume =
        facts.deviceUntold ? Language::langNoValidVolumeUntold() : Language::langNoValidVolumeVolumes();
    if (!Module1::EnableDisabledHDD && !facts.ejectable)
        return {1, {noVolume}};
    if (volume.exists() && !volume.isDirectory())
        return {2, {Language::langNoValidVolumeFiles()}};
    // Check 3 judges what the mount is, check 4 the file system on it. A path that cannot be reached
    // as spelled (a mount point named with bytes that are no UTF-8) is no volume either.
    if (!volume.exists() || !facts.isMountRoot || !facts.wholeDeviceMount)
        return {3, {noVolume}};
    if (!Module1::GetFStype(volume))
        return {4, {Language::langNoValidVolumeFAT_NTFS()}};
    if (!facts.writeable)
        return {5, readOnlyMessage(facts.displayName)};
    // The system's own disk is never cleaned or ejected, whatever it is called.
    if (facts.bootOrSystem || facts.displayName.compare(volumes.bootVolumeName(), Qt::CaseInsensitive) == 0)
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

bool Window1::CanvasHDD_DragOver(const FolderItem &volume)
{
    if (volume.isNil())
        return false;
    CanvasHDD->setBackdrop(hardDiskCleanInverse());
    const bool unusable =
        !volume.isDirectory() || isApplication(volume) ||
        (!Module1::EnableDisabledHDD && !VolumeService::instance().isEjectable(volume.nativePath()));
    if (unusable) {
        CanvasHDD->setBackdrop(hardDiskStop128());
    } else {
        TextFieldFolderName->setText(VolumeInformation::nameOf(volume));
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

    const VolumeCheck check = checkVolume(volume);
    if (check.refusal != 0) {
        refuseVolume(check, true);
        return;
    }

    TextFieldFolderName->setText(VolumeInformation::nameOf(volume));
    Module1::HDDFolder = volume;
    if (!Module1::EnableDisabledHDD && !Module1::CheckNotValidHDD()) {
        NoValidVolume(notEjectableMessage(VolumeInformation::nameOf(volume)));
        cvInfo->setVisible(false);
        return;
    }
    showTakenVolume();
    cvInfo->setVisible(true);
    MnuVolumeInfo()->setVisible(true);
    refreshVolumeInfo();
    if (Module1::GetFStype(volume))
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

bool Window1::_MnuOpenVolume_Action()
{
    // A run keeps its volume: nothing is taken until it has ended.
    if (isCleaning())
        return true;
    const QString chosen = Dialogs::chooseFolder(Language::langSelectVolume(), QStringLiteral("Purvanex"),
                                                 mountedVolumesFolder(), this);
    if (chosen.isEmpty()) {
        cvInfo->setVisible(false);
        TextFieldFolderName->setVisible(false);
        return false;
    }
    // The real path: the commands must reach the volume itself, not a link to it.
    const QString canonical = QFileInfo(chosen).canonicalFilePath();
    const FolderItem item(canonical.isEmpty() ? chosen : canonical);
    if (!DropVolume(item))
        return true;

    cvInfo->setVisible(true);
    if (Module1::GetFStype(item))
        LabelFSType->setText(Module1::FileSystemType);
    refreshVolumeInfo();
    TextFieldFolderName->setVisible(true);
    TextFieldFolderName->setText(VolumeInformation::nameOf(item));
    showVolumeIcon(item);
    return true;
}

bool Window1::DropVolume(const FolderItem &volume)
{
    const VolumeCheck check = checkVolume(volume);
    if (check.refusal != 0) {
        refuseVolume(check, false);
        return false;
    }

    const QString displayName = VolumeInformation::nameOf(volume);
    TextFieldFolderName->setText(displayName);
    Module1::HDDFolder = volume;
    if (Module1::EnableNotify)
        Module1::NotifyInfo(Language::withName(Language::langSelectedFolder(), displayName));
    if (!Module1::EnableDisabledHDD && !Module1::CheckNotValidHDD()) {
        NoValidVolume(notEjectableMessage(VolumeInformation::nameOf(Module1::HDDFolder)));
        return false;
    }
    showTakenVolume();
    MnuVolumeInfo()->setVisible(true);
    return true;
}
