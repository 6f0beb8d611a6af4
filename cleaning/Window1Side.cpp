// The main window's side controls: log pane toggles, info line and its strip, the drop target's
// frame, share, information and update controls.
#include "cleaning/Window1.h"

#include "core/Language.h"
#include "core/Module1.h"
#include "core/Module1Windows.h"
#include "core/Pictures.h"
#include "platform/SystemInfo.h"
#include "update/VersionsCheckWindow.h"
#include "volumeinfo/WindowVolumeInfo.h"

#include <QPainter>

namespace {

// Opens the log pane by widening the window to openWidth (the pane ends 20 points inside it), or
// closes it by narrowing the window to its start width when it is at least that wide already.
// openWidth is designed for the 215-point start; a wider start adds its extra width.
// Answers whether it opened the pane.
bool toggleLogPane(Window1 *w, Locks *locks, QWidget *toggle, int openWidth)
{
    openWidth += w->extraWidth();
    if (w->contentWidth() < openWidth) {
        w->setContentWidth(openWidth);
        QRect pane = w->ProtokollText->geometry();
        pane.setWidth(openWidth - pane.left() - 20);
        locks->place(w->ProtokollText, pane, locks->edges(w->ProtokollText));
        toggle->setToolTip(Language::langHideProtokollHelpTag());
        return true;
    }
    w->setContentWidth(w->startWidth());
    toggle->setToolTip(Language::langShowProtokollHelpTag());
    return false;
}

} // namespace

bool Window1::cvShowProtocol_MouseDown(Canvas *control, int, int)
{
    toggleLogPane(this, m_locks, control, LogIconWidth);
    return false;
}

bool Window1::ShowProtokoll_MouseDown(PopupArrow *control, int, int)
{
    const bool opened = toggleLogPane(this, m_locks, control, LogArrowWidth);
    control->setFacingDirection(opened ? PopupArrow::North : PopupArrow::West);
    return false;
}

void Window1::LabelFSType_Opening(QLabel *control)
{
    control->clear();
}

void Window1::TimerInfoLine_Action(QTimer *timer)
{
    if (timer->interval() == 5000)
        ShowInfoLine(Module1::FileSystemType);
}

void Window1::cvInfoLine_Paint(Canvas *control, QPainter &g, const QRect &)
{
    const bool dark = Appearance::isDark();
    const QColor fill = dark ? QColor(0x25, 0x25, 0x25) : QColor(0xC0, 0xC0, 0xC0);
    const QColor topLine = dark ? QColor(0x3E, 0x3E, 0x3E) : QColor(0x68, 0x68, 0x68);
    g.fillRect(QRect(0, 0, control->width(), control->height()), fill);
    g.setPen(QPen(topLine, 1));
    g.drawLine(0, 0, control->width(), 0);
}

void Window1::CanvasHDD_Paint(Canvas *control, QPainter &g, const QRect &)
{
    QPen pen(Appearance::isDark() ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x00, 0x00, 0x00), 1);
    pen.setDashPattern({5, 3});
    pen.setDashOffset(1);
    pen.setCapStyle(Qt::FlatCap);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    g.setRenderHint(QPainter::Antialiasing);
    // Inset by half the pen so the whole line lies on the canvas; arcs of 15 points across.
    const QRectF frame = QRectF(0, 0, control->width(), control->height()).adjusted(0.5, 0.5, -0.5, -0.5);
    g.drawRoundedRect(frame, 7.5, 7.5);
}

bool Window1::cvShare_MouseDown(Canvas *control, int, int)
{
    Share(control, texts);
    return false;
}

bool Window1::cvInfo_MouseDown(Canvas *, int, int)
{
    Module1::ReplaceWindow(Window1::instance(), WindowVolumeInfo::instance());
    return false;
}

void Window1::AppVersionsCheck_Finished(MacPADVersionCheckSocket *, int code)
{
    if (code == 5)
        Module1::ShowInFront(VersionsCheckWindow::instance());
}

void Window1::Button1_Pressed(QPushButton *) {}
