#pragma once

#include "cleaning/SharingServiceItems.h"
#include "core/MoveCompleteWindow.h"
#include "platform/FolderItem.h"
#include "platform/Shell.h"
#include "platform/SingleWindow.h"
#include "volumes/FileTree.h"
#include "volumes/Volume.h"
#include "widgets/Canvas.h"
#include "widgets/FittedLabel.h"
#include "widgets/Locks.h"
#include "widgets/PopupArrow.h"
#include "widgets/ProgressWheel.h"
#include "widgets/TextArea.h"

#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class MacPADVersionCheckSocket;
class RunletWorker;
class Worker;
class QAction;

// The main window: drop target, Clean button, info line, log pane. Its controls are named members,
// created in the constructor; Window1::instance() is its accessor. Geometry is in points of the
// content area below the menu bar.
class Window1 : public QMainWindow, public SingleWindow<Window1> {
    Q_OBJECT
public:
    Window1();
    ~Window1() override;

    // Width and height of the content area as designed; the log pane lies right of this width.
    static constexpr int StartWidth = 215;
    static constexpr int StartHeight = 303;
    // Widths the log toggles give the content area, and the widest of them (the window's maximum),
    // for the designed start width; a wider start adds its extra width to each.
    static constexpr int LogIconWidth = 550;
    static constexpr int LogArrowWidth = 500;
    static constexpr int MaximumWidth = LogIconWidth;

    // The content area's width, which the log toggles change (the user cannot resize the window).
    int contentWidth() const;
    void setContentWidth(int width);
    // The width the window opens with and returns to when the log pane closes: the designed width, or
    // more where the menu bar needs more to show every title (the standard layout then stands centred in it).
    int startWidth() const { return m_startWidth; }
    // How much wider than its standard width the window starts (0 or more): the standard layout stands
    // centred in it and what lies right of that layout moves by all of it.
    int extraWidth() const { return m_startWidth - StartWidth; }

    // Controls, in the order they are created.
    Canvas *cvInfoLine = nullptr;                         // status strip behind the info line
    Canvas *CanvasHDD = nullptr;                          // drop target
    ProgressWheel *ProgressWheel1 = nullptr;              // inside the drop target, hidden
    QLineEdit *TextFieldFolderName = nullptr;             // name field, hidden
    QPushButton *PushButtonClean = nullptr;               // Clean button (default button), hidden
    QLabel *LabelDropHere = nullptr;                      // hint
    TextArea *ProtokollText = nullptr;                    // log pane, right of the start width
    PopupArrow *ShowProtokoll = nullptr;                  // second log toggle, outside the content area
    QLineEdit *TextFieldFSType = nullptr;                 // hidden, outside the content area
    QListWidget *ListboxFileDelete = nullptr;             // hidden, outside the content area
    FittedLabel *LabelFSType = nullptr;                   // info line
    Canvas *cvShare = nullptr;                            // share icon
    QTimer *TimerInfoLine = nullptr;                      // 5000 ms, off
    Canvas *cvInfo = nullptr;                             // information icon, hidden
    MacPADVersionCheckSocket *AppVersionsCheck = nullptr; // update socket
    QLabel *Label1 = nullptr;                             // title of the log pane
    Canvas *cvShowProtocol = nullptr;                     // log icon
    QPushButton *Button1 = nullptr;                       // hidden, outside the content area
    QTimer *TimerClean = nullptr;                         // 3000 ms, off
    QTimer *TimerWorker = nullptr;                        // 1000 ms, off

    // Sharing properties: filled when the window opens; picker holds the share menu last shown.
    std::shared_ptr<SharingServiceItems> files;
    QImage image;
    std::shared_ptr<SharingServiceItems> images;
    QPointer<QMenu> picker;
    std::shared_ptr<SharingServiceItems> texts;
    std::shared_ptr<SharingServiceItems> urls;

    // Control handlers.
    void cvInfoLine_Paint(Canvas *control, QPainter &g, const QRect &area);
    void CanvasHDD_Paint(Canvas *control, QPainter &g, const QRect &area);
    bool ShowProtokoll_MouseDown(PopupArrow *control, int x, int y);
    void LabelFSType_Opening(QLabel *control);
    bool cvShare_MouseDown(Canvas *control, int x, int y);
    void TimerInfoLine_Action(QTimer *timer);
    bool cvInfo_MouseDown(Canvas *control, int x, int y);
    void AppVersionsCheck_Finished(MacPADVersionCheckSocket *socket, int code);
    bool cvShowProtocol_MouseDown(Canvas *control, int x, int y);
    void Button1_Pressed(QPushButton *control);

    // Menu-item getters of the items whose icons follow the appearance, and the volume item.
    QAction *SettingsMenu() const;
    QAction *AboutMenu() const;
    QAction *MnuShareThis() const;
    QAction *FileQuit() const;
    QAction *MnuShareTwitter() const;
    QAction *MnuFollowOnTwitter() const;
    QAction *MnuShareFacebook() const;
    QAction *MnuLikeOnFacebook() const;
    QAction *MnuOpenVolume() const;
    QAction *MnuWindow1() const;
    QAction *MnuNewInThisRelease() const;
    QAction *MnuCheckForUpdate() const;
    QAction *MnuProductPage() const;
    QAction *MnuVolumeInfo() const;

