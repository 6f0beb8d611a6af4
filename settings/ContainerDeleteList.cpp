// The user file list of the delete page: adding, typing, dropping and removing entries, each change
// stored at once in its fixed form (the non-empty names joined by ","). A name that form cannot keep
// whole, or that can never be a file's own name, is refused where it would enter the list.

#include "settings/ContainerDelete.h"

#include "core/FileTypesPX.h"
#include "core/Language.h"
#include "core/Module1.h"
#include "settings/ARListBox.h"
#include "settings/WindowSettings.h"
#include "widgets/Canvas.h"
#include "widgets/SegmentedControl.h"

#include <QLabel>

namespace {
bool isFolderDrag(const DragItem &item)
{
    return item.FolderItemAvailable && item.Item.isDirectory();
}

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Why the list cannot hold a name, or "" when it can. "," separates the stored names, so it would cut
// this name into others at the next start; a line break or "/" can never be part of a file's name on
// the volume. A line break looks like a space in a one-line field, so the hint shows where it is.
QString refusal(const QString &name)
{
    for (const QChar c : name) {
        if (c == u',')
            return Language::langFileNameComma();
        if (c == u'/')
            return Language::langFileNameSlash();
        if (isLineBreak(c)) {
            QString shown = name;
            shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            for (QChar &s : shown)
                if (isLineBreak(s))
                    s = QChar(0x23CE); // the return symbol
            return Language::withName(Language::langFileNameLineBreak(), shown);
        }
    }
    return {};
}
} // namespace

void ContainerDelete::ListboxDeleteUserFiles_Opening(ARListBox *list)
{
    list->AcceptFileDrop(FileTypesPX::All());
    list->AcceptTextDrop();
    for (const QString &entry : std::as_const(Module1::DirFileListItems))
        list->AddRow(entry);
}

void ContainerDelete::ListboxDeleteUserFiles_DropObject(ARListBox *list, const DragItem &item, Qt::DropAction)
{
    bool added = false;
    if (item.TextAvailable)
        added = addEditedRow(item.Text);
    if (item.FolderItemAvailable) {
        if (item.Item.isDirectory()) {
            // A folder or a volume is refused; a row the text added is stored with the next change.
            CanvasStop->show();
            return;
        }
        list->SetFocus();
        added = addEditedRow(item.Item.name()) || added;
    }
    if (added)
        store();
}

bool ContainerDelete::acceptName(const QString &name)
{
    const QString why = refusal(name);
    if (why.isEmpty())
        return true;
    setHint(why);
    return false;
}

bool ContainerDelete::addEditedRow(const QString &text)
{
    if (!acceptName(text))
        return false;
    ARListBox *list = ListboxDeleteUserFiles;
    list->AddRow(QString());
    const int row = list->LastAddedRowIndex();
    list->setCellTextAt(row, 0, text);
    list->setCellTypeAt(row, 0, ARListBox::CellType::TextField);
    list->setRowSelectedAt(row, true);
    list->EditCellAt(row, 0);
    return true;
}

bool ContainerDelete::ListboxDeleteUserFiles_DragEnter(ARListBox *, const DragItem &item, Qt::DropAction)
{
    if (isFolderDrag(item)) {
        setHint(QStringLiteral("DIR=") + item.Item.name());
        CanvasStop->show();
    }
    return false;
}

bool ContainerDelete::ListboxDeleteUserFiles_DragOver(ARListBox *, int, int, const DragItem &item,
                                                      Qt::DropAction)
{
    if (isFolderDrag(item))
        CanvasStop->show();
    return false;
}

void ContainerDelete::ListboxDeleteUserFiles_DragExit(ARListBox *)
{
    CanvasStop->hide();
}

void ContainerDelete::ListboxDeleteUserFiles_FocusLost(ARListBox *)
{
    CanvasStop->hide();
}

void ContainerDelete::ListboxDeleteUserFiles_MouseExit(ARListBox *)
{
    CanvasStop->hide();
}

