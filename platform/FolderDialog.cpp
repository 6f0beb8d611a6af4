/*
 * A folder chooser laid out like the toolkit's file dialog, with a places list, a look-in combo,
 * list and detail views over one model with one shared selection, and a name field with
 * completion. All navigation goes through goTo, which resets rows, history buttons, look-in and
 * place and then calls list. list asks FolderListing asynchronously and drops answers for a folder
 * no longer shown, and showFolders merges each answer into the model in sorted order. Accepting
 * resolves the typed or selected folder: known folders and mount points are taken at once, and
 * others are checked by askIsFolder first. take stores m_selected and closes with Accepted.
 */
#include "platform/FolderDialog.h"

#include "platform/Localization.h"

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace {

// The toolkit's own texts of its file dialog, in its translation.
QString dialogText(const char *text)
{
    // With the toolkit's context, the text comes from its translation catalog when one is loaded,
    // otherwise as the English source text.
    return QCoreApplication::translate("QFileDialog", text);
}

QString modelText(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("QFileSystemModel", text, disambiguation);
}

// Holds the raw folder name; the display text may have "?" substitutions, so matching, entering
// and the field all read this role.
constexpr int NameRole = Qt::UserRole + 1;
// Also sizes the splitter and caps the places width at a third, 206 pixels.
constexpr int DialogWidth = 620;

// How often the shown folder is read again where no watch tells of its changes.
constexpr int RereadPeriod = 2000;
// A change told is read this long after, with the changes that came meanwhile.
constexpr int SettleTime = 150;

// A row shows its name on one line: a line break or other control character in it stands as "?".
QString shownName(QString name)
{
    // Works on the copy in place: "a\nb" is shown as "a?b" while NameRole keeps the original.
    for (QChar &c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u'?';
    return name;
}

// Return or keypad Enter with no modifier except the keypad flag; Shift+Return is not a return
// here.
bool isReturn(const QKeyEvent *key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The places: as in the toolkit's dialog, the keyboard coming to them goes to no place by itself; the
// arrow keys do.
class PlacesList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent *event) override
    {
        // Skips the item view's own focus handling so that focus alone sets no current place; the
        // viewport repaint redraws the focus look.
        QAbstractScrollArea::focusInEvent(event);
        viewport()->update();
    }
};

} // namespace

