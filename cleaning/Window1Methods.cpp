// The main window's opening, its icons for the appearance, the info line and the refusal of a
// volume, the sharing properties and the protocol window.
#include "cleaning/Window1.h"

#include "cleaning/Protokoll.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Windows.h"
#include "core/MoveCompleteWindow.h"
#include "core/Pictures.h"
#include "core/WindowFrames.h"
#include "platform/Errors.h"
#include "platform/SystemInfo.h"
#include "support/ModuleErrorAndFeature.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"

#include <QAction>

// Wraps the plain text as a NamedMessage with only its text set, so both overloads share the path
// that restarts the timer.
void Window1::ShowInfoLine(const QString &text)
{
    ShowInfoLine(NamedMessage{text});
}

// The label gets the name's position and length within the text. When the timer fires with a 5000
// ms interval, TimerInfoLine_Action shows Module1::FileSystemType again.
void Window1::ShowInfoLine(const NamedMessage &message)
{
    LabelFSType->setText(message.text, message.nameAt, message.nameLength);
    // A new countdown for every message, so each one stands a full period before the tick puts the
    // file-system type back.
    TimerInfoLine->start();
}

void Window1::NoValidVolume(const QString &message)
{
    NoValidVolume(NamedMessage{message});
}

// Makes the label visible before writing to it, so the message shows even if the label was hidden.
// It then shows the application icon in the drop area and empties and hides the folder name and
// the clean button, so nothing is left to clean.
void Window1::NoValidVolume(const NamedMessage &message)
{
    if (Module1::PlaySound) {
        // sound_basso may return null, in which case no sound plays.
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

void Window1::Event_Opening()
{
    WindowFrames::autosave(this, windowTitle());
    // Each item is one QAction shared by every window's bar, so this hides it everywhere. A hidden
    // item is not live in assignShortcuts, so Ctrl+V, which it shares with Paste, goes to Paste.
    MnuVolumeInfo()->setVisible(false);
    ModuleErrorAndFeature::MakePlatformString();
    ModuleErrorAndFeature::MakeBuildString(0);

    // The answer arrives in AppVersionsCheck_Finished, which brings the versions window to the
    // front only for code 5.
    if (!ModuleUpdater::UpdateWindowShown && Module1::CheckForUpdateOnStartup) {
        ModuleUpdater::InitUpdateValues();
        AppVersionsCheck->CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
    }

    MoveCompleteWindow::Prepare(this);

    // The three share lists are built once per opening; cvShare_MouseDown hands texts to Share.
    image = PurvanexIcon128().toImage();
    images = std::make_shared<SharingServiceItems>();
    images->AddImage(image);
    urls = std::make_shared<SharingServiceItems>();
    urls->AddURL(QUrl(Language::langAppURLShort()));
    texts = std::make_shared<SharingServiceItems>();
    texts->AddText(Language::langAppURLShort());

    // Comes last, and like the menu lookup above it needs this window's bar to be installed
    // already, or menuItem throws.
    UpdateItems();
}

// The coordinates are ignored; the move works from m_drag's cursor, and its answer is passed back
// as the event's result.
bool Window1::Event_MouseDown(int, int)
{
    return MoveCompleteWindow::MouseDown(this, m_drag.cursor());
}

void Window1::Event_MouseDrag(int, int)
{
    MoveCompleteWindow::MouseDrag(this, m_drag.cursor());
}

// Every call sets each icon anew from Appearance::isDark(), so calling it again brings all of them
// in line with the current appearance.
void Window1::UpdateItems()
{
    const bool dark = Appearance::isDark();
    // Only the chosen picture function is called, so the other picture is never built.
    const auto pick = [dark](QPixmap (*light)(), QPixmap (*darkPicture)()) {
        return dark ? darkPicture() : light();
    };
    const auto setIcon = [](QAction *item, const QPixmap &picture) {
        // A null action is raised as an error instead of being dereferenced.
        throwIfNil(!item, "menu item");
        item->setIcon(QIcon(picture));
    };
    cvShare->setBackdrop(pick(ShareIcon24, ShareIcon_w24));
    cvInfo->setBackdrop(pick(Outline_info24, Info_w24));
    cvShowProtocol->setBackdrop(pick(PrintAllHoch24, PrintAllHoch_w24));
    setIcon(SettingsMenu(), pick(OptionsRahmen16, OptionsRahmen_w16));
    setIcon(MnuShareThis(), pick(Share16, ShareIcon_w16));
    setIcon(FileQuit(), pick(quit16, quit_w16));
    setIcon(MnuShareTwitter(), pick(twitter16, Twitter_weiss16));
    setIcon(MnuFollowOnTwitter(), pick(twitter16, Twitter_weiss16));
    setIcon(MnuShareFacebook(), pick(facebook16, Facebook_weiss16));
    setIcon(MnuLikeOnFacebook(), pick(facebook16, Facebook_weiss16));
    // These six items share the silver icon; because the menus are shared, the change shows in
    // every window's bar.
    for (QAction *item : {AboutMenu(), MnuOpenVolume(), MnuWindow1(), MnuNewInThisRelease(),
                          MnuCheckForUpdate(), MnuProductPage()})
        setIcon(item, pick(PurvanexSilver16, PurvanexSilver_w16));
}

void Window1::ZeigeProtokoll()
{
    Module1::ReplaceWindow(this, Protokoll::instance());
}

// Throws unless this window has a bar in MenuBar1. It then looks the action up by name in the
// shared instance, whose find throws NilObjectException for a name that was never built.
QAction *Window1::menuItem(const char *name) const
{
    throwIfNil(!MenuBar1::barOf(this), "Window1 menu bar");
    return MenuBar1::instance()->item(QLatin1String(name));
}

// Each accessor below names one item built by MenuBar1 and returns the single action that all bars
// share.
QAction *Window1::SettingsMenu() const
{
    return menuItem("SettingsMenu");
}
QAction *Window1::AboutMenu() const
{
    return menuItem("AboutMenu");
}
QAction *Window1::MnuShareThis() const
{
    return menuItem("MnuShareThis");
}
QAction *Window1::FileQuit() const
{
    return menuItem("FileQuit");
}
QAction *Window1::MnuShareTwitter() const
{
    return menuItem("MnuShareTwitter");
}
QAction *Window1::MnuFollowOnTwitter() const
{
    return menuItem("MnuFollowOnTwitter");
}
QAction *Window1::MnuShareFacebook() const
{
    return menuItem("MnuShareFacebook");
}
QAction *Window1::MnuLikeOnFacebook() const
{
    return menuItem("MnuLikeOnFacebook");
}
QAction *Window1::MnuOpenVolume() const
{
    return menuItem("MnuOpenVolume");
}
QAction *Window1::MnuWindow1() const
{
    return menuItem("MnuWindow1");
}
QAction *Window1::MnuNewInThisRelease() const
{
    return menuItem("MnuNewInThisRelease");
}
QAction *Window1::MnuCheckForUpdate() const
{
    return menuItem("MnuCheckForUpdate");
}
QAction *Window1::MnuProductPage() const
{
    return menuItem("MnuProductPage");
}
QAction *Window1::MnuVolumeInfo() const
{
    return menuItem("MnuVolumeInfo");
}
