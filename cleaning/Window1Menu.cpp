// The main window's menu actions: bound by item name while the window is built, so a chosen item
// runs the action of the main window in front.
#include "cleaning/Window1.h"

#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1Links.h"
#include "core/Module1Windows.h"
#include "settings/WindowSettings.h"
#include "support/ModuleErrorAndFeature.h"
#include "support/wAbout.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"
#include "update/VersionsCheckWindow.h"
#include "volumeinfo/WindowVolumeInfo.h"

#include <QCoreApplication>
#include <QKeyEvent>

void Window1::AddMenuHandlers()
{
    const auto bind = [this](const char *name, bool (Window1::*action)()) {
        MenuBar1::AddMenuHandler(this, QLatin1String(name), [this, action] { return (this->*action)(); });
    };
    bind("AboutMenu", &Window1::_AboutMenu_Action);
    bind("SettingsMenu", &Window1::_SettingsMenu_Action);
    bind("MnuWindow1", &Window1::_MnuWindow1_Action);
    bind("MnuGetSupport", &Window1::_MnuGetSupport_Action);
    bind("MnuProductPage", &Window1::_MnuProductPage_Action);
    bind("MnuVolumeInfo", &Window1::_MnuVolumeInfo_Action);
    // MnuOpenVolume is bound with the other volume handlers (connectCleaningHandlers).
    bind("MnuRequestFeature", &Window1::_MnuRequestFeature_Action);
    bind("MnuHelpBook", &Window1::_MnuHelpBook_Action);
    bind("MnuFollowOnTwitter", &Window1::_MnuFollowOnTwitter_Action);
    bind("MnuNewInThisRelease", &Window1::_MnuNewInThisRelease_Action);
    bind("MnuShareFacebook", &Window1::_MnuShareFacebook_Action);
    bind("MnuShareTwitter", &Window1::_MnuShareTwitter_Action);
    bind("MnuLikeOnFacebook", &Window1::_MnuLikeOnFacebook_Action);
    bind("MnuCheckForUpdate", &Window1::_MnuCheckForUpdate_Action);
    bind("MnuPrivacyPolicy", &Window1::_MnuPrivacyPolicy_Action);
}

bool Window1::_AboutMenu_Action()
{
    Module1::ReplaceWindow(this, wAbout::instance());
    return true;
}

bool Window1::_SettingsMenu_Action()
{
    Module1::ReplaceWindowSettings(this, WindowSettings::instance());
    return true;
}

bool Window1::_MnuWindow1_Action()
{
    Module1::ShowInFront(Window1::instance());
    return true;
}

bool Window1::_MnuGetSupport_Action()
{
    ShowURL(Language::langZindrelURL());
    return true;
}

bool Window1::_MnuProductPage_Action()
{
    ShowURL(Language::langAppInfoURL());
    return true;
}

bool Window1::_MnuVolumeInfo_Action()
{
    // The main window through its accessor: the one that exists, whichever window's menu was used.
    Window1 *main = Window1::instance();
    Module1::ReplaceWindow(main, WindowVolumeInfo::instance());
    return true;
}

bool Window1::_MnuRequestFeature_Action()
{
    ModuleErrorAndFeature::SendFeatureRequest();
    return true;
}

bool Window1::_MnuHelpBook_Action()
{
    Module1::ShowHelpBook();
    return true;
}

bool Window1::_MnuFollowOnTwitter_Action()
{
    Module1::FollowOnTwitter();
    return true;
}

bool Window1::_MnuNewInThisRelease_Action()
{
    Module1::ShowHelpNews();
    return true;
}

bool Window1::_MnuShareFacebook_Action()
{
    Module1::ShareOnFacebook();
    return true;
}

bool Window1::_MnuShareTwitter_Action()
{
    Module1::ShareOnTwitter();
    return true;
}

bool Window1::_MnuLikeOnFacebook_Action()
{
    Module1::LikeOnFacebook();
    return true;
}

bool Window1::_MnuCheckForUpdate_Action()
{
    ModuleUpdater::InitUpdateValues();
    // The window's own check does not wait; its answer arrives in AppVersionsCheck_Finished.
    AppVersionsCheck->CheckVersion(ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
    Module1::ShowInFront(VersionsCheckWindow::instance());
    return true;
}

bool Window1::_MnuPrivacyPolicy_Action()
{
    ShowURL(Language::langPrivacyPolicyURL());
    return true;
}

void Window1::ExitProgramm()
{
    // Posted, not sent: the key arrives from the event loop as a pressed key would, and the quit
    // item's shortcut takes it.
    QCoreApplication::postEvent(
        this, new QKeyEvent(QEvent::KeyPress, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q")));
    QCoreApplication::postEvent(
        this, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Q, Qt::ControlModifier, QStringLiteral("q")));
}
