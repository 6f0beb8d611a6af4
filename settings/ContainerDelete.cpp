/*
 * Builds page 2 of the settings window: two check boxes for fixed deletions, a third that turns on
 * the user's own file list, the list itself, a stop picture over the list and a "+"/"-" control
 * beneath it. Layout goes through m_locks: the list is locked to all four edges and grows with the
 * page, while the control is locked to the left and bottom. Each list and control event reaches a
 * member handler through guarded, with a name string; the list handlers live in
 * ContainerDeleteList.cpp. Open and the user-files box show the list and control together, and
 * that box also resizes the window. Every resize re-centres the stop picture.
 */
#include "settings/ContainerDelete.h"

#include "core/FileTypesPX.h"
#include "core/Language.h"
#include "core/Module1.h"
#include "core/Pictures.h"
#include "settings/ARListBox.h"
#include "settings/SettingsControls.h"
#include "settings/WindowSettings.h"
#include "widgets/Canvas.h"
#include "widgets/SegmentedControl.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>

#include <algorithm>
#include <cmath>

using SettingsControls::guarded;

namespace {
// The difference between the page's two window heights, short (116) and tall (290).
constexpr int UserListHeight = 174;
// The page's height as designed.
constexpr int DesignHeight = 250;
} // namespace

ContainerDelete::ContainerDelete(QWidget *parent)
    : SettingsPage(parent, "ContainerDelete", QSize(362, DesignHeight))
{
    // The boxes stack by position, not creation order: VirusBarrier at y 0, this one at 24 and the
    // user-files box at 48.
    CheckBoxEnableDeleteThumbs = addCheckBox(
        "CheckBoxEnableDeleteThumbs", Language::langDeleteThumbs(), {0, 24},
        [this](QCheckBox *b) { CheckBoxEnableDeleteThumbs_ValueChanged(b); },
        "ContainerDelete.CheckBoxEnableDeleteThumbs_ValueChanged",
        [this](QCheckBox *b) { CheckBoxEnableDeleteThumbs_Opening(b); },
        "ContainerDelete.CheckBoxEnableDeleteThumbs_Opening");
    CheckBoxVirusBarrier = addCheckBox(
        "CheckBoxVirusBarrier", Language::langDeleteVBT5(), {0, 0},
        [this](QCheckBox *b) { CheckBoxVirusBarrier_ValueChanged(b); },
        "ContainerDelete.CheckBoxVirusBarrier_ValueChanged",
        [this](QCheckBox *b) { CheckBoxVirusBarrier_Opening(b); },
        "ContainerDelete.CheckBoxVirusBarrier_Opening");
    createList();
    CheckBoxEnableDeleteUserFiles = addCheckBox(
        "CheckBoxEnableDeleteUserFiles", Language::langDeleteUserFiles(), {0, 48},
        [this](QCheckBox *b) { CheckBoxEnableDeleteUserFiles_ValueChanged(b); },
        "ContainerDelete.CheckBoxEnableDeleteUserFiles_ValueChanged",
        [this](QCheckBox *b) { CheckBoxEnableDeleteUserFiles_Opening(b); },
        "ContainerDelete.CheckBoxEnableDeleteUserFiles_Opening");

    // Its start x of 143 is already the list's centre at the design size: 20 + (342 − 96) / 2 =
    // 143. The opening and every resize then centre it both ways.
    CanvasStop = new Canvas(this);
    CanvasStop->setObjectName(QStringLiteral("CanvasStop"));
    CanvasStop->setBackdrop(stop96());
    CanvasStop->setGeometry(143, 280, 96, 96);
    // Drags and clicks pass through the picture to the list below it.
    CanvasStop->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Shown while a folder is dragged over or dropped on the list; leaving the list, losing the
    // focus or the mouse leaving hides it again.
    CanvasStop->hide();
    addOpening([this] { CanvasStop_Opening(CanvasStop); }, "ContainerDelete.CanvasStop_Opening");

    createSegmentedControl();
}