// The model starts with no rows and four columns: name, size, type and date modified.
FolderDialog::FolderDialog(const QString &prompt, const QString &title, const QString &startDir,
                           QWidget *parent)
    : QDialog(parent), m_model(0, 4)
{
    setWindowTitle(title);
    setSizeGripEnabled(true);
    const QFileIconProvider icons;

    lookInLabel = new QLabel(dialogText("Look in:"), this);
    lookInLabel->setObjectName(QStringLiteral("lookInLabel"));
    lookInCombo = new QComboBox(this);
    lookInCombo->setObjectName(QStringLiteral("lookInCombo"));
    lookInCombo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lookInCombo->setMinimumWidth(200);
    lookInLabel->setBuddy(lookInCombo);
    const auto toolButton = [this](const char *name, QStyle::StandardPixmap icon, const char *tip) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon, nullptr, this));
        b->setToolTip(dialogText(tip));
        b->setAutoRaise(true);
        return b;
    };
    backButton = toolButton("backButton", QStyle::SP_ArrowBack, "Back");
    forwardButton = toolButton("forwardButton", QStyle::SP_ArrowForward, "Forward");
    toParentButton = toolButton("toParentButton", QStyle::SP_FileDialogToParent, "Parent Directory");
    listModeButton = toolButton("listModeButton", QStyle::SP_FileDialogListView, "List View");
    detailModeButton = toolButton("detailModeButton", QStyle::SP_FileDialogDetailedView, "Detail View");
    listModeButton->setCheckable(true);
    detailModeButton->setCheckable(true);
    detailModeButton->setChecked(true);

    sidebar = new PlacesList(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setToolTip(dialogText("List of places and bookmarks"));
    auto *computer =
        new QListWidgetItem(icons.icon(QAbstractFileIconProvider::Computer), modelText("Computer"));
    // UserRole holds the path passed to goTo; showPlace compares it with m_dir to mark the current
    // place.
    computer->setData(Qt::UserRole, QDir::rootPath());
    auto *home = new QListWidgetItem(icons.icon(QAbstractFileIconProvider::Folder), QDir::home().dirName());
    home->setData(Qt::UserRole, QDir::homePath());
    sidebar->addItem(computer);
    sidebar->addItem(home);

    // The disambiguation selects the same translation entry the toolkit's file system model uses
    // for its Type header.
    m_model.setHorizontalHeaderLabels({modelText("Name"), modelText("Size"),
                                       modelText("Type", "All other platforms"), modelText("Date Modified")});
    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setModel(&m_model);
    listView->setWrapping(true);
    listView->setFlow(QListView::TopToBottom);
    listView->setResizeMode(QListView::Adjust);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    treeView = new QTreeView(this);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setModel(&m_model);
    // Sharing one selection model keeps both views selecting the same rows, so the single
    // selectionChanged connection below covers both.
    treeView->setSelectionModel(listView->selectionModel());
    treeView->setRootIsDecorated(false);
    treeView->setItemsExpandable(false);
    treeView->setUniformRowHeights(true);
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The name takes the width the other columns leave; they are as wide as their texts.
    treeView->header()->setStretchLastSection(false);
    // This is only a starting width; fitColumns gives the name column whatever the other columns
    // leave.
    treeView->header()->resizeSection(0, 250);
    // Watched only for Resize, so the name column follows the viewport width.
    treeView->viewport()->installEventFilter(this);
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->addWidget(listView);
    stackedWidget->addWidget(treeView);
    stackedWidget->setCurrentWidget(treeView);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(sidebar);
    splitter->addWidget(stackedWidget);
    splitter->setStretchFactor(1, 1);
    // The places are as wide as their names, so the home folder's name is not cut behind a scroll
    // bar; a name longer than a third of the dialog still scrolls.
    const int placesWidth =
        std::clamp(sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth(), 90, DialogWidth / 3);
    // Worked example: a hint of 70 plus a 1-pixel frame on each side gives 72, which is clamped to
    // 90; the views then get 620 − 20 − 90 = 510.
    splitter->setSizes({placesWidth, DialogWidth - 20 - placesWidth});

    // The application's own word for what is chosen here.
    fileNameLabel = new QLabel(
        Localization::lookup(QStringLiteral("FolderDialog.Folder"), QStringLiteral("Directory:"), QString()),
        this);
    fileNameLabel->setObjectName(QStringLiteral("fileNameLabel"));
    fileNameEdit = new QLineEdit(this);
    fileNameEdit->setObjectName(QStringLiteral("fileNameEdit"));
    fileNameLabel->setBuddy(fileNameEdit);
    fileTypeLabel = new QLabel(dialogText("Files of type:"), this);
    fileTypeLabel->setObjectName(QStringLiteral("fileTypeLabel"));
    fileTypeCombo = new QComboBox(this);
    fileTypeCombo->setObjectName(QStringLiteral("fileTypeCombo"));
    fileTypeCombo->addItem(dialogText("Directories"));
    fileTypeLabel->setBuddy(fileTypeCombo);
    auto *buttons = new QDialogButtonBox(Qt::Vertical, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    // The Open role makes the box emit accepted; Return in the field, views and places is consumed
    // by eventFilter before this default button sees it.
    acceptButton = buttons->addButton(QDialogButtonBox::Open);
    acceptButton->setText(prompt);
    acceptButton->setDefault(true);
    acceptButton->setObjectName(QStringLiteral("acceptButton"));
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancelButton"));

    auto *grid = new QGridLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(lookInCombo, 1);
    for (QToolButton *b : {backButton, forwardButton, toParentButton, listModeButton, detailModeButton})
        top->addWidget(b);
    grid->addWidget(lookInLabel, 0, 0);
    grid->addLayout(top, 0, 1, 1, 2);
    grid->addWidget(splitter, 1, 0, 1, 3);
    grid->addWidget(fileNameLabel, 2, 0);
    grid->addWidget(fileNameEdit, 2, 1);
    grid->addWidget(fileTypeLabel, 3, 0);
    grid->addWidget(fileTypeCombo, 3, 1);
    grid->addWidget(buttons, 2, 2, 2, 1);
    setTabOrder(fileNameEdit, fileTypeCombo);
    resize(DialogWidth, 410);

    // Completions come from m_completions, a string list filled asynchronously by complete;
    // matching is case-sensitive, like the file names.
    m_completer = new QCompleter(&m_completions, this);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    fileNameEdit->setCompleter(m_completer);
    // Filtering the popup lets eventFilter catch Return on a completion before the completer
    // closes it.
    m_completer->popup()->installEventFilter(this);
    fileNameEdit->installEventFilter(this);
    // textEdited fires only for user edits, so the setText calls in selectionChanged and the popup
    // handling start no listing.
    connect(fileNameEdit, &QLineEdit::textEdited, this, &FolderDialog::complete);

    connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Worked example: back [A, B] at C with forward [] becomes back [A] at B with forward [C];
    // remember is false so goTo leaves the history alone.
    connect(backButton, &QToolButton::clicked, this, [this] {
        if (!m_back.isEmpty()) {
            m_forward.prepend(m_dir);
            goTo(m_back.takeLast(), false);
        }
    });
    // This mirrors Back: the current folder is appended to the back list and the first forward
    // entry is taken.
    connect(forwardButton, &QToolButton::clicked, this, [this] {
        if (!m_forward.isEmpty()) {
            m_back.append(m_dir);
            goTo(m_forward.takeFirst(), false);
        }
    });
    connect(toParentButton, &QToolButton::clicked, this, [this] {
        // QFileInfo::path strips the last name, so "/home/u" goes to "/home"; at the root the
        // button does nothing.
        if (m_dir != QDir::rootPath())
            goTo(QFileInfo(m_dir).path(), true);
    });
    const auto viewMode = [this](bool detail) {
        stackedWidget->setCurrentWidget(detail ? static_cast<QWidget *>(treeView) : listView);
        detailModeButton->setChecked(detail);
        listModeButton->setChecked(!detail);
    };
    connect(listModeButton, &QToolButton::clicked, this, [viewMode] { viewMode(false); });
    connect(detailModeButton, &QToolButton::clicked, this, [viewMode] { viewMode(true); });
    // As in the toolkit's dialog, the folder shown follows the place the arrow keys or a click go to.
    connect(sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        // currentItemChanged can report a null item when the current place is cleared; showPlace
        // blocks signals so its own change starts no goTo.
        if (item)
            goTo(item->data(Qt::UserRole).toString(), true);
    });
    // Clicking the place that is already current emits no currentItemChanged, so the click itself
    // navigates; goTo ignores the folder already shown.
    connect(sidebar, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { goTo(item->data(Qt::UserRole).toString(), true); });
    sidebar->installEventFilter(this);
    // activated fires only on a user choice; the item data holds the path as stored, not the
    // native-separator display text.
    connect(lookInCombo, &QComboBox::activated, this,
            [this](int index) { goTo(lookInCombo->itemData(index).toString(), true); });
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(listView), static_cast<QAbstractItemView *>(treeView)}) {
        // Activation, by double click or the style's activation key, enters the folder; Return is
        // handled separately in eventFilter.
        connect(view, &QAbstractItemView::activated, this, &FolderDialog::enter);
        view->installEventFilter(this);
    }
    connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderDialog::selectionChanged);
    // The toolkit dialog's keys for going back, forward and up.
    const auto key = [this](const QKeySequence &sequence, QToolButton *button) {
        // The shortcut clicks the button, and clicking a disabled button does nothing, so Back at
        // the history's start or Up at the root has no effect.
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    };
    key(QKeySequence::Back, backButton);
    key(QKeySequence::Forward, forwardButton);
    key(QKeySequence(Qt::ALT | Qt::Key_Up), toParentButton);

    // This timer merges changes: the watch starts it only when it is idle, so changes at 0, 50 and
    // 120 ms lead to one list at 150 ms.
    m_changed = new QTimer(this);
    m_changed->setSingleShot(true);
    m_changed->setInterval(SettleTime);
    connect(m_changed, &QTimer::timeout, this, &FolderDialog::list);
    m_watch = new FolderListing::Watch(this, [this] {
        if (!m_changed->isActive())
            m_changed->start();
    });
    // Unlike m_changed, this timer repeats every 2000 ms until list stops it.
    m_reread = new QTimer(this);
    m_reread->setInterval(RereadPeriod);
    connect(m_reread, &QTimer::timeout, this, &FolderDialog::list);

    // With m_dir still empty, a relative startDir resolves against the root; remember is false, so
    // no back entry is made for the first folder.
    goTo(startDir.isEmpty() ? QDir::rootPath() : startDir, false);
    fileNameEdit->setFocus();
}

