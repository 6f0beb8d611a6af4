#pragma once

#include "settings/SettingsPage.h"

#include <QString>

class ARListBox;
class Canvas;
class QCheckBox;
class SegmentedControl;
struct DragItem;

// Page 2: the optional deletions of a cleaning (.vbt5, Thumbs.db) and the user's own list of file
// names to delete. The list is edited in place; every change of its rows is stored at once
// (MakeDeleteFileItems, then Module1::PrefsWrite).
class ContainerDelete : public SettingsPage {
    Q_OBJECT
public:
    explicit ContainerDelete(QWidget *parent = nullptr);

    void Open() override;

    // Controls, in creation order (a later one lies above the earlier ones).
    QCheckBox *CheckBoxEnableDeleteThumbs = nullptr;
    QCheckBox *CheckBoxVirusBarrier = nullptr;
    ARListBox *ListboxDeleteUserFiles = nullptr;
    QCheckBox *CheckBoxEnableDeleteUserFiles = nullptr;
    Canvas *CanvasStop = nullptr;
    SegmentedControl *SegmentedControl1 = nullptr;

    // The check boxes.
    void CheckBoxEnableDeleteThumbs_ValueChanged(QCheckBox *box);
    void CheckBoxEnableDeleteThumbs_Opening(QCheckBox *box);
    void CheckBoxVirusBarrier_ValueChanged(QCheckBox *box);
    void CheckBoxVirusBarrier_Opening(QCheckBox *box);
    void CheckBoxEnableDeleteUserFiles_ValueChanged(QCheckBox *box);
    void CheckBoxEnableDeleteUserFiles_Opening(QCheckBox *box);

    // The user file list (ContainerDeleteList.cpp).
    void ListboxDeleteUserFiles_Opening(ARListBox *list);
    void ListboxDeleteUserFiles_DropObject(ARListBox *list, const DragItem &item, Qt::DropAction action);
    bool ListboxDeleteUserFiles_DragEnter(ARListBox *list, const DragItem &item, Qt::DropAction action);
    bool ListboxDeleteUserFiles_DragOver(ARListBox *list, int x, int y, const DragItem &item,
                                         Qt::DropAction action);
    void ListboxDeleteUserFiles_DragExit(ARListBox *list);
    void ListboxDeleteUserFiles_FocusLost(ARListBox *list);
    void ListboxDeleteUserFiles_MouseExit(ARListBox *list);
    bool ListboxDeleteUserFiles_KeyDown(ARListBox *list, const QString &key);
    void ListboxDeleteUserFiles_CellFocusLost(ARListBox *list, int row, int column);
    void ListboxDeleteUserFiles_CellTextChanged(ARListBox *list, int row, int column);
    // True refuses a typed or pasted name the list cannot hold; the cell keeps its old text.
    bool ListboxDeleteUserFiles_CellTextCommit(ARListBox *list, int row, int column, const QString &text);
    // Escape ended an edit without taking its text.
    void ListboxDeleteUserFiles_CellEditCancelled(ARListBox *list, int row, int column);
    void ListboxDeleteUserFiles_DoublePressed(ARListBox *list);

    // The stop picture and the "+"/"-" control.
    void CanvasStop_Opening(Canvas *canvas);
    void SegmentedControl1_Action(SegmentedControl *control, int segmentIndex);
    void SegmentedControl1_MouseMove(SegmentedControl *control, int x, int y);
    void SegmentedControl1_MouseExit(SegmentedControl *control);

    // The page's size changed (also while the user drags the window's edge).
    void Event_Resized();

    // Centres the stop picture over the list (whole points, the sum truncated toward zero).
    void ReplaceCanvasStop();
    // Rebuilds Module1::DirFileListItems (the non-empty cells in row order) and Module1::DirFileList
    // (those joined by ","). Writes no preferences: every caller does that right after.
    void MakeDeleteFileItems();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void createList();
    void createSegmentedControl();
    // MakeDeleteFileItems followed by Module1::PrefsWrite.
    void store();
    // Removes the rows selected at the call; false when none was.
    bool removeSelectedRows();
    // Adds a row for a dropped name, or refuses the name (with a hint) and adds nothing.
    bool addEditedRow(const QString &text);
    // False, with the reason in the hint label, for a name the stored form or a cleaning cannot hold.
    static bool acceptName(const QString &name);
    // The hint label of the settings window.
    static void setHint(const QString &text);
    // Shows or hides the list and the "+"/"-" control together, as the user-files box says.
    void showUserList(bool shown);

    // The hint that refused the name typed in the open cell editor; cleared when the edit ends.
    QString m_editRefusal;
};
