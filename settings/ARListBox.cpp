#include "settings/ARListBox.h"

#include "core/Module1.h"
#include "widgets/KeyboardControl.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QMimeData>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QUrl>

DragItem DragItem::of(const QMimeData *data, bool acceptFiles, bool acceptText)
{
    DragItem item;
    if (!data)
        return item;
    bool carriesFiles = false;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        carriesFiles = true;
        if (acceptFiles && !item.FolderItemAvailable) {
            item.FolderItemAvailable = true;
            item.Item = FolderItem(url.toLocalFile());
        }
    }
    if (acceptText && !carriesFiles && data->hasText()) {
        item.TextAvailable = true;
        item.Text = data->text();
    }
    return item;
}

// Paints each cell through the list's own background painting and reports edits to the list.
class ARListBoxDelegate : public QStyledItemDelegate {
public:
    explicit ARListBoxDelegate(ARListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        painter->save();
        painter->translate(opt.rect.topLeft());
        const bool complete =
            m_list->PaintCellBackground(*painter, opt.rect.size(), index.row(), index.column());
        painter->restore();
        // A complete background includes the selection: the style draws none over it. Focus and hover
        // marks would hide the row colours, so the list draws neither.
        if (complete)
            opt.state &= ~QStyle::State_Selected;
        opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        opt.backgroundBrush = Qt::NoBrush;
        opt.features &= ~QStyleOptionViewItem::Alternate;
        opt.font.setBold(m_list->Bold);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // The style draws cell editors without a frame; on a row of the list's own colours that
        // leaves only a caret, so the open editor shows its frame.
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setFrame(true);
        if (editor) {
            m_list->m_editors.insert(editor, QPersistentModelIndex(index));
            connect(editor, &QObject::destroyed, m_list,
                    [list = m_list, editor] { list->m_editors.remove(editor); });
        }
        return editor;
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString before = index.data(Qt::EditRole).toString();
        const QString typed = editor->metaObject()->userProperty().read(editor).toString();
        if (typed != before && m_list->onCellTextCommit &&
            m_list->onCellTextCommit(index.row(), index.column(), typed)) {
            m_list->m_refused = editor;
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
        const QString after = index.data(Qt::EditRole).toString();
        if (after != before && m_list->onCellTextChanged)
            m_list->onCellTextChanged(index.row(), index.column());
    }

private:
    ARListBox *m_list;
};

ARListBox::ARListBox(QWidget *parent) : QTableWidget(0, 1, parent)
{
    setItemDelegate(new ARListBoxDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Cells open for editing by code (a double click, a new row), or by a click or the edit key on a
    // selected cell that is already editable.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setShowGrid(false);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
    // Tab leaves the list for the next control, as in any other list of a form.
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(22);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    // The rows keep their own colours; the border shows the keyboard focus.
    showFocusFrame(this);
}

void ARListBox::AddRow(const QString &text)
{
    const int row = rowCount();
    insertRow(row);
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    setItem(row, 0, item);
    m_lastAdded = row;
}

void ARListBox::RemoveRowAt(int row)
{
    if (row < 0 || row >= rowCount())
        throw std::out_of_range("ARListBox row index");
    // An edit open on the row goes with it: ended here, before the row, it can neither be committed
    // into the row going nor report a lost focus that removes the row a second time.
    for (auto it = m_editors.begin(); it != m_editors.end();) {
        if (it.value().row() != row) {
            ++it;
            continue;
        }
        QWidget *editor = it.key();
        it = m_editors.erase(it);
        if (editor == m_refused)
            m_refused = nullptr;
        QTableWidget::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    removeRow(row);
}

static QTableWidgetItem *cell(const ARListBox *list, int row, int column)
{
    QTableWidgetItem *item = list->item(row, column);
    if (!item)
        throw std::out_of_range("ARListBox cell index");
    return item;
}

QString ARListBox::CellTextAt(int row, int column) const
{
    return cell(this, row, column)->text();
}

void ARListBox::setCellTextAt(int row, int column, const QString &text)
{
    cell(this, row, column)->setText(text);
}

ARListBox::CellType ARListBox::CellTypeAt(int row, int column) const
{
    return cell(this, row, column)->flags().testFlag(Qt::ItemIsEditable) ? CellType::TextField
                                                                         : CellType::Default;
}

void ARListBox::setCellTypeAt(int row, int column, CellType type)
{
    QTableWidgetItem *item = cell(this, row, column);
    Qt::ItemFlags flags = item->flags();
    flags.setFlag(Qt::ItemIsEditable, type == CellType::TextField);
    item->setFlags(flags);
}

void ARListBox::EditCellAt(int row, int column)
{
    const QPersistentModelIndex target(model()->index(row, column));
    cell(this, row, column);
    // One cell is edited at a time: an open edit ends first, as if its cell lost the focus (which
    // may remove that cell's row, so the target is held by a persistent index).
    const QList<QWidget *> open = m_editors.keys();
    for (QWidget *editor : open) {
        if (m_editors.value(editor) == target)
            return;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    if (!target.isValid())
        return;
    QTableWidgetItem *item = itemFromIndex(target);
    if (!item->flags().testFlag(Qt::ItemIsEditable))
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    scrollToItem(item);
    editItem(item);
}

int ARListBox::EditingRow() const
{
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        if (it.value().isValid())
            return it.value().row();
    return -1;
}

int ARListBox::SelectedRowIndex() const
{
    int first = -1;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

bool ARListBox::RowSelectedAt(int row) const
{
    return selectionModel()->isRowSelected(row, QModelIndex());
}

void ARListBox::setRowSelectedAt(int row, bool selected)
{
    const QModelIndex index = model()->index(row, 0);
    if (!index.isValid())
        throw std::out_of_range("ARListBox row index");
    if (selected)
        selectionModel()->setCurrentIndex(index,
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void ARListBox::AcceptFileDrop(const QString &fileTypes)
{
    // Any file-system item may be dropped; which ones the owner takes is its drop handler's choice.
    if (fileTypes.isEmpty())
        return;
    m_acceptFiles = true;
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void ARListBox::AcceptTextDrop()
{
    m_acceptText = true;
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
}

void ARListBox::SetFocus()
{
    const QWidget *focused = QApplication::focusWidget();
    if (focused && (focused == this || isAncestorOf(focused)))
        return;
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

void ARListBox::Refresh(bool immediately)
{
    if (immediately)
        viewport()->repaint();
    else
        viewport()->update();
}

bool ARListBox::PaintCellBackground(QPainter &g, const QSize &cell, int row, int column)
{
    Q_UNUSED(column); // every cell of a row looks alike
    const QRect area(QPoint(0, 0), cell);
    if (row != SelectedRowIndex())
        g.fillRect(area, row % 2 == 0 ? Module1::RowColorEven : Module1::RowColorOdd);
    if (RowSelectedAt(row)) {
        g.fillRect(area, SelectedLineColor);
        Bold = true;
        return true;
    }
    Bold = false;
    return false;
}

void ARListBox::keyPressEvent(QKeyEvent *event)
{
    QString text = event->text();
    // Some platforms give these two keys no text; the list reports them as their control characters.
    if (text.isEmpty() && event->key() == Qt::Key_Backspace)
        text = QString(QChar(8));
    else if (text.isEmpty() && event->key() == Qt::Key_Delete)
        text = QString(QChar(127));
    if (onKeyDown && onKeyDown(text))
        return;
    QTableWidget::keyPressEvent(event);
}

void ARListBox::focusOutEvent(QFocusEvent *event)
{
    QTableWidget::focusOutEvent(event);
    if (onFocusLost)
        onFocusLost();
}

void ARListBox::leaveEvent(QEvent *event)
{
    QTableWidget::leaveEvent(event);
    if (onMouseExit)
        onMouseExit();
}

void ARListBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTableWidget::mouseDoubleClickEvent(event);
    if (onDoublePressed)
        onDoublePressed();
}

DragItem ARListBox::dragItem(const QMimeData *data) const
{
    return DragItem::of(data, m_acceptFiles, m_acceptText);
}

bool ARListBox::acceptDrag(QDropEvent *event, bool entering)
{
    const DragItem item = dragItem(event->mimeData());
    if (!item.TextAvailable && !item.FolderItemAvailable) {
        event->ignore();
        return false;
    }
    bool refused = false;
    if (entering && onDragEnter)
        refused = onDragEnter(item, event->proposedAction());
    if (!refused && onDragOver) {
        const QPoint p = viewport()->mapTo(this, event->position().toPoint());
        refused = onDragOver(p.x(), p.y(), item, event->proposedAction());
    }
    if (refused) {
        event->ignore();
        return false;
    }
    // Always a copy: a file manager must never take a drop on the list for a move.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

void ARListBox::dragEnterEvent(QDragEnterEvent *event)
{
    acceptDrag(event, true);
}

void ARListBox::dragMoveEvent(QDragMoveEvent *event)
{
    acceptDrag(event, false);
}

void ARListBox::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    if (onDragExit)
        onDragExit();
}

void ARListBox::dropEvent(QDropEvent *event)
{
    const DragItem item = dragItem(event->mimeData());
    if (!item.TextAvailable && !item.FolderItemAvailable) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (onDropObject)
        onDropObject(item, Qt::CopyAction);
}

void ARListBox::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    const bool refused = editor && editor == m_refused;
    m_refused = nullptr;
    if (refused && hint != QAbstractItemDelegate::NoHint && hint != QAbstractItemDelegate::RevertModelCache) {
        editor->setFocus();
        return;
    }
    // Tab ends the edit and leaves the list, as it does when no cell is open; the edited row stays
    // the selection (the view would move on to edit the next row).
    const bool leave =
        hint == QAbstractItemDelegate::EditNextItem || hint == QAbstractItemDelegate::EditPreviousItem;
    const QPersistentModelIndex index = m_editors.take(editor);
    QTableWidget::closeEditor(editor, leave ? QAbstractItemDelegate::SubmitModelCache : hint);
    if (index.isValid() && hint == QAbstractItemDelegate::RevertModelCache && onCellEditCancelled)
        onCellEditCancelled(index.row(), index.column());
    if (index.isValid() && onCellFocusLost)
        onCellFocusLost(index.row(), index.column());
    if (leave && hasFocus())
        focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}