void FolderDialog::setDirectory(const QString &dir)
{
    goTo(dir, true);
}

void FolderDialog::goTo(const QString &dir, bool remember)
{
    // The target is resolved against the current folder, or the root before any, so relative names
    // work: m_dir "/home/u" with "../x" gives "/home/x".
    const QString clean =
        QDir::cleanPath(QDir(m_dir.isEmpty() ? QDir::rootPath() : m_dir).absoluteFilePath(dir));
    // Returning early keeps the history and the rows untouched when the folder shown is chosen
    // again.
    if (clean == m_dir)
        return;
    // m_dir is empty only during construction; any new remembered step clears the forward list.
    if (remember && !m_dir.isEmpty()) {
        m_back.append(m_dir);
        m_forward.clear();
    }
    m_dir = clean;
    // Old rows are dropped before listing, so showFolders never merges rows of two folders.
    m_folders.clear();
    m_model.removeRows(0, m_model.rowCount());
    // As in the toolkit's dialog, the folder entered is the one Select Volume takes: what the field
    // named before was a name in the folder left.
    fileNameEdit->clear();
    // Clearing m_asked makes askThen ignore an answer that arrives after the user moved elsewhere.
    m_asked.clear();
    backButton->setEnabled(!m_back.isEmpty());
    forwardButton->setEnabled(!m_forward.isEmpty());
    toParentButton->setEnabled(m_dir != QDir::rootPath());
    updateLookIn();
    showPlace();
    list();
}

