#pragma once

#include "platform/FolderListing.h"

#include <QDialog>
#include <QStandardItemModel>
#include <QStringList>
#include <QStringListModel>

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QStackedWidget;
class QToolButton;
class QTreeView;

// The folder-selection dialog: the toolkit's own folder dialog in look and keys (the folder shown,
// back, forward and up, list and detail views, places, a folder field that completes what is typed,
// the accept button with the caller's prompt), but it never waits on a file system. The toolkit's
// dialog reads every entry of the folder it shows, a stopped volume among them, and waits for that
// reader as it closes. Here each folder is read on a thread of its own (FolderListing), a mount point
// is known from the mount table and never asked, and a typed path is taken by what it names alone.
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

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void goTo(const QString &dir, bool remember);
    void list();
    void showFolders();
    void enter(const QModelIndex &index);
    void updateLookIn();
    void selectionChanged();
    void complete(const QString &text);
    // The folder the field names (a path, or a name in the shown folder), else the selected or shown one.
    QString target() const;
    void take(const QString &folder);

    QStandardItemModel m_model;
    QStringListModel m_completions;
    QCompleter *m_completer = nullptr;
    QString m_dir;
    QList<FolderListing::Folder> m_folders; // of the shown folder, as last read
    QStringList m_back, m_forward;
    quint64 m_listing = 0;      // the listing whose answer counts; older ones are dropped
    bool m_listPending = false; // a listing of the shown folder has not answered yet
    QString m_completionBase;   // the folder whose entries the field completes
    QString m_completionPrefix; // as typed, before the entries' names
    QString m_asked;            // a typed path asked about, whose answer has not come
    QString m_selected;
};
