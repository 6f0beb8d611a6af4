// The folder dialog of Open Volume as the user works it: the folders it shows and how they stay put
// while the folder changes, every way of entering a folder and what Select Volume then takes, a volume
// taken at once, the places by keyboard, a typed path and its completion, and a path that names no
// folder. (Stopped volumes beside the chosen one: tests/desktop/test_desktop_clean.cpp, with real FUSE
// volumes.)

#include "common/TestMain.h"

#include "platform/FolderDialog.h"
#include "platform/SystemRoots.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <sys/stat.h>
#include <utime.h>

namespace {

// The names the dialog lists, in its order, as it shows them.
QStringList listed(const FolderDialog &dialog)
{
    QStringList names;
    const QAbstractItemModel *model = dialog.treeView->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QModelIndex rowOf(const FolderDialog &dialog, const QString &name, int column = 0)
{
    const QAbstractItemModel *model = dialog.treeView->model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return model->index(row, column);
    return {};
}

// A double-click as the user makes one: a click, then the second press that makes it double.
void doubleClick(QTreeView *view, const QModelIndex &index)
{
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The dialog shown on dir, its folders read.
bool showOn(FolderDialog &dialog, const QString &name)
{
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog) &&
           QTest::qWaitFor([&] { return rowOf(dialog, name).isValid(); });
}

} // namespace

class TestFolderDialog : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return QDir::cleanPath(m_dir.filePath(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        for (const char *folder : {"Card 10", "card 9", "Camera/DCIM", ".hidden", "CARD/DCIM"})
            QVERIFY(QDir().mkpath(path(QLatin1String(folder))));
        QFile file(path("notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(path("Camera"), path("shortcut")));
        QVERIFY(QFile::link(path("notes.txt"), path("file link")));
    }

    void cleanup() { SystemRoots::reset(); }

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
        QTRY_COMPARE(names(), QStringList({"CARD", "Camera", "Card 10", "card 9", "shortcut"}));
        QCOMPARE(dialog.directory(), path("."));
        QCOMPARE(dialog.windowTitle(), QString("Purvanex"));
        QCOMPARE(dialog.lookInCombo->currentText(), path("."));
        // A folder made meanwhile shows up without a word from the user.
        QVERIFY(QDir().mkpath(path("New")));
        QTRY_VERIFY_WITH_TIMEOUT(listed(dialog).contains("New"), 20000);
        QVERIFY(QDir(path("New")).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(!listed(dialog).contains("New"), 20000);
    }

    // Every way into a folder shows it and empties the field, whatever it held: Select Volume then
    // takes the folder shown.
    void enteringAFolderEmptiesTheField_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("shown"); // "@" is the test's folder
        QTest::newRow("double-click") << "double-click"
                                      << "@/Camera";
        QTest::newRow("Return in the list") << "Return"
                                            << "@/Camera";
        QTest::newRow("a place") << "place"
                                 << "/";
        QTest::newRow("back") << "back"
                              << "@";
        QTest::newRow("forward") << "forward"
                                 << "@/Camera";
        QTest::newRow("up") << "up"
                            << "@";
        QTest::newRow("a typed path and Return") << "typed path"
                                                 << "@/Camera";
        QTest::newRow("a typed name and Return") << "typed name"
                                                 << "@/Camera";
        QTest::newRow("a typed path through a link and Return") << "typed link"
                                                                << "@/shortcut/DCIM";
    }
    void enteringAFolderEmptiesTheField()
    {
        QFETCH(QString, way);
        QFETCH(QString, shown);
        shown.replace("@", path("."));
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        QVERIFY(showOn(dialog, "Camera"));
        // The field holds a folder's name as one clicked it.
        const auto choose = [&](const QString &name) {
            QTRY_VERIFY(rowOf(dialog, name).isValid());
            dialog.treeView->setFocus();
            dialog.treeView->setCurrentIndex(rowOf(dialog, name));
            QCOMPARE(dialog.fileNameEdit->text(), name);
        };
        if (way == "back" || way == "forward" || way == "up") {
            dialog.setDirectory(path("Camera"));
            if (way != "up")
                dialog.backButton->click();
            if (way == "back")
                dialog.forwardButton->click();
        }
        if (way == "double-click" || way == "Return" || way == "back" || way == "forward" || way == "up")
            choose(way == "back" || way == "up" ? "DCIM" : "Camera");
        if (way == "double-click") {
            doubleClick(dialog.treeView, rowOf(dialog, "Camera"));
        } else if (way == "Return") {
            QTest::keyClick(dialog.treeView, Qt::Key_Return);
        } else if (way == "place") {
            choose("Camera");
            QTest::mouseClick(dialog.sidebar->viewport(), Qt::LeftButton, {},
                              dialog.sidebar->visualItemRect(dialog.sidebar->item(0)).center());
        } else if (way == "back") {
            dialog.backButton->click();
        } else if (way == "forward") {
            dialog.forwardButton->click();
        } else if (way == "up") {
            dialog.toParentButton->click();
        } else {
            dialog.fileNameEdit->setFocus();
            const QString typed = way == "typed name"   ? "Camera"
                                  : way == "typed link" ? path("shortcut") + "/DCIM"
                                                        : shown;
            QTest::keyClicks(dialog.fileNameEdit, typed);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QTRY_COMPARE(dialog.directory(), shown);
        QCOMPARE(dialog.fileNameEdit->text(), QString());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QTest::mouseClick(dialog.acceptButton, Qt::LeftButton);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFolder(), shown);
    }

    // Select Volume takes what the field names: a path as it stands, a name inside the folder shown.
    void selectVolumeTakesWhatIsTyped_data()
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
    void selectVolumeTakesWhatIsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, taken);
        typed.replace("@", m_dir.path());
        taken.replace("@", path("."));
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        QVERIFY(showOn(dialog, "Camera"));
        dialog.fileNameEdit->setFocus();
        QTest::keyClicks(dialog.fileNameEdit, typed);
        QTest::mouseClick(dialog.acceptButton, Qt::LeftButton);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFolder(), taken);
    }

    // A volume (a folder the mount table names as a mount point) is taken at once by Return, on its
    // row or typed; a double-click enters it, and Select Volume then takes it.
    void aVolumeIsTakenAtOnce_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Return on its row") << "Return";
        QTest::newRow("its path typed and Return") << "typed path";
        QTest::newRow("its name typed and Return") << "typed name";
        QTest::newRow("double-click, then Select Volume") << "double-click";
    }
    void aVolumeIsTakenAtOnce()
    {
        QFETCH(QString, way);
        QTemporaryDir proc;
        QVERIFY(proc.isValid() && QDir().mkpath(proc.filePath("self")));
        QFile table(proc.filePath("self/mountinfo"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n");
        table.write("999 1 0:99 / " + QFile::encodeName(path("CARD")) + " rw - fuse /dev/loop99 rw\n");
        table.close();
        SystemRoots::Roots roots;
        roots.proc = proc.path();
        SystemRoots::set(roots);

        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        QVERIFY(showOn(dialog, "CARD"));
        // Its date is the volume's, which is not asked.
        QCOMPARE(rowOf(dialog, "CARD", 3).data().toString(), QString());
        if (way == "Return") {
            dialog.treeView->setFocus();
            dialog.treeView->setCurrentIndex(rowOf(dialog, "CARD"));
            QTest::keyClick(dialog.treeView, Qt::Key_Return);
        } else if (way == "double-click") {
            doubleClick(dialog.treeView, rowOf(dialog, "CARD"));
            QTRY_COMPARE(dialog.directory(), path("CARD"));
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QTest::mouseClick(dialog.acceptButton, Qt::LeftButton);
        } else {
            dialog.fileNameEdit->setFocus();
            QTest::keyClicks(dialog.fileNameEdit, way == "typed name" ? QString("CARD") : path("CARD"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFolder(), path("CARD"));
    }

    // The places by keyboard: the arrow keys go to a place and the folder shown follows; Return enters
    // it and never chooses it; the keyboard coming to the places goes nowhere by itself.
    void placesByKeyboard()
    {
        FolderDialog dialog("Select Volume", "Purvanex", m_dir.path());
        QVERIFY(showOn(dialog, "Camera"));
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.sidebar->setFocus(Qt::TabFocusReason);
        QCOMPARE(dialog.directory(), path("."));
        QTest::keyClick(dialog.sidebar, Qt::Key_Down);
        QCOMPARE(dialog.directory(), QDir::rootPath());
        QTest::keyClick(dialog.sidebar, Qt::Key_Down);
        QCOMPARE(dialog.directory(), QDir::cleanPath(QDir::homePath()));
        QTest::keyClick(dialog.sidebar, Qt::Key_Up);
        QCOMPARE(dialog.directory(), QDir::rootPath());
        QTest::keyClick(dialog.sidebar, Qt::Key_Return);
        QCOMPARE(dialog.directory(), QDir::rootPath());
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.selectedFolder(), QString());
    }

    // A change in the folder changes only its rows: what the scrolled list shows at its top, the
    // selection and the current row stay where they were, and a link's row does not come and go.
    void theListHoldsStill()
    {
        QTemporaryDir many;
        QVERIFY(many.isValid());
        for (int i = 0; i < 200; i += 2)
            QVERIFY(QDir().mkpath(many.filePath(QString("f%1").arg(i, 3, 10, QChar('0')))));
        QVERIFY(QFile::link(many.filePath("f100"), many.filePath("f101 link")));
        FolderDialog dialog("Select Volume", "Purvanex", many.path());
        dialog.show();
        QTRY_COMPARE(listed(dialog).size(), 101);
        QTreeView *view = dialog.treeView;
        view->scrollTo(rowOf(dialog, "f120"), QAbstractItemView::PositionAtTop);
        view->setCurrentIndex(rowOf(dialog, "f130"));
        const auto top = [&] { return view->indexAt(QPoint(0, 0)).data().toString(); };
        const auto topAt = [&] { return view->visualRect(view->indexAt(QPoint(0, 0))).top(); };
        const QString topName = top();
        const int topY = topAt();
        QVERIFY(!topName.isEmpty() && topName != "f000");
        int inserted = 0, removed = 0, dated = 0;
        connect(view->model(), &QAbstractItemModel::rowsInserted, this,
                [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        connect(view->model(), &QAbstractItemModel::rowsRemoved, this,
                [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
        connect(view->model(), &QAbstractItemModel::dataChanged, this, [&] { ++dated; });
        const auto stayed = [&] {
            QCOMPARE(top(), topName);
            QCOMPARE(topAt(), topY);
            QCOMPARE(view->currentIndex().data().toString(), QString("f130"));
            QCOMPARE(view->selectionModel()->selectedRows().size(), 1);
            QCOMPARE(view->selectionModel()->selectedRows().constFirst().data().toString(), QString("f130"));
        };

        // A folder added above what is shown, and a file that is no row.
        QVERIFY(QDir().mkpath(many.filePath("f001")));
        QFile(many.filePath("f002.txt")).open(QIODevice::WriteOnly);
        QTRY_VERIFY_WITH_TIMEOUT(listed(dialog).contains("f001"), 20000);
        QCOMPARE(inserted, 1);
        QCOMPARE(removed, 0);
        stayed();

        // One removed, one renamed, both above.
        inserted = removed = 0;
        QVERIFY(QDir().rmdir(many.filePath("f002")));
        QVERIFY(QDir().rename(many.filePath("f004"), many.filePath("f005")));
        QTRY_VERIFY_WITH_TIMEOUT(listed(dialog).contains("f005") && !listed(dialog).contains("f002"), 20000);
        QCOMPARE(inserted, 1);
        QCOMPARE(removed, 2);
        stayed();

        // A new date changes that row's date alone.
        inserted = removed = dated = 0;
        const QString before = rowOf(dialog, "f150", 3).data().toString();
        const utimbuf older{86400 * 400, 86400 * 400};
        QCOMPARE(::utime(QFile::encodeName(many.filePath("f150")).constData(), &older), 0);
        QTRY_VERIFY_WITH_TIMEOUT(rowOf(dialog, "f150", 3).data().toString() != before, 20000);
        QCOMPARE(inserted, 0);
        QCOMPARE(removed, 0);
        QCOMPARE(dated, 1);
        stayed();
    }

    // A name with a line break in it shows on one line; what is taken is the name itself.
    void nameWithALineBreakShowsOnOneLine()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && QDir().mkpath(dir.filePath("two\nlines")));
        FolderDialog dialog("Select Volume", "Purvanex", dir.path());
        QVERIFY(showOn(dialog, "two?lines"));
        dialog.treeView->setFocus();
        dialog.treeView->setCurrentIndex(rowOf(dialog, "two?lines"));
        QTest::mouseClick(dialog.acceptButton, Qt::LeftButton);
        QTRY_COMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.selectedFolder(), QDir::cleanPath(dir.filePath("two\nlines")));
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
        // Return on the completion goes on with it as typed: into the folder.
        completer->popup()->setCurrentIndex(completer->completionModel()->index(0, 0));
        QTest::keyClick(completer->popup(), Qt::Key_Return);
        QTRY_COMPARE(dialog.directory(), path("Camera"));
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