void ContainerDelete::createList()
{
    ARListBox *list = new ARListBox(this);
    ListboxDeleteUserFiles = list;
    list->setObjectName(QStringLiteral("ListboxDeleteUserFiles"));
    list->setHorizontalHeaderLabels({Language::langFilename()});
    // The rectangle is x, y, width, height: the list spans 20 to 362 across, the page's full
    // width, and 78 to 218 down, 10 points above the control at 228.
    m_locks->place(list, {20, 78, 342, 140}, Locks::Left | Locks::Top | Locks::Right | Locks::Bottom);

    // Each handler runs inside guarded with its name string. The Boolean ones hand guarded's
    // result back to the list, where true refuses or consumes the event.
    list->onDropObject = [this, list](const DragItem &item, Qt::DropAction action) {
        guarded("ContainerDelete.ListboxDeleteUserFiles_DropObject",
                [&] { ListboxDeleteUserFiles_DropObject(list, item, action); });
    };
    list->onDragOver = [this, list](int x, int y, const DragItem &item, Qt::DropAction action) {
        return guarded("ContainerDelete.ListboxDeleteUserFiles_DragOver",
                       [&] { return ListboxDeleteUserFiles_DragOver(list, x, y, item, action); });
    };
    list->onDragEnter = [this, list](const DragItem &item, Qt::DropAction action) {
        return guarded("ContainerDelete.ListboxDeleteUserFiles_DragEnter",
                       [&] { return ListboxDeleteUserFiles_DragEnter(list, item, action); });
    };
    list->onDragExit = [this, list] {
        guarded("ContainerDelete.ListboxDeleteUserFiles_DragExit",
                [&] { ListboxDeleteUserFiles_DragExit(list); });
    };
    list->onFocusLost = [this, list] {
        guarded("ContainerDelete.ListboxDeleteUserFiles_FocusLost",
                [&] { ListboxDeleteUserFiles_FocusLost(list); });
    };
    list->onMouseExit = [this, list] {
        guarded("ContainerDelete.ListboxDeleteUserFiles_MouseExit",
                [&] { ListboxDeleteUserFiles_MouseExit(list); });
    };
    list->onKeyDown = [this, list](const QString &key) {
        return guarded("ContainerDelete.ListboxDeleteUserFiles_KeyDown",
                       [&] { return ListboxDeleteUserFiles_KeyDown(list, key); });
    };
    list->onCellFocusLost = [this, list](int row, int column) {
        guarded("ContainerDelete.ListboxDeleteUserFiles_CellFocusLost",
                [&] { ListboxDeleteUserFiles_CellFocusLost(list, row, column); });
    };
    list->onCellTextChanged = [this, list](int row, int column) {
        guarded("ContainerDelete.ListboxDeleteUserFiles_CellTextChanged",
                [&] { ListboxDeleteUserFiles_CellTextChanged(list, row, column); });
    };
    list->onCellTextCommit = [this, list](int row, int column, const QString &text) {
        return guarded("ContainerDelete.ListboxDeleteUserFiles_CellTextCommit",
                       [&] { return ListboxDeleteUserFiles_CellTextCommit(list, row, column, text); });
    };
    list->onCellEditCancelled = [this, list](int row, int column) {
        guarded("ContainerDelete.ListboxDeleteUserFiles_CellEditCancelled",
                [&] { ListboxDeleteUserFiles_CellEditCancelled(list, row, column); });
    };
    list->onDoublePressed = [this, list] {
        guarded("ContainerDelete.ListboxDeleteUserFiles_DoublePressed",
                [&] { ListboxDeleteUserFiles_DoublePressed(list); });
    };
    // The opening fills the rows from Module1::DirFileListItems and turns on file and text drops.
    addOpening([this, list] { ListboxDeleteUserFiles_Opening(list); },
               "ContainerDelete.ListboxDeleteUserFiles_Opening");
}

