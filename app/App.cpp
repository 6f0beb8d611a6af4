#include "app/App.h"
#include "app/SingleInstance.h"
#include "core/Pictures.h"

#include "cleaning/Protokoll.h"
#include "cleaning/Window1.h"
#include "core/FileTypesPX.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Links.h"
#include "core/Module1Notify.h"
#include "core/Module1Windows.h"
#include "core/Notifications.h"
#include "platform/Bundle.h"
#include "platform/Guard.h"
#include "platform/JsonStore.h"
#include "platform/Localization.h"
#include "platform/Shell.h"
#include "platform/SystemInfo.h"
#include "settings/WindowSettings.h"
#include "support/ModuleErrorAndFeature.h"
#include "support/wAbout.h"
#include "support/wHelp.h"
#include "workers/ChildProcesses.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

QStringList App::s_typedArguments;

int &App::rememberTypedArguments(int &argc, char **argv)
{
    // Taken before QApplication removes the options it knows (-platform, -style …) from argv.
    s_typedArguments.clear();
    for (int i = 0; i < argc; ++i)
        s_typedArguments << QString::fromLocal8Bit(argv[i]);
    return argc;
}

App::App(int &argc, char **argv) : QApplication(rememberTypedArguments(argc, argv), argv)
{
    // HiDPI drawing is always on in Qt 6; dark mode follows the palette (Appearance).
    setApplicationName(QStringLiteral("Purvanex"));
    setApplicationVersion(QStringLiteral("%1.%2.%3").arg(MajorVersion).arg(MinorVersion).arg(BugVersion));
    setDesktopFileName(QStringLiteral("purvanex"));
    // Until Opening has run, closing a window must not end the process.
    setQuitOnLastWindowClosed(false);
    Bundle::putToolsOnPath();
    // Qt's own texts (dialog buttons, the folder dialog, text-field menus) in the language of ours;
    // without Qt's catalogue they stay English.
    Localization::installQtTranslations();
    connect(Appearance::instance(), &Appearance::changed, this,
            [this] { Guard::run([this] { Event_AppearanceChanged(); }, "AppearanceChanged"); });
    connect(this, &QCoreApplication::aboutToQuit, this,
            [this] { Guard::run([this] { Event_Quitting(); }, "Quit"); });
    // The last window's going ends the application: nothing it says to the desktop as it goes may
    // wait for an answer.
    connect(this, &QGuiApplication::lastWindowClosed, this, [this] {
        if (AllowAutoQuit())
            leaveSessionBus();
    });
    Guard::setListener([this](const char *what) { Event_UnhandledException(what); });
    // A timer: a command's wait serves none, so the quit comes once the wait has given up.
    m_quit = new QTimer(this);
    m_quit->setSingleShot(true);
    m_quit->setInterval(0);
    connect(m_quit, &QTimer::timeout, this,
            [] { MenuBar1::instance()->trigger(QStringLiteral("FileQuit")); });
    Shell::setWait({[this] { serveWhileCommandRuns(); }, [this] { return m_quitAsked; }});

    FileTypesPX::Create();
    setWindowIcon(QIcon::fromTheme(QStringLiteral("purvanex"), QIcon(PurvanexIcon128())));
    // The help window lives above the core; its shortcuts reach it through this accessor.
    Module1::HelpWindow = [] { return static_cast<QWidget *>(wHelp::instance()); };
    MenuBar1::instance();
    _ApplicationAddMenuHandlers();
    Module1::ReturnKeyboardOnClose();
    Module1::KeepWindowsOnScreen([] { return static_cast<QWidget *>(Window1::existing()); });
}

App::~App()
{
    Shell::setWait({});
    // Lock and socket go before the event dispatcher does.
    delete m_instance;
    Guard::setListener({});
    Module1::HelpWindow = {};
}

App *App::instance()
{
    return qobject_cast<App *>(QCoreApplication::instance());
}

bool App::AllowAutoQuit() const
{
    return quitOnLastWindowClosed();
}

void App::setAllowAutoQuit(bool allow)
{
    setQuitOnLastWindowClosed(allow);
}

void App::_ApplicationAddMenuHandlers()
{
    const auto bind = [this](const char *name, bool (App::*handler)()) {
        MenuBar1::AddMenuHandler(this, QLatin1String(name), [this, handler] { return (this->*handler)(); });
    };
    bind("AboutMenu", &App::_AboutMenu_Action);
    bind("MnuRequestFeature", &App::_MnuRequestFeature_Action);
    bind("ZindrellangGetSupport", &App::_ZindrellangGetSupport_Action);
    bind("ZindrellangProductPage", &App::_ZindrellangProductPage_Action);
    bind("ZindrellangOpenKorvatekHomepage", &App::_ZindrellangOpenKorvatekHomepage_Action);
    bind("langWindowlangTitel", &App::_langWindowlangTitel_Action);
    bind("MnuHelpBook", &App::_MnuHelpBook_Action);
}

int App::run()
{
    if (!claimSingleInstance())
        return 0;
    // Where the toolkit meets the session bus by itself as the event loop starts.
    if (platformName() == QLatin1String("xcb") || platformName().startsWith(QLatin1String("wayland")))
        forgoSilentSessionBus();
    QTimer::singleShot(0, this, [this] { opening(); });
    return exec();
}

void App::opening()
{
    if (Guard::run([this] { Event_Opening(); }, "Opening"))
        return;
    for (QWidget *w : topLevelWidgets()) {
        if (w->isVisible()) {
            // Opening stopped before it let the application quit with its last window: a window
            // already shown (the protocol window in debug mode) must not leave the process behind.
            setAllowAutoQuit(true);
            return;
        }
    }
    // Nothing is on screen and nothing will be: end rather than live on invisible.
    std::fprintf(stderr, "Purvanex: start-up failed before any window was shown; quitting.\n");
    exit(1);
}

