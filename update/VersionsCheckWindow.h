#pragma once

#include "core/MoveCompleteWindow.h"
#include "platform/SingleWindow.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
class QPlainTextEdit;
class Locks;
class MacPADVersionCheckSocket;
class ProgressWheel;

// The update window: the running version, the result of a check against the version file, the
// release notes of a newer version, and buttons to check again, download and close. Every new
// window runs a check of its own on its own socket. VersionsCheckWindow::instance() is its accessor.
class VersionsCheckWindow : public QWidget, public SingleWindow<VersionsCheckWindow> {
    Q_OBJECT
public:
    VersionsCheckWindow();
    ~VersionsCheckWindow() override;

    // Controls, named as in the layout (alphabetical).
    QLabel *AktuelleVersionText = nullptr;
    QPushButton *CheckButton = nullptr;
    QLabel *CurVersionsText = nullptr;
    QPushButton *DownloadBevelButton = nullptr;
    QPlainTextEdit *InformationField = nullptr;
    QLabel *InfoText = nullptr;
    QLabel *LabelAppname = nullptr;
    QLabel *NewVersionText = nullptr;
    QLabel *ProduktInfoText = nullptr;
    ProgressWheel *Progress = nullptr;
    QPushButton *PushButton1 = nullptr;
    QFrame *Separator1 = nullptr;
    QLabel *StaticText2 = nullptr;
    QLabel *StaticText4 = nullptr;
    MacPADVersionCheckSocket *VersionSocket = nullptr;

    // Control handlers.
    void AktuelleVersionText_Opening(QLabel *control);
    void CheckButton_Pressed(QPushButton *control);
    void CheckButton_Opening(QPushButton *control);
    void DownloadBevelButton_Pressed(QPushButton *control);
    void DownloadBevelButton_Opening(QPushButton *control);
    void LabelAppname_Opening(QLabel *control);
    bool ProduktInfoText_MouseDown(QLabel *control, int x, int y);
    void ProduktInfoText_Opening(QLabel *control);
    void PushButton1_Pressed(QPushButton *control);
    void PushButton1_Opening(QPushButton *control);
    void StaticText2_Opening(QLabel *control);
    void StaticText4_Opening(QLabel *control);
    void VersionSocket_Finished(MacPADVersionCheckSocket *control, int code);

    // Window events.
    bool Event_MouseDown(int x, int y);
    void Event_MouseDrag(int x, int y);
    void Event_Opening();

    // The address the download button opens for a download address of the version file: its
    // first ".pkg", in any letter case, becomes ".zip".
    static QString downloadAddress(const QString &downloadURL);

    // Release notes beyond this many characters are shown cut, ending in "…": the text view lays out a
    // line as a whole, in a time that grows with the square of its length when it has no blank to
    // wrap at. Real notes are a few thousand characters.
    static constexpr qsizetype MaxNotesShown = 16 * 1024;

    // Content size of the layout, which the control positions refer to.
    static constexpr int DesignWidth = 626;
    static constexpr int DesignHeight = 429;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Layout();
    void CreateControls();
    void centreOnMainScreen();
    void pressDefaultButton();
    // Gives the result text the lines it needs below its top, as far as the separator leaves room
    // (and the product link, moved below it, when that is shown).
    void fitInfoText();

    QPixmap m_backdrop; // drawn at the top-left corner; none when the picture cannot be loaded
    Locks *m_locks = nullptr;
    MoveCompleteWindow::BackgroundDrag m_drag{this, [this](int x, int y) { return Event_MouseDown(x, y); },
                                              [this](int x, int y) { Event_MouseDrag(x, y); },
                                              "VersionsCheckWindow"};
};
