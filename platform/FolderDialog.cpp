#include "platform/FolderDialog.h"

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
    return QCoreApplication::translate("QFileDialog", text);
}

QString modelText(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("QFileSystemModel", text, disambiguation);
}

constexpr int NameRole = Qt::UserRole + 1;

// How often the shown folder is read again, so that a volume mounted meanwhile shows up.
constexpr int RereadPeriod = 2000;

} // namespace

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

    sidebar = new QListWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setToolTip(dialogText("List of places and bookmarks"));
    auto *computer =
        new QListWidgetItem(icons.icon(QAbstractFileIconProvider::Computer), modelText("Computer"));
    computer->setData(Qt::UserRole, QDir::rootPath());
    auto *home = new QListWidgetItem(icons.icon(QAbstractFileIconProvider::Folder), QDir::home().dirName());
    home->setData(Qt::UserRole, QDir::homePath());
    sidebar->addItem(computer);
    sidebar->addItem(home);

    m_model.setHorizontalHeaderLabels({modelText("Name"), modelText("Size"),
                                       modelText("Type", "All other platforms"), modelText("Date Modified")});
    listView = new QListView(this);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setModel(&m_model);
    listView->setWrapping(true);
    listView->setFlow(QListView::TopToBottom);
    listView->setResizeMode(QListView::Adjust);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView = new QTreeView(this);
    treeView->setObjectName(QStringLiteral("treeView"));
    treeView->setModel(&m_model);
    treeView->setSelectionModel(listView->selectionModel());
    treeView->setRootIsDecorated(false);
    treeView->setItemsExpandable(false);
    treeView->setUniformRowHeights(true);
    treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    treeView->header()->resizeSection(0, 250);
    treeView->header()->resizeSection(1, 64);
    treeView->header()->resizeSection(2, 64);
    stackedWidget = new QStackedWidget(this);
    stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
    stackedWidget->addWidget(listView);
    stackedWidget->addWidget(treeView);
    stackedWidget->setCurrentWidget(treeView);
    auto *splitter = new QSplitter(this);
    splitter->addWidget(sidebar);
    splitter->addWidget(stackedWidget);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({90, 510});

    fileNameLabel = new QLabel(dialogText("Directory:"), this);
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
    QPushButton *choose = buttons->addButton(QDialogButtonBox::Open);
    choose->setText(prompt);
    choose->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);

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
    resize(620, 410);

    m_completer = new QCompleter(&m_completions, this);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    fileNameEdit->setCompleter(m_completer);
    m_completer->popup()->installEventFilter(this);
    connect(fileNameEdit, &QLineEdit::textEdited, this, &FolderDialog::complete);

    connect(buttons, &QDialogButtonBox::accepted, this, &FolderDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(backButton, &QToolButton::clicked, this, [this] {
        if (!m_back.isEmpty()) {
            m_forward.prepend(m_dir);
            goTo(m_back.takeLast(), false);
        }
    });
    connect(forwardButton, &QToolButton::clicked, this, [this] {
        if (!m_forward.isEmpty()) {
            m_back.append(m_dir);
            goTo(m_forward.takeFirst(), false);
        }
    });
    connect(toParentButton, &QToolButton::clicked, this, [this] {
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
    connect(sidebar, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { goTo(item->data(Qt::UserRole).toString(), true); });
    connect(lookInCombo, &QComboBox::activated, this,
            [this](int index) { goTo(lookInCombo->itemData(index).toString(), true); });
    for (QAbstractItemView *view :
         {static_cast<QAbstractItemView *>(listView), static_cast<QAbstractItemView *>(treeView)}) {
        connect(view, &QAbstractItemView::activated, this, &FolderDialog::enter);
        view->installEventFilter(this);
    }
    connect(listView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FolderDialog::selectionChanged);
    // The toolkit dialog's keys for going back, forward and up.
    const auto key = [this](const QKeySequence &sequence, QToolButton *button) {
        auto *shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, button, &QToolButton::click);
    };
    key(QKeySequence::Back, backButton);
    key(QKeySequence::Forward, forwardButton);
    key(QKeySequence(Qt::ALT | Qt::Key_Up), toParentButton);
    auto *reread = new QTimer(this);
    connect(reread, &QTimer::timeout, this, [this] {
        if (!m_listPending)
            list();
    });
    reread->start(RereadPeriod);

    goTo(startDir.isEmpty() ? QDir::rootPath() : startDir, false);
    fileNameEdit->setFocus();
}

void FolderDialog::setDirectory(const QString &dir)
{
    goTo(dir, true);
}

void FolderDialog::goTo(const QString &dir, bool remember)
{
    const QString clean =
        QDir::cleanPath(QDir(m_dir.isEmpty() ? QDir::rootPath() : m_dir).absoluteFilePath(dir));
    if (remember && !m_dir.isEmpty() && clean != m_dir) {
        m_back.append(m_dir);
        m_forward.clear();
    }
    const bool other = clean != m_dir;
    m_dir = clean;
    if (other)
        m_model.removeRows(0, m_model.rowCount());
    backButton->setEnabled(!m_back.isEmpty());
    forwardButton->setEnabled(!m_forward.isEmpty());
    toParentButton->setEnabled(m_dir != QDir::rootPath());
    updateLookIn();
    list();
}

void FolderDialog::updateLookIn()
{
    const QFileIconProvider icons;
    lookInCombo->clear();
    QStringList ancestors;
    for (QString d = m_dir;; d = QFileInfo(d).path()) {
        ancestors.prepend(d);
        if (d == QDir::rootPath() || d == QFileInfo(d).path())
            break;
    }
    for (const QString &d : std::as_const(ancestors))
        lookInCombo->addItem(icons.icon(QAbstractFileIconProvider::Folder), QDir::toNativeSeparators(d), d);
    lookInCombo->setCurrentIndex(lookInCombo->count() - 1);
}

void FolderDialog::list()
{
    const quint64 listing = ++m_listing;
    m_listPending = true;
    const QString dir = m_dir;
    FolderListing::listFolders(dir, this, [this, listing, dir](const FolderListing::Answer &answer) {
        if (listing != m_listing && !answer.addition)
            return;
        if (dir != m_dir)
            return;
        if (!answer.addition) {
            m_listPending = false;
            m_folders = answer.folders;
        } else {
            m_folders.removeIf(
                [&](const FolderListing::Folder &f) { return f.name == answer.folders.value(0).name; });
            m_folders += answer.folders;
        }
        showFolders();
    });
}

void FolderDialog::showFolders()
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    QList<FolderListing::Folder> folders = m_folders;
    std::sort(folders.begin(), folders.end(),
              [&](const FolderListing::Folder &a, const FolderListing::Folder &b) {
                  return collator.compare(a.name, b.name) < 0;
              });
    // Unchanged rows stay as they are, with the selection on them.
    QStringList shown;
    for (int row = 0; row < m_model.rowCount(); ++row)
        shown << m_model.item(row, 0)->data(NameRole).toString() + u'\n' + m_model.item(row, 3)->text();
    QStringList wanted;
    const QLocale locale = QLocale::system();
    for (const FolderListing::Folder &f : std::as_const(folders))
        wanted << f.name + u'\n' +
                      (f.modified.isValid() ? locale.toString(f.modified, QLocale::ShortFormat) : QString());
    if (shown == wanted)
        return;
    const QModelIndex current = listView->selectionModel()->currentIndex();
    const QString selectedName =
        current.isValid() ? current.siblingAtColumn(0).data(NameRole).toString() : QString();
    m_model.removeRows(0, m_model.rowCount());
    const QFileIconProvider icons;
    const QIcon folderIcon = icons.icon(QAbstractFileIconProvider::Folder);
    const QString folderType =
        QCoreApplication::translate("QAbstractFileIconProvider", "Folder", "All other platforms");
    for (qsizetype i = 0; i < folders.size(); ++i) {
        auto *name = new QStandardItem(folderIcon, folders[i].name);
        name->setData(folders[i].name, NameRole);
        auto *size = new QStandardItem;
        auto *type = new QStandardItem(folderType);
        auto *date = new QStandardItem(wanted[i].section(u'\n', 1));
        for (QStandardItem *item : {name, size, type, date})
            item->setEditable(false);
        m_model.appendRow({name, size, type, date});
        if (folders[i].name == selectedName)
            listView->selectionModel()->setCurrentIndex(name->index(), QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
    }
}

void FolderDialog::enter(const QModelIndex &index)
{
    const QString name = index.siblingAtColumn(0).data(NameRole).toString();
    if (!name.isEmpty())
        goTo(QDir(m_dir).filePath(name), true);
}

void FolderDialog::selectionChanged()
{
    // As the toolkit's dialog does: the chosen folder's name stands in the field, unless one types there.
    if (fileNameEdit->hasFocus())
        return;
    const QModelIndexList rows = listView->selectionModel()->selectedRows();
    if (!rows.isEmpty())
        fileNameEdit->setText(rows.constFirst().data(NameRole).toString());
}

bool FolderDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Return while the completions show, none of them chosen, takes what was typed.
    if (event->type() == QEvent::KeyPress && watched == m_completer->popup()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !m_completer->popup()->currentIndex().isValid()) {
            m_completer->popup()->hide();
            accept();
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && (watched == listView || watched == treeView)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier) {
            toParentButton->click();
            return true;
        }
        // Return on a folder of the list opens it, and goes no further, to the accept button.
        const auto *view = static_cast<QAbstractItemView *>(watched);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && view->currentIndex().isValid()) {
            enter(view->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void FolderDialog::complete(const QString &text)
{
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString prefix = text.left(slash + 1);
    QString base = prefix;
    if (base.startsWith(u'~'))
        base = QDir::homePath() + base.mid(1);
    base = QDir::cleanPath(QDir(m_dir).absoluteFilePath(base.isEmpty() ? QStringLiteral(".") : base));
    if (base == m_completionBase && prefix == m_completionPrefix)
        return;
    m_completionBase = base;
    m_completionPrefix = prefix;
    m_completions.setStringList({});
    FolderListing::listFolders(base, this, [this, base, prefix](const FolderListing::Answer &answer) {
        if (base != m_completionBase || prefix != m_completionPrefix)
            return;
        QStringList entries = answer.addition ? m_completions.stringList() : QStringList();
        for (const FolderListing::Folder &f : answer.folders)
            entries << prefix + f.name;
        entries.sort();
        m_completions.setStringList(entries);
        // The list that came after the typing shows as it would have while typing.
        const QString typed = fileNameEdit->text();
        if (fileNameEdit->hasFocus() && !typed.isEmpty() && typed.startsWith(prefix) &&
            typed.lastIndexOf(u'/') + 1 == prefix.size()) {
            m_completer->setCompletionPrefix(typed);
            m_completer->complete();
        }
    });
}

QString FolderDialog::target() const
{
    QString text = fileNameEdit->text();
    if (text.isEmpty()) {
        const QModelIndexList rows = listView->selectionModel()->selectedRows();
        return rows.isEmpty() ? m_dir : QDir(m_dir).filePath(rows.constFirst().data(NameRole).toString());
    }
    if (text.startsWith(u'~'))
        text = QDir::homePath() + text.mid(1);
    return QDir::cleanPath(QDir(m_dir).absoluteFilePath(text));
}

void FolderDialog::accept()
{
    const QString folder = target();
    // A volume's folder is taken by the mount table, without a word to its file system; a folder
    // listed here is known already.
    const QString parent = QFileInfo(folder).path();
    const QString name = QFileInfo(folder).fileName();
    const bool listed =
        parent == m_dir && std::any_of(m_folders.cbegin(), m_folders.cend(),
                                       [&](const FolderListing::Folder &f) { return f.name == name; });
    if (folder == m_dir || listed || FolderListing::isMountPoint(folder)) {
        take(folder);
        return;
    }
    // Anything else is asked on a thread of its own; the dialog stays as it is meanwhile.
    m_asked = folder;
    FolderListing::askIsFolder(folder, this, [this, folder](bool isFolder) {
        if (m_asked != folder || !isVisible())
            return;
        m_asked.clear();
        if (isFolder) {
            take(folder);
            return;
        }
        QMessageBox::warning(
            this, windowTitle(),
            dialogText("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                .arg(QFileInfo(folder).fileName()));
    });
}

void FolderDialog::take(const QString &folder)
{
    m_asked.clear();
    m_selected = folder;
    QDialog::accept();
}
