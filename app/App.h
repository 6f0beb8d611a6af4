#pragma once

#include "core/AppVersion.h"

#include <QApplication>
#include <QDateTime>
#include <QStringList>

class QTimer;
class SingleInstance;

// The application object: exactly one per process, reached through App::instance(). It reads the
// preferences once, activates notifications, sets the debug mode from the command line and shows the
// main window; no exception crosses its event loop.
class App : public QApplication {
    Q_OBJECT
public:
    // Early start-up: HiDPI and dark-mode support, the file types, the version data, the menu bar and
    // the application-level menu handlers, in this order.
    App(int &argc, char **argv);
    ~App() override;

    // The single application object (nullptr before it exists).
    static App *instance();

    // Version data.
    static constexpr int MajorVersion = AppVersion::MajorVersion;
    static constexpr int MinorVersion = AppVersion::MinorVersion;
    static constexpr int BugVersion = AppVersion::BugVersion;
    static constexpr int NonReleaseVersion = AppVersion::NonReleaseVersion;
    static constexpr int StageCode = AppVersion::StageCode;
    // The build date and time, a new value at every request, in the current time zone.
    static QDateTime BuildDateTime() { return AppVersion::BuildDateTime(); }

    // From Opening on, the application quits when its last window closes.
    bool AllowAutoQuit() const;
    void setAllowAutoQuit(bool allow);

    // Raises Opening once the event loop runs, then runs the loop; returns the exit code. When Opening
    // fails before any window is shown, the process says why on stderr and ends with exit code 1;
    // when it fails after one was shown, the application quits with its last window.
    int run();

    // Every exception caught by notify() or a guarded handler; counts it handled, shows nothing.
    virtual bool Event_UnhandledException(const char *what);
    // Start-up once the event loop runs: language, preferences, notifications, debug switch,
    // platform strings, row colours, auto-quit, main window. A failing step ends it there.
    virtual void Event_Opening();
    // A light/dark change: row colours, the main window's icons, the settings window's list.
    virtual void Event_AppearanceChanged();
    // Quitting: every worker process still running ends with the application.
    virtual void Event_Quitting();

    // Application-level menu handlers; each returns true after its action.
    bool _AboutMenu_Action();
    bool _MnuRequestFeature_Action();
    bool _ZindrellangGetSupport_Action();
    bool _ZindrellangProductPage_Action();
    bool _ZindrellangOpenKorvatekHomepage_Action();
    bool _langWindowlangTitel_Action();
    bool _MnuHelpBook_Action();

    // Makes this process the user's one running application. False when another one runs: it has
    // been asked to bring its main window to the front, and this process should end (exit code 0).
    bool claimSingleInstance();
    // A later start asked for this application: its main window comes to the front, restored if
    // minimised, or, while a modal box waits for an answer, that box.
    void bringToFront();

    // True when the command line, less the executable, is exactly "-d" (any letter case).
    static bool isDebugCommandLine(const QStringList &arguments);

    bool notify(QObject *receiver, QEvent *event) override;

private:
    // While a cleaning's command runs on the main thread (it may wait on a card whose driver has
    // stopped), the windows keep answering: they are drawn, and the quit comes through; nothing else the
    // user does reaches them meanwhile.
    void serveWhileCommandRuns();
    // True for the user's input that is held back while a command runs; the quit key, and the close of
    // the last window, ask for the quit.
    bool heldWhileCommandRuns(QObject *receiver, QEvent *event);
    bool m_quitAsked = false;
    QTimer *m_quit = nullptr; // the quit asked for during a command, once no command runs
    // Held from a successful claim to the end of the application object.
    SingleInstance *m_instance = nullptr;
    // The command line as typed, Qt's own options included: debug mode is judged on it.
    static int &rememberTypedArguments(int &argc, char **argv);
    static QStringList s_typedArguments;

    void _ApplicationAddMenuHandlers();
    void debugSwitch();
    void opening();
};