bool ContainerDelete::ListboxDeleteUserFiles_KeyDown(ARListBox *, const QString &key)
{
    const int code = key.isEmpty() ? -1 : key.at(0).unicode();
    if ((code == 8 || code == 127) && removeSelectedRows())
        store();
    return false;
}

void ContainerDelete::ListboxDeleteUserFiles_CellFocusLost(ARListBox *list, int row, int column)
{
    m_editRefusal.clear();
    if (row < 0 || row > list->LastRowIndex())
        return; // the row went while its cell was being edited
    if (list->CellTextAt(row, column).isEmpty()) {
        list->RemoveRowAt(row);
        store();
    }
}

void ContainerDelete::ListboxDeleteUserFiles_CellTextChanged(ARListBox *, int, int)
{
    store();
}

bool ContainerDelete::ListboxDeleteUserFiles_CellTextCommit(ARListBox *, int, int, const QString &text)
{
    if (acceptName(text))
        return false;
    m_editRefusal = WindowSettings::instance()->InfoLine->text();
    return true;
}

void ContainerDelete::ListboxDeleteUserFiles_CellEditCancelled(ARListBox *, int, int)
{
    // The user took back the refused name: its hint goes with it. (A refused name lost to a click
    // elsewhere keeps its hint, which tells why the name is not in the list.)
    if (!m_editRefusal.isEmpty() && WindowSettings::instance()->InfoLine->text() == m_editRefusal)
        setHint(QString());
    m_editRefusal.clear();
}

void ContainerDelete::ListboxDeleteUserFiles_DoublePressed(ARListBox *list)
{
    const int row = list->SelectedRowIndex();
    if (row >= 0 && list->RowCount() > 0) {
        list->setCellTypeAt(row, 0, ARListBox::CellType::TextField);
        list->EditCellAt(row, 0);
    }
}

void ContainerDelete::SegmentedControl1_Action(SegmentedControl *, int segmentIndex)
{
    ARListBox *list = ListboxDeleteUserFiles;
    switch (segmentIndex) {
    case 0:
        list->AddRow(QString());
        list->EditCellAt(list->LastRowIndex(), 0);
        // The new row is the one the user means now: a "-" next takes it, not the row chosen before.
        if (list->EditingRow() >= 0)
            list->setRowSelectedAt(list->EditingRow(), true);
        store();
        break;
    case 1:
        if (removeSelectedRows())
            store();
        break;
    default:
        break;
    }
}

void ContainerDelete::SegmentedControl1_MouseMove(SegmentedControl *control, int x, int)
{
    setHint(x < control->width() / 2.0 ? Language::langAddFile() : Language::langDeleteFile());
}

void ContainerDelete::SegmentedControl1_MouseExit(SegmentedControl *)
{
    setHint(QString());
}

bool ContainerDelete::removeSelectedRows()
{
    ARListBox *list = ListboxDeleteUserFiles;
    // The selection is taken first: removing a selected row selects a neighbour, which was not chosen.
    QList<int> selected;
    for (int row = 0; row <= list->LastRowIndex(); ++row)
        if (list->RowSelectedAt(row))
            selected.append(row);
    // The last first, so the indexes still to remove stay valid.
    for (auto row = selected.crbegin(); row != selected.crend(); ++row)
        list->RemoveRowAt(*row);
    return !selected.isEmpty();
}

void ContainerDelete::MakeDeleteFileItems()
{
    ARListBox *list = ListboxDeleteUserFiles;
    Module1::DirFileListItems.clear();
    for (int row = 0; row <= list->LastRowIndex(); ++row) {
        const QString text = list->CellTextAt(row, 0);
        if (!text.isEmpty())
            Module1::DirFileListItems.append(text);
    }
    Module1::DirFileList = Module1::DirFileListItems.join(u',');
}

void ContainerDelete::store()
{
    MakeDeleteFileItems();
    Module1::PrefsWrite();
}

void ContainerDelete::setHint(const QString &text)
{
    WindowSettings::instance()->InfoLine->setText(text);
}