void ContainerDelete::createSegmentedControl()
{
    auto *control = new SegmentedControl(this);
    SegmentedControl1 = control;
    control->setObjectName(QStringLiteral("SegmentedControl1"));
    // The two 52-point segments fill the 104-point width set below, before SizeToFit adjusts it.
    control->AddSegment(QStringLiteral("+"), 52);
    control->AddSegment(QStringLiteral("-"), 52);
    control->resize(104, 24);
    control->SizeToFit();
    // Under the list's left end, it ends where the page ends: at its full 24 points it would reach
    // 2 points past the page and show without its lower edge. It keeps its height and its distance
    // to the bottom as the page grows.
    const QPoint at(20, 228);
    // For example, a height of 24 after SizeToFit becomes min(24, 250 − 228) = 22.
    control->resize(control->width(), std::min(control->height(), DesignHeight - at.y()));
    m_locks->place(control, QRect(at, control->size()), Locks::Left | Locks::Bottom);
    control->hide();
    // Left of the middle the hint offers adding a file, right of it deleting one; leaving clears
    // the hint.
    control->onMouseMove = [this, control](int x, int y) {
        guarded("ContainerDelete.SegmentedControl1_MouseMove",
                [&] { SegmentedControl1_MouseMove(control, x, y); });
    };
    control->onMouseExit = [this, control] {
        guarded("ContainerDelete.SegmentedControl1_MouseExit", [&] { SegmentedControl1_MouseExit(control); });
    };
    control->onAction = [this, control](int segment) {
        guarded("ContainerDelete.SegmentedControl1_Action",
                [&] { SegmentedControl1_Action(control, segment); });
    };
}

void ContainerDelete::Open()
{
    // The base runs the page's openings first, so the user-files box already holds the stored
    // preference when it is read below.
    SettingsPage::Open();
    // The box took its value without raising its change handler; the list and the "+"/"-" control
    // follow it from the start, so they are in view together whenever the box is checked.
    showUserList(CheckBoxEnableDeleteUserFiles->isChecked());
}

void ContainerDelete::CheckBoxEnableDeleteThumbs_ValueChanged(QCheckBox *box)
{
    Module1::DeleteThumbsDB = box->isChecked();
    Module1::PrefsWrite();
}

void ContainerDelete::CheckBoxEnableDeleteThumbs_Opening(QCheckBox *box)
{
    box->setChecked(Module1::DeleteThumbsDB);
}

void ContainerDelete::CheckBoxVirusBarrier_ValueChanged(QCheckBox *box)
{
    Module1::DeleteVBT5File = box->isChecked();
    Module1::PrefsWrite();
}

void ContainerDelete::CheckBoxVirusBarrier_Opening(QCheckBox *box)
{
    box->setChecked(Module1::DeleteVBT5File);
}

// The preference is set first, then the list and control are shown or hidden, then the content
// height moves, then all preferences are written. Checking the box at a content height of 116
// gives 116 + 174 = 290; unchecking it takes 174 off again. This relies on the handler running
// once for each real change of the box.
void ContainerDelete::CheckBoxEnableDeleteUserFiles_ValueChanged(QCheckBox *box)
{
    Module1::DeleteUserSelectedFiles = box->isChecked();
    WindowSettings *window = WindowSettings::instance();
    showUserList(box->isChecked());
    window->setContentHeight(window->contentHeight() + (box->isChecked() ? UserListHeight : -UserListHeight));
    Module1::PrefsWrite();
}

void ContainerDelete::CheckBoxEnableDeleteUserFiles_Opening(QCheckBox *box)
{
    box->setChecked(Module1::DeleteUserSelectedFiles);
}

// Both controls take the same flag, so after this call they are either both visible or both
// hidden.
void ContainerDelete::showUserList(bool shown)
{
    SegmentedControl1->setVisible(shown);
    ListboxDeleteUserFiles->setVisible(shown);
}

void ContainerDelete::CanvasStop_Opening(Canvas *)
{
    ReplaceCanvasStop();
}

void ContainerDelete::Event_Resized()
{
    ReplaceCanvasStop();
}

void ContainerDelete::resizeEvent(QResizeEvent *event)
{
    SettingsPage::resizeEvent(event);
    if (!ListboxDeleteUserFiles || !CanvasStop)
        return; // still being built
    // The locks have already laid the list out for the new size.
    guarded("ContainerDelete.Event_Resized", [this] { Event_Resized(); });
}

// Uses the list's current geometry, so it must run after the locks have laid the list out. For
// example, a list 343 wide at x 20 gives 20 + (343 − 96) / 2.0 = 143.5, cut to 143. At the design
// size the top is 78 + (140 − 96) / 2 = 100.
void ContainerDelete::ReplaceCanvasStop()
{
    const QRect list = ListboxDeleteUserFiles->geometry();
    const int left = int(std::trunc(list.x() + (list.width() - CanvasStop->width()) / 2.0));
    const int top = int(std::trunc(list.y() + (list.height() - CanvasStop->height()) / 2.0));
    CanvasStop->move(left, CanvasStop->y());
    CanvasStop->move(CanvasStop->x(), top);
}