    // Window events.
    void Event_Opening();
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);

    // Methods.
    void ZeigeProtokoll();
    void NoValidVolume(const QString &message);
    // A message that names a volume, and where the name stands in it: where the info line cannot show
    // the whole, the name is shortened, never the rest.
    struct NamedMessage {
        QString text;
        qsizetype nameAt = -1;
        qsizetype nameLength = 0;
    };
    void NoValidVolume(const NamedMessage &message);
    // The refusals that name the volume: read-only, and not ejectable.
    static NamedMessage readOnlyMessage(const QString &displayName);
    static NamedMessage notEjectableMessage(const QString &name);
    void Share(Canvas *anchor, const std::shared_ptr<SharingServiceItems> &items);
    void ShowInfoLine(const QString &text);
    void ShowInfoLine(const NamedMessage &message);
    void UpdateItems();

private:
    void Layout();
    void CreateControls();
    void _CreateControls0();
    QAction *menuItem(const char *name) const;

    // Only a control in view is a Tab stop (the log pane is not while the log is closed).
    void keepTabStopsInView();

    QWidget *m_content = nullptr;
    Locks *m_locks = nullptr;
    QHash<QWidget *, Qt::FocusPolicy> m_designedFocus;
    int m_startWidth = StartWidth;
    MoveCompleteWindow::BackgroundDrag m_drag{this, [this](int x, int y) { return Event_MouseDown(x, y); },
                                              [this](int x, int y) { Event_MouseDrag(x, y); }, "Window1"};

    // ---- Taking and cleaning a volume (Window1Drop.cpp, Window1Clean.cpp) ----
public:
    void CanvasHDD_Opening();
    bool CanvasHDD_DragOver(const FolderItem &volume);
    void CanvasHDD_DragExit();
    void CanvasHDD_DropObject(const FolderItem &volume);
    void TextFieldFolderName_TextChanged();
    void PushButtonClean_Pressed();
    void TimerClean_Action();
    void TimerWorker_Action();
    bool _MnuOpenVolume_Action();
    // Validates a volume chosen in the folder dialog; true when it was taken.
    bool DropVolume(const FolderItem &volume);
    void CleanVerzeichnis();
    // From the start of a cleaning to its end; no volume is taken and no cleaning started meanwhile.
    bool isCleaning() const;
    // Where the Open Volume dialog starts: the folder in which the system mounts volumes.
    static QString mountedVolumesFolder();

protected:
    // A run ends with its window, the quit's close among them: as failed, its workers stopped.
    void closeEvent(QCloseEvent *event) override;

private:
    struct VolumeCheck {
        int refusal; // 0 when the volume passed every check
        NamedMessage message;
    };
    static VolumeCheck checkVolume(const FolderItem &volume);
    static QString replaceFirst(QString text, const QString &what, const QString &with);
    void connectCleaningHandlers();
    void refuseVolume(const VolumeCheck &check, bool alsoInfoIcon);
    void showTakenVolume();
    void showVolumeIcon(const FolderItem &volume);
    void refreshVolumeInfo();
    void logLine(const QString &text);
    void notifyStep(const QString &text);
    bool cleaningJobsDone() const;
    void runCleaningHandler(const std::function<void()> &handler, const char *where);
    void startCleaningWorker(RunletWorker *worker, bool &doneFlag, const QString &item,
                             const QString &mountFreeTarget = QString());
    void watchCleaningWorker(RunletWorker *worker);
    void breakCleaning(const QString &why);
    bool cleaningMayGoOn();
    void noteStayed(const QString &item, int code = 0);
    bool cleaningLeftJunk();
    void logCleaningFailure();
    void failCleaning();
    void endCleaning(const QString &infoLine, bool succeeded);

    FolderItem m_cleanVolume;         // the volume of the current or last run
    FileTree::VolumeRoot m_cleanRoot; // its root, held from Clean to the unmount, and who it was then
    bool m_cleaning = false;          // from Clean to the end of the run
    bool m_cleanStartedRunlet2 = false;
    bool m_cleanBroken = false;             // a worker of the run failed or refused its job
    QStringList m_cleanFailures;            // log lines: why the run failed
    QStringList m_cleanStayed;              // log lines: each junk item that stayed, and why
    QList<Worker *> m_cleanWorkers;         // the workers the run started
    QHash<Worker *, QString> m_workerItems; // what each worker's job removes, as the log names it
    QList<Worker *> m_watchedWorkers;       // workers whose errors reach this window
    Shell m_cleanShell;                     // the run's own shell for its synchronous commands
    // ---- end of taking and cleaning a volume ----

    // ---- Menu actions and sharing (Window1Menu.cpp, Window1Share.cpp) ----
public:
    // Binds the window's menu actions to their item names; run once while the window is built.
    // The bindings end with the window.
    void AddMenuHandlers();
    bool _AboutMenu_Action();
    bool _SettingsMenu_Action();
    bool _MnuWindow1_Action();
    bool _MnuGetSupport_Action();
    bool _MnuProductPage_Action();
    bool _MnuVolumeInfo_Action();
    bool _MnuRequestFeature_Action();
    bool _MnuHelpBook_Action();
    bool _MnuFollowOnTwitter_Action();
    bool _MnuNewInThisRelease_Action();
    bool _MnuShareFacebook_Action();
    bool _MnuShareTwitter_Action();
    bool _MnuLikeOnFacebook_Action();
    bool _MnuCheckForUpdate_Action();
    bool _MnuPrivacyPolicy_Action();
    // Posts a press of the quit key (Ctrl+Q) to this window, as if the user had pressed it.
    void ExitProgramm();
    // ---- end of menu actions and sharing ----
};