bool App::claimSingleInstance()
{
    // Keyed on the preferences folder: the settings are what two running copies would fight over.
    auto instance = std::make_unique<SingleInstance>(JsonStore::configDir());
    switch (instance->claim()) {
    case SingleInstance::Claim::First:
        connect(instance.get(), &SingleInstance::raiseRequested, this,
                [this] { Guard::run([this] { bringToFront(); }, "bringToFront"); });
        delete m_instance;
        m_instance = instance.release();
        return true;
    case SingleInstance::Claim::Raised:
        std::fprintf(stderr, "Purvanex: already running; its window was brought to the front.\n");
        break;
    case SingleInstance::Claim::AlreadyRunning:
        std::fprintf(stderr, "Purvanex: already running, but it did not answer; it may be busy.\n");
        break;
    case SingleInstance::Claim::Unguarded:
        std::fprintf(stderr, "Purvanex: %s; starting without the one-instance guard.\n",
                     qPrintable(instance->errorString()));
        return true;
    }
    return false;
}

void App::bringToFront()
{
    if (QWidget *box = activeModalWidget()) {
        Module1::ShowInFront(box);
        return;
    }
    // Once Opening has shown the main window, a closed one is opened again; before that, Opening
    // shows it anyway.
    if (Window1 *main = Window1::existing())
        Module1::ShowInFront(main);
    else if (AllowAutoQuit())
        Module1::ShowInFront(Window1::instance());
}

void App::serveWhileCommandRuns()
{
    // Only a cleaning's commands may wait on a card; the others (start-up, a volume's check) keep the
    // order of what comes through the event loop as it was.
    const Window1 *main = Window1::existing();
    if (!main || !main->isCleaning())
        return;
    // No timer and no socket of the application's own work: their handlers would start more of it.
    processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
}

bool App::heldWhileCommandRuns(QObject *receiver, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        const QKeySequence quitKey = MenuBar1::instance()->item(QStringLiteral("FileQuit"))->shortcut();
        const auto *key = static_cast<QKeyEvent *>(event);
        if (!quitKey.isEmpty() && QKeySequence(key->keyCombination()) == quitKey)
            m_quitAsked = true;
        return true;
    }
    case QEvent::Close: {
        if (!event->spontaneous())
            return false;
        // The window manager's close of the last window quits, as it would at any other time.
        const QWidgetList windows = topLevelWidgets();
        const bool last = std::none_of(windows.begin(), windows.end(), [receiver](const QWidget *w) {
            return w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) &&
                   receiver != w && receiver != static_cast<QObject *>(w->windowHandle());
        });
        if (last && AllowAutoQuit())
            m_quitAsked = true;
        event->ignore();
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

bool App::notify(QObject *receiver, QEvent *event)
{
    if (Shell::waiting() && heldWhileCommandRuns(receiver, event)) {
        if (m_quitAsked && !m_quit->isActive())
            m_quit->start();
        return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        Guard::report("event handler", e.what());
    } catch (...) {
        Guard::report("event handler", "non-standard exception");
    }
    return false;
}

bool App::Event_UnhandledException(const char *)
{
    // Guard has logged the line; the exception counts as handled and nothing is shown.
    return true;
}

void App::Event_Opening()
{
    Module1::GetCurrentCountry();
    Module1::PrefsRead();
    if (Module1::EnableNotify)
        Module1::ActivateNotify();
    debugSwitch();
    ModuleErrorAndFeature::MakePlatformString();
    Module1::QueryRowColors();
    setAllowAutoQuit(true);
    Window1::instance()->show();
}

bool App::isDebugCommandLine(const QStringList &arguments)
{
    // The command line less the executable and the blank after it must be exactly "-d".
    const QString rest = arguments.mid(1).join(u' ');
    return rest.compare(QLatin1String("-d"), Qt::CaseInsensitive) == 0;
}

void App::debugSwitch()
{
    if (!isDebugCommandLine(s_typedArguments))
        return;
    Protokoll *protokoll = Protokoll::instance();
    protokoll->show();
    protokoll->ProtokollText->AddText(QStringLiteral("Purvanex started in debug modus\n"));
    Module1::Debug = true;
}

void App::Event_AppearanceChanged()
{
    Module1::QueryRowColors();
    Window1::instance()->UpdateItems();
    if (Module1::WindowSettingsIsOpen)
        WindowSettings::instance()->UpdateItems();
}

void App::Event_Quitting()
{
    // Worker processes may belong to objects that are never destroyed; none may outlive the quit.
    ChildProcesses::endAll();
    leaveSessionBus();
}

bool App::_AboutMenu_Action()
{
    // Shown without placement; an open about window comes to the front where it is.
    Module1::ShowInFront(wAbout::instance());
    return true;
}

bool App::_MnuRequestFeature_Action()
{
    ModuleErrorAndFeature::SendFeatureRequest();
    return true;
}

bool App::_ZindrellangGetSupport_Action()
{
    ModuleErrorAndFeature::SendSupportRequest();
    return true;
}

bool App::_ZindrellangProductPage_Action()
{
    ShowURL(Language::langAppInfoURL());
    return true;
}

bool App::_ZindrellangOpenKorvatekHomepage_Action()
{
    ShowURL(Language::langZindrelURL());
    return true;
}

bool App::_langWindowlangTitel_Action()
{
    Window1::instance()->show();
    return true;
}

bool App::_MnuHelpBook_Action()
{
    Module1::ShowHelpBook();
    return true;
}