void FolderDialog::updateLookIn()
{
    const QFileIconProvider icons;
    lookInCombo->clear();
    QStringList ancestors;
    // Each folder is prepended and then replaced by its parent, up to the root or a path that is
    // its own parent: "/home/u" gives "/", "/home", "/home/u".
    for (QString d = m_dir;; d = QFileInfo(d).path()) {
        ancestors.prepend(d);
        if (d == QDir::rootPath() || d == QFileInfo(d).path())
            break;
    }
    for (const QString &d : std::as_const(ancestors))
        lookInCombo->addItem(icons.icon(QAbstractFileIconProvider::Folder), QDir::toNativeSeparators(d), d);
    lookInCombo->setCurrentIndex(lookInCombo->count() - 1);
}

// The place of the folder shown is the current one among the places, where the arrow keys go on from.
void FolderDialog::showPlace()
{
    // If no place matches, place stays −1, and setCurrentRow(−1) leaves no current place; if
    // several match, the last one wins.
    int place = -1;
    for (int row = 0; row < sidebar->count(); ++row)
        if (sidebar->item(row)->data(Qt::UserRole).toString() == m_dir)
            place = row;
    if (place == sidebar->currentRow())
        return;
    const QSignalBlocker quiet(sidebar);
    sidebar->clearSelection();
    // NoUpdate moves only the current row and leaves the cleared selection empty, so a place looks
    // current without being selected.
    sidebar->setCurrentRow(place, QItemSelectionModel::NoUpdate);
}

