// The folder dialog of Open Volume as the user works it: the folders it shows, the keys that move
// through them, a typed path and its completion, and a path that names no folder. (Stopped volumes
// beside the chosen one: tests/desktop/test_desktop_clean.cpp, with real FUSE volumes.)

#include "common/TestMain.h"

#include "platform/FolderDialog.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

namespace {

// The names the dialog lists, in its order.
QStringList listed(const FolderDialog &dialog)
{
    QStringList names;
    const QAbstractItemModel *model = dialog.treeView->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

} // namespace

class TestFolderDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"Card 10", "card 9", "Camera/DCIM", ".hidden"})
            QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
        QFile file(path("notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(path("Camera"), path("shortcut")));
        QVERIFY(QFile::link(path("notes.txt"), path("file link")));
    }

    // Folders only, hidden ones left out; a link to a folder counts as one.
    void showsTheFoldersOfTheFolder()
    {
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        dialog.show();
        const auto names = [&] {
            QStringList sorted = listed(dialog);
            sorted.sort();
            return sorted;
        };
        QTRY_COMPARE(names(), QStringList({"Camera", "Card 10", "card 9", "shortcut"}));
        QCOMPARE(dialog.directory(), QDir::cleanPath(m_dir.path()));
        QCOMPARE(dialog.windowTitle(), QString("Purvanex"));
        QCOMPARE(dialog.lookInCombo->currentText(), QDir::cleanPath(m_dir.path()));
        // A folder made meanwhile shows up without a word from the user.
        QVERIFY(QDir().mkpath(path("New")));
        QTRY_VERIFY_WITH_TIMEOUT(listed(dialog).contains("New"), 20000);
        QVERIFY(QDir(path("New")).removeRecursively());
    }

    // Return on a folder of the list opens it, Backspace goes up, Alt+Left back where it was.
    void keysMoveThroughTheFolders()
    {
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        dialog.show();
        QTRY_VERIFY(listed(dialog).contains("Camera"));
        dialog.treeView->setFocus();
        dialog.treeView->setCurrentIndex(
            dialog.treeView->model()->index(int(listed(dialog).indexOf("Camera")), 0));
        QTest::keyClick(dialog.treeView, Qt::Key_Return);
        QCOMPARE(dialog.directory(), QDir::cleanPath(path("Camera")));
        QVERIFY(dialog.isVisible());
        QTRY_COMPARE(listed(dialog), QStringList{"DCIM"});
        QTest::keyClick(dialog.treeView, Qt::Key_Backspace);
        QCOMPARE(dialog.directory(), QDir::cleanPath(m_dir.path()));
        QTest::keyClick(&dialog, Qt::Key_Left, Qt::AltModifier);
        QCOMPARE(dialog.directory(), QDir::cleanPath(path("Camera")));
        QVERIFY(dialog.forwardButton->isEnabled());
    }

    // A path typed, completed from the folder it names, and taken with Return; a name typed is one of
    // the folder shown.
    void typedPathIsTaken_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("taken");
        QTest::newRow("a path") << "@/Camera/DCIM"
                                << "@/Camera/DCIM";
        QTest::newRow("a name of the folder shown") << "card 9"
                                                    << "@/card 9";
        QTest::newRow("a path with a link in it") << "@/shortcut/DCIM/"
                                                  << "@/shortcut/DCIM";
    }
    void typedPathIsTaken()
    {
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        typed.replace("@", m_dir.path());
        taken.replace("@", QDir::cleanPath(m_dir.path()));
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTRY_VERIFY(!listed(dialog).isEmpty());
        dialog.fileNameEdit->setFocus();
        QTest::keyClicks(dialog.fileNameEdit, typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFolder(), taken);
    }

    void typedPathIsCompleted()
    {
        FolderDialog dialog("Select Volume", "Purvanex", QDir::rootPath());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.fileNameEdit->setFocus();
        QTest::keyClicks(dialog.fileNameEdit, m_dir.path() + "/Cam");
        QCompleter *completer = dialog.fileNameEdit->completer();
        QTRY_VERIFY(completer->popup()->isVisible());
        QStringList offered;
        for (int row = 0; row < completer->completionCount(); ++row) {
            completer->setCurrentRow(row);
            offered << completer->currentCompletion();
        }
        QCOMPARE(offered, QStringList{m_dir.path() + "/Camera"});
    }

    // What names no folder is said so, and the dialog stays.
    void pathOfNoFolderIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("missing") << "@/missing";
        QTest::newRow("a file") << "@/notes.txt";
        QTest::newRow("a link to a file") << "@/file link";
    }
    void pathOfNoFolderIsRefused()
    {
        QFETCH(QString, typed);
        typed.replace("@", m_dir.path());
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QString said;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                said = box->text();
                box->accept();
            }
        });
        poll.start(50);
        dialog.fileNameEdit->setText(typed);
        dialog.accept();
        QTRY_VERIFY(!said.isEmpty());
        QVERIFY2(said.startsWith(QFileInfo(typed).fileName() + '\n'), qPrintable(said));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.selectedFolder(), QString());
    }
};

PX_TEST_MAIN(TestFolderDialog)
#include "test_folder_dialog.moc"
