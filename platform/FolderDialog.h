#pragma once

#include "platform/FolderListing.h"

#include <QDialog>
#include <QStandardItemModel>
#include <QStringList>
#include <QStringListModel>

class QAbstractItemView;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeView;

// The folder-selection dialog: the toolkit's own folder dialog in look and keys (the folder shown,
// back, forward and up, list and detail views, places, a folder field that completes what is typed,
// the accept button with the caller's prompt), but it never waits on a file system. The toolkit's
// dialog reads every entry of the folder it shows, a stopped volume among them, and waits for that
// reader as it closes. Here each folder is read on a thread of its own (FolderListing), a mount point
// is known from the mount table and never asked, and a typed path is taken by what it names alone.
// The folder shown is read again when the system tells of a change in it or of a volume mounted or
// unmounted, and only the rows that changed change.
class FolderDialog : public QDialog {
    Q_OBJECT
public:
    FolderDialog(const QString &prompt, const QString &title, const QString &startDir,
                 QWidget *parent = nullptr);

    // The folder the dialog shows.
    QString directory() const { return m_dir; }
    void setDirectory(const QString &dir);
    // The chosen folder once the dialog was accepted, else empty.
    QString selectedFolder() const { return m_selected; }

    // Controls, named as the toolkit's dialog names its own.
    QLabel *lookInLabel = nullptr;
    QComboBox *lookInCombo = nullptr;
    QToolButton *backButton = nullptr;
    QToolButton *forwardButton = nullptr;
    QToolButton *toParentButton = nullptr;
    QToolButton *listModeButton = nullptr;
    QToolButton *detailModeButton = nullptr;
    QListWidget *sidebar = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QListView *listView = nullptr;
    QTreeView *treeView = nullptr;
    QLabel *fileNameLabel = nullptr;
    QLineEdit *fileNameEdit = nullptr;
    QLabel *fileTypeLabel = nullptr;
    QComboBox *fileTypeCombo = nullptr;
    QPushButton *acceptButton = nullptr;

public slots:
    // Select Volume: takes the folder the field names, else the one selected, else the one shown.
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void goTo(const QString &dir, bool remember);
    void list();
    void showFolders();
    void fitColumns();
    void enter(const QModelIndex &index);
    // Return on a row: a volume is taken at once, another folder is entered.
    void returnOn(const QModelIndex &index);
    // Return in the field: a volume is taken at once, another folder is entered.
    void returnInField();
    void updateLookIn();
    void showPlace();
    void selectionChanged();
    void complete(const QString &text);
    // The folder the field names: a path as it stands, a name in the folder shown.
    QString typedFolder() const;
    bool isListed(const QString &folder) const;
    // Asks whether folder is one (it may lie on a file system that does not answer), then enters or takes it.
    void askThen(const QString &folder, bool enterIt);
    void take(const QString &folder);
    QAbstractItemView *shownView() const;

    QStandardItemModel m_model;
    QStringListModel m_completions;
    QCompleter *m_completer = nullptr;
    FolderListing::Watch *m_watch = nullptr;
    QTimer *m_reread = nullptr;  // reads the folder again while no watch tells of its changes
    QTimer *m_changed = nullptr; // a change told: read once it has settled
    QString m_dir;
    QList<FolderListing::Folder> m_folders; // of the shown folder, as last read
    QStringList m_back, m_forward;
    QString m_completionBase;   // the folder whose entries the field completes
    QString m_completionPrefix; // as typed, before the entries' names
    QString m_asked;            // a typed path asked about, whose answer has not come
    QString m_selected;
};