void FolderDialog::list()
{
    // The folder is captured at call time so that an answer arriving after navigation can be
    // recognised and discarded.
    const QString dir = m_dir;
    FolderListing::listFolders(
        dir, this, QStringLiteral("list"),
        [this, dir](const FolderListing::Answer &answer) {
            // A stale answer's watch is handed back to m_watch->forget and nothing is shown.
            if (dir != m_dir) {
                m_watch->forget(answer.watch);
                return;
            }
            if (!answer.link.isEmpty()) {
                // An answer for one link replaces only that name's rows, so a link answer with no
                // folders removes its row.
                m_folders.removeIf([&](const FolderListing::Folder &f) { return f.name == answer.link; });
                m_folders += answer.folders;
            } else {
                // A link still being followed keeps its row as it was until its own answer.
                QList<FolderListing::Folder> folders = answer.folders;
                // A full answer carries over the previous rows for names still listed in
                // answer.following.
                for (const FolderListing::Folder &f : std::as_const(m_folders))
                    if (answer.following.contains(f.name))
                        folders << f;
                m_folders = folders;
                // Read again on a timer only where the system does not tell of the changes.
                if (m_watch->follow(answer.watch))
                    m_reread->stop();
                else if (!m_reread->isActive())
                    m_reread->start();
            }
            // Both kinds of answer end in one sorted merge into the model.
            showFolders();
        },
        m_watch);
}

QAbstractItemView *FolderDialog::shownView() const
{
    return stackedWidget->currentWidget() == treeView ? static_cast<QAbstractItemView *>(treeView) : listView;
}

