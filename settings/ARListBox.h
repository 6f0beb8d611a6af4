#pragma once

#include "platform/FolderItem.h"

#include <QColor>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableWidget>

#include <functional>

class QMimeData;

// The first item of a drag, as the list sees it: a file-system item, a text, or both. A drag that
// carries local files has no text of its own here: the text such a drag offers is only the files'
// addresses again.
struct DragItem {
    bool TextAvailable = false;
    QString Text;
    bool FolderItemAvailable = false;
    FolderItem Item;

    static DragItem of(const QMimeData *data, bool acceptFiles, bool acceptText);
};

// A one-column list box that paints its rows itself: even and odd rows in Module1's two alternating
// row colours, read at every paint, and a selected row in SelectedLineColor with bold text. Beside
// that it offers the list operations its owner uses, and reports its events through the on...
// handlers. Main thread only.
class ARListBox : public QTableWidget {
    Q_OBJECT
public:
    enum class CellType { Default, TextField };

    explicit ARListBox(QWidget *parent = nullptr);

    // The fill of a selected row.
    QColor SelectedLineColor = QColor(0xFF, 0x80, 0x00);
    // Bold text for the cell being drawn; set while a row's background is painted.
    bool Bold = false;

    // Rows and cells.
    void AddRow(const QString &text);
    int RowCount() const { return rowCount(); }
    int LastRowIndex() const { return rowCount() - 1; }
    int LastAddedRowIndex() const { return m_lastAdded; }
    void RemoveRowAt(int row);
    QString CellTextAt(int row, int column) const;
    void setCellTextAt(int row, int column, const QString &text);
    CellType CellTypeAt(int row, int column) const;
    void setCellTypeAt(int row, int column, CellType type);
    // Opens the cell's editor; a cell of the default type is made editable for it.
    void EditCellAt(int row, int column);
    // The row whose cell editor is open, or -1.
    int EditingRow() const;

    // Selection (one row at a time).
    int SelectedRowIndex() const;
    bool RowSelectedAt(int row) const;
    void setRowSelectedAt(int row, bool selected);

    // Drops: file-system items (the types given, separated by ";") and text.
    void AcceptFileDrop(const QString &fileTypes);
    void AcceptTextDrop();

    // Takes the keyboard focus, unless the list (or its cell editor) has it already.
    void SetFocus();
    // Repaints the rows, now or at the next pass of the event loop.
    void Refresh(bool immediately = false);

    // Fills one cell's background (g covers the cell from 0, 0); true when the background, selection
    // included, is complete.
    bool PaintCellBackground(QPainter &g, const QSize &cell, int row, int column);

    // Events. Those that answer a Boolean refuse or consume the event with true.
    std::function<void(const DragItem &item, Qt::DropAction action)> onDropObject;
    std::function<bool(const DragItem &item, Qt::DropAction action)> onDragEnter;
    std::function<bool(int x, int y, const DragItem &item, Qt::DropAction action)> onDragOver;
    std::function<void()> onDragExit;
    std::function<void()> onFocusLost;
    std::function<void()> onMouseExit;
    std::function<bool(const QString &key)> onKeyDown;
    std::function<void(int row, int column)> onCellFocusLost;
    std::function<void(int row, int column)> onCellTextChanged;
    // Before an edited cell takes its new text; true refuses it and the cell keeps its old text. A
    // refused text stays in its editor when the edit ends by a key (Return, Tab), to be corrected;
    // the editor losing the focus, or Escape, drops it.
    std::function<bool(int row, int column, const QString &text)> onCellTextCommit;
    // Escape ended a cell's edit and dropped what was typed; before onCellFocusLost.
    std::function<void(int row, int column)> onCellEditCancelled;
    std::function<void()> onDoublePressed;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

protected slots:
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class ARListBoxDelegate;
    DragItem dragItem(const QMimeData *data) const;
    bool acceptDrag(QDropEvent *event, bool entering);

    int m_lastAdded = -1;
    bool m_acceptFiles = false;
    bool m_acceptText = false;
    QHash<QWidget *, QPersistentModelIndex> m_editors;
    // The editor whose text was refused at its last commit.
    QPointer<QWidget> m_refused;
};
