// The main window's opening, its icons for the appearance, the info line and the refusal of a
// volume, sharing and the protocol window.
#include "cleaning/Window1.h"

#include "cleaning/Protokoll.h"
#include "core/Language.h"
#include "core/Module1.h"
#include "core/Pictures.h"
#include "platform/Errors.h"
#include "platform/SystemInfo.h"
#include "support/ModuleErrorAndFeature.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>

void Window1::ShowInfoLine(const QString &text)
{
    LabelFSType->setText(text);
    // Already running: keep the countdown, so a tick comes at most one period after the last.
    if (!TimerInfoLine->isActive())
        TimerInfoLine->start();
}

void Window1::NoValidVolume(const QString &message)
{
    if (Module1::PlaySound) {
        if (Sound *s = sound_basso())
            s->Play();
    }
    LabelFSType->setVisible(true);
    ShowInfoLine(message);
    CanvasHDD->setBackdrop(PurvanexIconAbout128());
    TextFieldFolderName->setText(QString());
    TextFieldFolderName->setVisible(false);
    PushButtonClean->setVisible(false);
}

void Window1::Share(Canvas *anchor, const std::shared_ptr<SharingServiceItems> &items)
{
    throwIfNil(!anchor, "Window1.Share: no anchor");
    // The new menu replaces the last one, which goes once it is closed.
    if (picker)
        picker->deleteLater();
    picker = new QMenu(this);
    picker->setObjectName(QStringLiteral("SharePicker"));
    picker->setAttribute(Qt::WA_DeleteOnClose, false);
    if (items) {
        for (const QVariant &item : items->items()) {
            if (item.typeId() != QMetaType::QString)
                continue;
            const QString text = item.toString();
            // Shown as plain text: an ampersand would otherwise mark a shortcut.
            QAction *a = picker->addAction(QString(text).replace(u'&', QStringLiteral("&&")));
            connect(a, &QAction::triggered, this, [text] { QGuiApplication::clipboard()->setText(text); });
        }
    }
    picker->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

void Window1::Event_Opening()
{
    ModuleErrorAndFeature::MakePlatformString();
    ModuleErrorAndFeature::MakeBuildString(0);

    if (!ModuleUpdater::UpdateWindowShown && Module1::CheckForUpdateOnStartup) {
        ModuleUpdater::InitUpdateValues();
        AppVersionsCheck->CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
    }

    image = PurvanexIcon128().toImage();
    images = std::make_shared<SharingServiceItems>();
    images->AddImage(image);
    urls = std::make_shared<SharingServiceItems>();
    urls->AddURL(QUrl(Language::langAppURLShort()));
    texts = std::make_shared<SharingServiceItems>();
    texts->AddText(Language::langAppURLShort());

    UpdateItems();
}

void Window1::UpdateItems()
{
    const bool dark = Appearance::isDark();
    cvShare->setBackdrop(dark ? ShareIcon_w24() : ShareIcon24());
    cvInfo->setBackdrop(dark ? Info_w24() : Outline_info24());
    cvShowProtocol->setBackdrop(dark ? PrintAllHoch_w24() : PrintAllHoch24());
}

void Window1::AppVersionsCheck_Finished(MacPADVersionCheckSocket *, int code)
{
    Q_UNUSED(code);
}