void FolderDialog::showFolders()
{
    // Numeric mode sorts "file2" before "file10". When the collator calls two names equal, such as
    // "A" and "a", code-unit order decides, so distinct names always get a fixed order; the merge
    // below depends on that.
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto before = [&](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    };
    QList<FolderListing::Folder> folders = m_folders;
    std::sort(folders.begin(), folders.end(),
              [&](const FolderListing::Folder &a, const FolderListing::Folder &b) {
                  return before(a.name, b.name);
              });

    // What a scrolled view shows at its top stays where it is; one at its start shows the first rows.
    QAbstractItemView *view = shownView();
    // A view still at its start shows the new first rows; only a scrolled view keeps its top row
    // in place.
    const bool scrolled = view->verticalScrollBar()->value() > view->verticalScrollBar()->minimum() ||
                          view->horizontalScrollBar()->value() > view->horizontalScrollBar()->minimum();
    const QModelIndex top = scrolled ? view->indexAt(QPoint(0, 0)) : QModelIndex();
    const QString topName = top.siblingAtColumn(0).data(NameRole).toString();
    // The top row's name and position are noted before the rows change, and afterwards the scroll
    // bars move by how far that row has shifted.
    const QPoint topAt = top.isValid() ? view->visualRect(top).topLeft() : QPoint();

    // Only the rows that changed change: the selection, the current row and the rows around stay.
    const QLocale locale = QLocale::system();
    // The icon, type text and locale are fetched once for all rows in the loop.
    const QFileIconProvider icons;
    const QIcon folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    const QString folderType =
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    const auto nameAt = [this](int row) { return m_model.item(row, 0)->data(NameRole).toString(); };
    int row = 0;
    // This is a merge of two sorted lists. For example, rows [a, c, d] and folders [b, c]: a sorts
    // before b and is removed, b is inserted, c is kept with only its date refreshed, and d is
    // removed after the loop.
    for (const FolderListing::Folder &f : std::as_const(folders)) {
        const QString date =
            f.modified.isValid() ? locale.toString(f.modified, QLocale::ShortFormat) : QString();
        // These rows sort before the next listed name, so they no longer exist in the folder.
        while (row < m_model.rowCount() && before(nameAt(row), f.name))
            m_model.removeRow(row);
        if (row < m_model.rowCount() && nameAt(row) == f.name) {
            if (m_model.item(row, 3)->text() != date)
                m_model.item(row, 3)->setText(date);
        } else {
            // Only the display text is sanitised; NameRole keeps the exact name for matching and
            // paths.
            auto *name = new QStandardItem(folderIcon, shownName(f.name));
            name->setData(f.name, NameRole);
            const QList<QStandardItem *> items{name, new QStandardItem, new QStandardItem(folderType),
                                               new QStandardItem(date)};
            for (QStandardItem *item : items)
                item->setEditable(false);
            // Size stays empty for folders; all four cells are read-only.
            m_model.insertRow(row, items);
        }
        ++row;
    }
    // The count is zero when every row was matched.
    m_model.removeRows(row, m_model.rowCount() - row);

    if (!topName.isEmpty()) {
        const QModelIndexList found =
            m_model.match(m_model.index(0, 0), NameRole, topName, 1, Qt::MatchExactly);
        if (!found.isEmpty()) {
            // The layout is updated at once so visualRect reflects the rows just inserted or
            // removed before the offset is measured.
            view->doItemsLayout();
            const QPoint moved = view->visualRect(found.constFirst()).topLeft() - topAt;
            view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + moved.x());
            view->verticalScrollBar()->setValue(view->verticalScrollBar()->value() + moved.y());
        }
    }
    fitColumns();
}

// The size, type and date columns are as wide as their texts (never narrower than the user made
// them); the name takes what is left of the view.
void FolderDialog::fitColumns()
{
    QHeaderView *header = treeView->header();
    // This leaves room for the focus frame margin on both sides of a cell's text.
    const int margin = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, treeView) + 1);
    // Every month's name, a two-digit day and a late hour: the widest date of the locale's form.
    int dateWidth = 0;
    // Widths are measured with the tree view's font in the system locale's short date form.
    const QLocale locale = QLocale::system();
    for (int month = 1; month <= 12; ++month)
        dateWidth = std::max(
            dateWidth, treeView->fontMetrics().horizontalAdvance(locale.toString(
                           QDateTime(QDate(2000, month, 28), QTime(23, 58, 58)), QLocale::ShortFormat)));
    const int folderWidth = treeView->fontMetrics().horizontalAdvance(
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms"));
    // The name and size columns want nothing extra: the name is sized last, and the size cells are
    // empty, so only header and content hints count.
    const int wanted[] = {0, 0, folderWidth + margin, dateWidth + margin};
    int others = 0;
    for (int column = 1; column <= 3; ++column) {
        const int width = std::max({wanted[column], header->sectionSizeHint(column),
                                    static_cast<QAbstractItemView *>(treeView)->sizeHintForColumn(column)});
        // Columns only grow here, so a column the user widened keeps its width.
        if (header->sectionSize(column) < width)
            header->resizeSection(column, width);
        others += header->sectionSize(column);
    }
    // Worked example: a 600-pixel viewport with 300 pixels of other columns gives the name 300,
    // but never less than its header hint.
    header->resizeSection(0, std::max(treeView->viewport()->width() - others, header->sectionSizeHint(0)));
}

void FolderDialog::enter(const QModelIndex &index)
{
    // NameRole is read from column 0, so activating any cell of a row enters that folder; an
    // invalid index gives an empty name and nothing happens.
    const QString name = index.siblingAtColumn(0).data(NameRole).toString();
    if (!name.isEmpty())
        goTo(QDir(m_dir).filePath(name), true);
}

void FolderDialog::returnOn(const QModelIndex &index)
{
    const QString name = index.siblingAtColumn(0).data(NameRole).toString();
    if (name.isEmpty())
        return;
    const QString folder = QDir(m_dir).filePath(name);
    // A mount point is chosen and the dialog closes, instead of the folder being entered.
    if (FolderListing::isMountPoint(folder))
        take(folder);
    else
        goTo(folder, true);
}

void FolderDialog::selectionChanged()
{
    // As the toolkit's dialog does: the chosen folder's name stands in the field, unless one types there.
    if (fileNameEdit->hasFocus())
        return;
    // selectedRows reports column 0 of the shared selection; only the first selected row's raw
    // name goes into the field.
    const QModelIndexList rows = listView->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        fileNameEdit->setText(rows.constFirst().data(NameRole).toString());
}

bool FolderDialog::eventFilter(QObject *watched, QEvent *event)
{
    // This is not consumed: the resize still reaches the viewport after the columns are refitted.
    if (event->type() == QEvent::Resize && watched == treeView->viewport())
        fitColumns();
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_completer->popup() && isReturn(key)) {
        // Return on a completion takes it into the field and goes on with it, as one typed there.
        const QModelIndex chosen = m_completer->popup()->currentIndex();
        // The completion role's data is the full prefix plus name, so the field holds the whole
        // path typed so far.
        if (chosen.isValid())
            fileNameEdit->setText(chosen.data(m_completer->completionRole()).toString());
        m_completer->popup()->hide();
        returnInField();
        return true;
    }
    if (watched == fileNameEdit && isReturn(key)) {
        returnInField();
        return true;
    }
    // Return on a place enters it, and goes no further, to the accept button.
    if (watched == sidebar && isReturn(key)) {
        // Return is consumed even with no current place, so it never reaches the accept button.
        if (QListWidgetItem *place = sidebar->currentItem())
            goTo(place->data(Qt::UserRole).toString(), true);
        return true;
    }
    if (watched == listView || watched == treeView) {
        // Backspace works through the button, so it does nothing at the root, where the button is
        // disabled.
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            toParentButton->click();
            return true;
        }
        // Return on a row takes a volume or enters a folder, and goes no further, to the accept button.
        const auto *view = static_cast<QAbstractItemView *>(watched);
        // Without a current row, Return falls through to the dialog's default handling.
        if (isReturn(key) && view->currentIndex().isValid()) {
            returnOn(view->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FolderDialog::complete(const QString &text)
{
    // Only the part up to the last slash selects the folder to list: "docs/pro" gives prefix
    // "docs/". With no slash, the prefix is empty and m_dir is listed.
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString prefix = text.left(slash + 1);
    QString base = prefix;
    if (base.startsWith(u'~'))
        base = QDir::homePath() + base.mid(1);
    base = QDir::cleanPath(QDir(m_dir).absoluteFilePath(base.isEmpty() ? QStringLiteral(".") : base));
    // With the same folder and prefix, the completer filters its existing list itself, so no new
    // listing is made.
    if (base == m_completionBase && prefix == m_completionPrefix)
        return;
    m_completionBase = base;
    m_completionPrefix = prefix;
    // Emptying the list at once keeps completions from the previous folder from showing.
    m_completions.setStringList({});
    FolderListing::listFolders(
        base, this, QStringLiteral("complete"), [this, base, prefix](const FolderListing::Answer &answer) {
            // Answers for an older folder or prefix are dropped.
            if (base != m_completionBase || prefix != m_completionPrefix)
                return;
            // A link answer adds to the current list, while a full answer starts a new one; every
            // entry carries the prefix so it matches the whole typed text.
            QStringList entries = answer.link.isEmpty() ? QStringList() : m_completions.stringList();
            for (const FolderListing::Folder &f : answer.folders)
                entries << prefix + f.name;
            entries.sort();
            m_completions.setStringList(entries);
            // The list that came after the typing shows as it would have while typing.
            const QString typed = fileNameEdit->text();
            // The popup is shown again only while the field has focus and the text is still in the
            // same folder: prefix "docs/" with "docs/pr" shows it, but "docs/pr/x" does not.
            if (fileNameEdit->hasFocus() && !typed.isEmpty() && typed.startsWith(prefix) &&
                typed.lastIndexOf(u'/') + 1 == prefix.size()) {
                m_completer->setCompletionPrefix(typed);
                m_completer->complete();
            }
        });
}

QString FolderDialog::typedFolder() const
{
    // A leading "~" is replaced by the home path; a relative text resolves against m_dir and an
    // absolute one stands as it is.
    QString text = fileNameEdit->text();
    if (text.startsWith(u'~'))
        text = QDir::homePath() + text.mid(1);
    return QDir::cleanPath(QDir(m_dir).absoluteFilePath(text));
}

bool FolderDialog::isListed(const QString &folder) const
{
    // True only for a direct child of the folder shown whose name is in the latest listing.
    const QString name = QFileInfo(folder).fileName();
    return QFileInfo(folder).path() == m_dir &&
           std::any_of(m_folders.cbegin(), m_folders.cend(),
                       [&](const FolderListing::Folder &f) { return f.name == name; });
}

void FolderDialog::returnInField()
{
    // An empty field accepts the selected row, or the current folder when nothing is selected.
    if (fileNameEdit->text().isEmpty()) {
        accept();
        return;
    }
    // A volume's folder is taken by the mount table, without a word to its file system; a folder
    // listed here is known already.
    const QString folder = typedFolder();
    // Mount points are checked first, then folders already known; anything else is checked on
    // another thread before it is entered.
    if (FolderListing::isMountPoint(folder))
        take(folder);
    else if (folder == m_dir || isListed(folder))
        goTo(folder, true);
    else
        askThen(folder, true);
}

void FolderDialog::accept()
{
    // Priority: the typed text, then the first selected row, then the folder shown.
    QString folder = m_dir;
    if (!fileNameEdit->text().isEmpty()) {
        folder = typedFolder();
    } else {
        const QModelIndexList rows = listView->selectionModel()->selectedRows();
        if (!rows.isEmpty())
            folder = QDir(m_dir).filePath(rows.constFirst().data(NameRole).toString());
    }
    // Folders already known and mount points need no check; anything else is taken only if
    // askIsFolder confirms it is a folder.
    if (folder == m_dir || isListed(folder) || FolderListing::isMountPoint(folder))
        take(folder);
    else
        askThen(folder, false);
}

void FolderDialog::askThen(const QString &folder, bool enterIt)
{
    // Asked on a thread of its own; the dialog stays as it is meanwhile.
    m_asked = folder;
    // Only the answer for the latest question counts: goTo, take or a newer askThen change
    // m_asked, and a hidden dialog ignores the answer.
    FolderListing::askIsFolder(folder, this, [this, folder, enterIt](bool isFolder) {
        if (m_asked != folder || !isVisible())
            return;
        m_asked.clear();
        // A question from the field enters the folder, while one from accept takes it.
        if (isFolder && enterIt) {
            goTo(folder, true);
            return;
        }
        if (isFolder) {
            take(folder);
            return;
        }
        // The warning shows only the last name, in the toolkit's own text, and the dialog stays
        // open.
        QMessageBox::warning(
            this, windowTitle(),
            dialogText("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                .arg(QFileInfo(folder).fileName()));
    });
}

void FolderDialog::take(const QString &folder)
{
    // A pending question is dropped, so its answer cannot act after this choice.
    m_asked.clear();
    m_selected = folder;
    // The base accept is called directly; calling this class's accept would resolve the folder
    // again. It closes with Accepted, the result chooseFolder checks.
    QDialog::accept();
}
