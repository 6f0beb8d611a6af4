/*
 * Drives the user file list of the delete page through a real settings window and checks the list,
 * the Module1 globals DirFileListItems and DirFileList, and the preferences file written to the
 * fixture's folder. Each test first calls openWith or startFrom; these fill the globals, open the
 * window on the delete page and set w, page and list, which the other helpers and the tests then
 * use. Because init resets everything, the preferences file is absent at the start of each test,
 * so whether it exists afterwards shows whether anything was stored. Edits are made with real
 * mouse and key events, clipboard pastes or synthetic drag events.
 */
#include "SettingsFixture.h"
#include "common/CellEditor.h"

#include "settings/ARListBox.h"
#include "settings/ContainerDelete.h"
#include "settings/ToolbarSettings.h"
#include "widgets/Canvas.h"
#include "widgets/SegmentedControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

// The user file list of the delete page: its rows, their stored form, drops, keys, hints and the
// painting of its rows.
class TestSettingsList : public QObject {
    Q_OBJECT

    SettingsFixture fx;
    // QPointer, so it becomes null if closing the window deletes it.
    QPointer<WindowSettings> w;
    // Set by openPage and only valid after it has succeeded.
    ContainerDelete *page = nullptr;
    ARListBox *list = nullptr;

    // Opens the window on the delete page with the list in view, holding entries.
    bool openWith(const QStringList &entries)
    {
        // Gives the globals both forms of the list, items and joined; for example {"a.tmp",
        // "b.log"} becomes "a.tmp,b.log".
        Module1::DirFileListItems = entries;
        Module1::DirFileList = entries.join(u',');
        Module1::DeleteUserSelectedFiles = true;
        return openPage();
    }

    // Starts as the application does, from a preferences file whose list has the stored form given.
    bool startFrom(const QString &storedList)
    {
        // Only the stored string is set here; the items come from PrefsRead parsing it, as they
        // would at application start.
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileList = storedList;
        Module1::PrefsWrite();
        // Clears the in-memory preferences so that PrefsRead can only take the list from the file.
        resetPreferences();
        Module1::PrefsRead();
        // Fails when the string does not come back unchanged; "x1,x2,x3," must keep its trailing
        // comma.
        return Module1::DirFileList == storedList && openPage();
    }

    bool openPage()
    {
        w = SettingsFixture::openWindow();
        if (!w)
            return false;
        // The list lives on the delete page, so it must be shown before the list can be visible.
        w->ToolbarSettings1->tbDelete->trigger();
        w->activateWindow();
        page = w->ContainerDelete1;
        list = page->ListboxDeleteUserFiles;
        // Key clicks and focus checks need an active window, and they fail if the list stays
        // hidden.
        return QTest::qWaitForWindowActive(w) && list->isVisible();
    }

    QStringList rows() const
    {
        // The texts of column 0, one per row, including any empty row that "+" has added.
        QStringList texts;
        for (int r = 0; r < list->RowCount(); ++r)
            texts << list->CellTextAt(r, 0);
        return texts;
    }

    QLineEdit *editor() const { return openCellEditor(list); }

    // Presses a segment of the "+"/"-" control with the mouse.
    void press(int segment) const
    {
        // The control is 104 px wide, as plusMinusHints checks, and has two 52 px halves; segment
        // 0 is clicked at x 26 and segment 1 at x 78.
        QTest::mouseClick(page->SegmentedControl1, Qt::LeftButton, {}, QPoint(26 + 52 * segment, 12));
    }

    // Types text into the open cell editor and ends the edit with key.
    void typeAndEnd(const QString &text, Qt::Key key)
    {
        QLineEdit *e = editor();
        QVERIFY(e);
        // Selecting all and pressing Backspace clears whatever the editor held, so the result is
        // exactly text; an empty text leaves the editor empty.
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
        QTest::keyClick(e, key);
        // The edit ends asynchronously after the key, so this waits until no row is being edited.
        QTRY_COMPARE(list->EditingRow(), -1);
    }

    // Sends a drag that enters the list, moves over it and, when drop is set, is dropped there.
    void drag(const QMimeData &data, bool drop)
    {
        QWidget *target = list->viewport();
        const QPoint at(40, 10);
        // Copy and move are both offered; the list must accept the drag and choose copy.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        // The move is sent 5 px further in and must also be accepted. Otherwise the later drop
        // would not be one the list agreed to take.
        QDragMoveEvent move(at + QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QVERIFY(move.isAccepted());
        // With drop false, only the entering and hovering are tested, which is what shows the hint
        // and the stop picture for a folder.
        if (drop) {
            QDropEvent dropped(at + QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(target, &dropped);
            QCOMPARE(dropped.dropAction(), Qt::CopyAction);
        }
    }

    static QColor pixel(const QImage &image, const ARListBox *l, int row)
    {
        // Same sampling point as in the appearance test: near the right edge, in the middle of a
        // 22 px row.
        return image.pixelColor(l->viewport()->width() - 4, l->rowViewportPosition(row) + 11);
    }

private slots:
    void initTestCase() { QVERIFY(fx.setUp()); }

    void init() { fx.reset(); }
    void cleanupTestCase() { fx.closeWindow(); }

    void opensWithTheStoredEntries()
    {
        QVERIFY(openWith({"a.tmp", "b.log"}));
        QCOMPARE(rows(), (QStringList{"a.tmp", "b.log"}));
        QCOMPARE(list->SelectedRowIndex(), -1);
        QCOMPARE(list->CellTypeAt(0, 0), ARListBox::CellType::Default);
        // The header is shown but has an empty title.
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QString());
        QVERIFY(list->horizontalHeader()->isVisible());
        QCOMPARE(list->rowHeight(0), 22);
        // "-" with no row selected changes nothing and writes nothing.
        press(1);
        QCOMPARE(rows(), (QStringList{"a.tmp", "b.log"}));
        // No preferences file exists yet, so nothing was written.
        QVERIFY(!QFile::exists(Module1::PrefsFilePath()));
        // The next store writes the list in its stored form, with the other seven keys.
        press(0);
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), QStringLiteral("a.tmp,b.log"));
        QCOMPARE(SettingsFixture::stored().size(), 8);
    }

    void plusAddsARowOpenForEditing()
    {
        QVERIFY(openWith({"a.tmp"}));
        press(0);
        QCOMPARE(list->RowCount(), 2);
        QCOMPARE(list->EditingRow(), 1);
        // The empty row is not stored, but the preferences are written all the same.
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), QStringLiteral("a.tmp"));
        // The space inside the name is kept as typed.
        typeAndEnd(QStringLiteral("c dat"), Qt::Key_Return);
        QCOMPARE(rows(), (QStringList{"a.tmp", "c dat"}));
        QCOMPARE(Module1::DirFileListItems, (QStringList{"a.tmp", "c dat"}));
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), QStringLiteral("a.tmp,c dat"));
    }

    void plusWhileEditingEndsTheOpenEdit()
    {
        QVERIFY(openWith({"a.tmp"}));
        press(0);
        // Typing without ending the edit; the next "+" must commit this text itself.
        QTest::keyClicks(editor(), QStringLiteral("kept.txt"));
        // The typed name is stored when the next row opens for editing.
        press(0);
        QCOMPARE(rows(), (QStringList{"a.tmp", "kept.txt", ""}));
        QCOMPARE(list->EditingRow(), 2);
        // The empty row being edited adds no trailing comma to the stored form.
        QCOMPARE(Module1::DirFileList, QStringLiteral("a.tmp,kept.txt"));
        // An abandoned empty row goes when the next one opens; only one empty row is ever left.
        press(0);
        QCOMPARE(rows(), (QStringList{"a.tmp", "kept.txt", ""}));
        QCOMPARE(list->EditingRow(), 2);
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), QStringLiteral("a.tmp,kept.txt"));
    }

    void plusLeftEmptyGoesAway_data()
    {
        QTest::addColumn<int>("endKey");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("escape") << int(Qt::Key_Escape);
    }
    void plusLeftEmptyGoesAway()
    {
        QFETCH(int, endKey);
        QVERIFY(openWith({"a.tmp"}));
        press(0);
        QCOMPARE(list->RowCount(), 2);
        // An empty editor ended with either key removes the row instead of storing an empty name.
        typeAndEnd(QString(), Qt::Key(endKey));
        QCOMPARE(rows(), QStringList{"a.tmp"});
        QCOMPARE(Module1::DirFileList, QStringLiteral("a.tmp"));
    }

    void editingAnEntry_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("afterRestart");
        // Column order: typed text, rows afterwards, stored string, items read back from the file.
        QTest::newRow("renamed") << "c.bak" << QStringList{"c.bak", "b.log"} << "c.bak,b.log"
                                 << QStringList{"c.bak", "b.log"};
        // Whitespace is not trimmed, so two spaces are a name of their own and survive a restart.
        QTest::newRow("two spaces kept")
            << "  " << QStringList{"  ", "b.log"} << "  ,b.log" << QStringList{"  ", "b.log"};
        QTest::newRow("emptied entry is dropped")
            << "" << QStringList{"b.log"} << "b.log" << QStringList{"b.log"};
    }
    void editingAnEntry()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, items);
        QFETCH(QString, stored);
        QFETCH(QStringList, afterRestart);
        QVERIFY(openWith({"a.tmp", "b.log"}));
        const QRect cell = list->visualRect(list->model()->index(0, 0));
        // A single click only selects the row; the double click that follows opens its editor.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(list->SelectedRowIndex(), 0);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(list->EditingRow(), 0);
        // The cell becomes a text field while it is being edited.
        QCOMPARE(list->CellTypeAt(0, 0), ARListBox::CellType::TextField);
        QCOMPARE(editor()->text(), QStringLiteral("a.tmp"));
        typeAndEnd(typed, Qt::Key_Return);
        QCOMPARE(rows(), items);
        QCOMPARE(Module1::DirFileListItems, items);
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), stored);
        // The next start reads the stored form back.
        Module1::DirFileListItems.clear();
        Module1::DirFileList.clear();
        Module1::PrefsRead();
        QCOMPARE(Module1::DirFileListItems, afterRestart);
    }

    void keysRemoveTheSelectedRow_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<bool>("written");
        // The last column tells whether a preferences file must exist afterwards. A key with no
        // selection, or a key other than Backspace or Delete, removes and writes nothing.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 1 << QStringList{"a", "c"} << true;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << QStringList{"b", "c"} << true;
        QTest::newRow("backspace, none selected")
            << int(Qt::Key_Backspace) << -1 << QStringList{"a", "b", "c"} << false;
        QTest::newRow("other key") << int(Qt::Key_X) << 1 << QStringList{"a", "b", "c"} << false;
    }
    void keysRemoveTheSelectedRow()
    {
        QFETCH(int, key);
        QFETCH(int, selected);
        QFETCH(QStringList, left);
        QFETCH(bool, written);
        QVERIFY(openWith({"a", "b", "c"}));
        if (selected >= 0)
            list->setRowSelectedAt(selected, true);
        // The list needs focus for the key click to reach its key handling.
        list->setFocus();
        QTest::keyClick(list, Qt::Key(key));
        QCOMPARE(rows(), left);
        QCOMPARE(QFile::exists(Module1::PrefsFilePath()), written);
        if (written)
            QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), left.join(u','));
    }

    void minusRemovesTheSelectedRow()
    {
        QVERIFY(openWith({"a", "b", "c"}));
        list->setRowSelectedAt(1, true);
        press(1);
        QCOMPARE(rows(), (QStringList{"a", "c"}));
        QCOMPARE(Module1::DirFileListItems, (QStringList{"a", "c"}));
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), QStringLiteral("a,c"));
    }

    // One edit of the list x1, x2, x3, started from a file that holds it as "x1,x2,x3,": a write
    // always gives the plain joined form, so "x1,x2,x3," afterwards means nothing was written. A name
    // the stored form would cut at its commas, or that no file can have, is refused with a hint that
    // names what is refused; a typed or pasted one keeps its editor open on Return, and the focus
    // leaving the editor drops it.
    void listEditsAndTheStoredForm_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("hint");
        const QStringList all{"x1", "x2", "x3"};
        // The trailing comma is only there as loaded by startFrom; a write always drops it.
        const QString untouched = QStringLiteral("x1,x2,x3,");
        // "+" writes the list as it adds its empty row.
        const QString plusWritten = QStringLiteral("x1,x2,x3");
        const QString comma = QStringLiteral("A name cannot contain a comma.");
        const QString slash = QStringLiteral("A name cannot contain a slash.");
        const QString lineBreak = QStringLiteral("A name cannot contain a line break: ");
        QTest::newRow("minus, last row") << "minus" << 2 << "" << QStringList{"x1", "x2"} << "x1,x2"
                                         << "";
        QTest::newRow("delete key, first row") << "delete" << 0 << "" << QStringList{"x2", "x3"} << "x2,x3"
                                               << "";
        QTest::newRow("backspace, middle row") << "backspace" << 1 << "" << QStringList{"x1", "x3"} << "x1,x3"
                                               << "";
        QTest::newRow("delete key, last row") << "delete" << 2 << "" << QStringList{"x1", "x2"} << "x1,x2"
                                              << "";
        QTest::newRow("minus, none selected") << "minus" << -1 << "" << all << untouched << "";
        // "+" makes the new row index 3 after x1 to x3; the refusal leaves that row out, but "+"
        // has already written the joined form.
        QTest::newRow("typed a,b") << "type" << 3 << "a,b" << all << plusWritten << comma;
        QTest::newRow("pasted two lines")
            << "paste" << 3 << "alpha\nbeta" << all << plusWritten << lineBreak + "alpha\u23CEbeta";
        QTest::newRow("typed dir/x") << "type" << 3 << "dir/x" << all << plusWritten << slash;
        QTest::newRow("typed a plain name")
            << "type" << 3 << "new name.txt" << QStringList{"x1", "x2", "x3", "new name.txt"}
            << "x1,x2,x3,new name.txt"
            << "";
        // Renaming x2 to a refused name writes nothing and keeps x2.
        QTest::newRow("x2 renamed a,b") << "rename" << 1 << "a,b" << all << untouched << comma;
        QTest::newRow("x2 renamed by pasting two lines")
            << "rename-paste" << 1 << "x2\r\nx4" << all << untouched << lineBreak + "x2\u23CEx4";
        // The row column is -1 because a drop chooses no row; a refused drop stores nothing.
        QTest::newRow("dropped text a,b") << "drop text" << -1 << "a,b" << all << untouched << comma;
        QTest::newRow("dropped text of two lines")
            << "drop text" << -1 << "a\nb" << all << untouched << lineBreak + "a\u23CEb";
        // For "drop file", text is a file name that is created in the fixture's folder; only its
        // name is checked.
        QTest::newRow("dropped file notes,old.txt")
            << "drop file" << -1 << "notes,old.txt" << all << untouched << comma;
    }
    void listEditsAndTheStoredForm()
    {
        QFETCH(QString, edit);
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QStringList, left);
        QFETCH(QString, stored);
        QFETCH(QString, hint);
        QVERIFY(startFrom(QStringLiteral("x1,x2,x3,")));
        QCOMPARE(rows(), (QStringList{"x1", "x2", "x3"}));
        const bool refused = !hint.isEmpty();
        // Ends the edit with Return; a refused name keeps its editor, and the focus leaving drops it.
        const auto end = [&] {
            QLineEdit *e = editor();
            QVERIFY(e);
            QTest::keyClick(e, Qt::Key_Return);
            if (refused) {
                // The editor commits after the key; the hint says it was refused.
                QTRY_COMPARE(w->InfoLine->text(), hint);
                QCOMPARE(list->EditingRow(), row);
                QCOMPARE(editor(), e);
                QCOMPARE(e->text(), text);
                // Moving the focus away is what drops a refused edit that Return kept open.
                page->CheckBoxVirusBarrier->setFocus();
            }
            QTRY_COMPARE(list->EditingRow(), -1);
        };

        if (edit == "minus" || edit == "delete" || edit == "backspace") {
            if (row >= 0)
                list->setRowSelectedAt(row, true);
            if (edit == "minus") {
                press(1);
            } else {
                list->setFocus();
                QTest::keyClick(list, edit == "delete" ? Qt::Key_Delete : Qt::Key_Backspace);
            }
        } else if (edit == "type" || edit == "paste" || edit == "rename" || edit == "rename-paste") {
            if (edit.startsWith("rename")) {
                list->setRowSelectedAt(row, true);
                // Calls the page's double-press handler directly to open the selected row for
                // editing, instead of sending a mouse double-click.
                page->ListboxDeleteUserFiles_DoublePressed(list);
            } else {
                press(0);
            }
            QCOMPARE(list->EditingRow(), row);
            QLineEdit *e = editor();
            QVERIFY(e);
            e->selectAll();
            if (edit.endsWith("paste")) {
                // A paste sends a multi-line text into the editor in one step, which typing cannot
                // do with Return.
                QApplication::clipboard()->setText(text);
                QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClick(e, Qt::Key_Backspace);
                QTest::keyClicks(e, text);
            }
            // The editor must hold exactly the text under test before the edit ends, so the
            // refusal is judged on that text.
            QCOMPARE(e->text(), text);
            end();
            // Stops here when a check inside end() failed, before the later checks give misleading
            // failures.
            if (QTest::currentTestFailed())
                return;
        } else {
            QMimeData data;
            if (edit == "drop text") {
                data.setText(text);
            } else {
                // A real file is needed so the dropped URL names an existing file in the private
                // folder.
                const QString path = fx.dir.path() + u'/' + text;
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.close();
                data.setUrls({QUrl::fromLocalFile(path)});
            }
            drag(data, true);
        }

        QCOMPARE(rows(), left);
        QCOMPARE(Module1::DirFileListItems, left);
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), stored);
        QCOMPARE(w->InfoLine->text(), hint);
        // Refusals appear only in the info line, never as a message box.
        QVERIFY(fx.boxes.isEmpty());
        // The next start reads back the very list the user saw.
        resetPreferences();
        // Reading back after resetPreferences shows that what was stored parses to exactly the
        // rows that were shown.
        Module1::PrefsRead();
        QCOMPARE(Module1::DirFileListItems, left);
    }

    // The refused name is still there to correct: mended, Return takes it.
    void refusedNameCanBeCorrected()
    {
        QVERIFY(openWith({"a.tmp"}));
        press(0);
        QTest::keyClicks(editor(), QStringLiteral("notes,old.txt"));
        QTest::keyClick(editor(), Qt::Key_Return);
        QTRY_VERIFY(!w->InfoLine->text().isEmpty());
        QLineEdit *e = editor();
        QVERIFY(e);
        QCOMPARE(e->text(), QStringLiteral("notes,old.txt"));
        // "notes," is 6 characters, so the cursor sits after the comma; Backspace removes it and
        // "-" gives "notes-old.txt".
        e->setCursorPosition(6);
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, QStringLiteral("-"));
        QTest::keyClick(e, Qt::Key_Return);
        QTRY_COMPARE(list->EditingRow(), -1);
        QCOMPARE(rows(), (QStringList{"a.tmp", "notes-old.txt"}));
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(),
                 QStringLiteral("a.tmp,notes-old.txt"));
    }

    // Escape drops a refused name with its row, and the hint that refused it goes with the edit.
    void escapeAfterARefusalClearsTheHint()
    {
        QVERIFY(openWith({"a.tmp"}));
        press(0);
        QTest::keyClicks(editor(), QStringLiteral("notes,old.txt"));
        QTest::keyClick(editor(), Qt::Key_Return);
        QTRY_VERIFY(!w->InfoLine->text().isEmpty());
        QTest::keyClick(editor(), Qt::Key_Escape);
        QTRY_COMPARE(list->EditingRow(), -1);
        QCOMPARE(rows(), QStringList{"a.tmp"});
        QCOMPARE(w->InfoLine->text(), QString());
    }

    // The row that "+" adds is seen at once: its open editor draws a frame, not only a caret.
    void plusRowShowsItsEditor()
    {
        QVERIFY(openWith({"a.tmp"}));
        press(0);
        QLineEdit *e = editor();
        QVERIFY(e);
        QCOMPARE(e->text(), QString());
        // Compares the pixels at the left and right edges, halfway down, with the centre; both
        // must differ for there to be a frame.
        const QImage picture = e->grab().toImage();
        const int middle = picture.height() / 2;
        const QColor inside = picture.pixelColor(picture.width() / 2, middle);
        QVERIFY2(picture.pixelColor(0, middle) != inside &&
                     picture.pixelColor(picture.width() - 1, middle) != inside,
                 "the editor has no frame");
    }

    // After "+" the new row is the selection, before and after its name is committed, so "-" takes
    // the new row and never the one selected before.
    void minusAfterPlusRemovesTheNewRow_data()
    {
        QTest::addColumn<int>("selectedBefore");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("endKey");
        const int ret = Qt::Key_Return;
        QTest::newRow("older row selected, new row still empty") << 0 << "" << ret;
        QTest::newRow("older row selected, new name committed") << 0 << "c.dat" << ret;
        QTest::newRow("none selected, new name committed") << -1 << "c.dat" << ret;
        QTest::newRow("last row selected, new name committed") << 1 << "c.dat" << ret;
        // Tab ends the edit and leaves the list for the "+"/"-" control.
        QTest::newRow("older row selected, new name committed by Tab") << 0 << "c.dat" << int(Qt::Key_Tab);
    }
    void minusAfterPlusRemovesTheNewRow()
    {
        QFETCH(int, selectedBefore);
        QFETCH(QString, typed);
        QFETCH(int, endKey);
        QVERIFY(openWith({"a.tmp", "b.log"}));
        if (selectedBefore >= 0)
            list->setRowSelectedAt(selectedBefore, true);
        press(0);
        // The new row, index 2, is selected whatever was selected before.
        QCOMPARE(list->SelectedRowIndex(), 2);
        if (!typed.isEmpty()) {
            typeAndEnd(typed, Qt::Key(endKey));
            QCOMPARE(rows(), (QStringList{"a.tmp", "b.log", typed}));
            QCOMPARE(list->SelectedRowIndex(), 2);
            if (endKey == Qt::Key_Tab)
                QCOMPARE(QApplication::focusWidget(), page->SegmentedControl1);
        }
        // Must remove the new row at index 2, leaving the two older names stored.
        press(1);
        QCOMPARE(rows(), (QStringList{"a.tmp", "b.log"}));
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(), QStringLiteral("a.tmp,b.log"));
    }

    void droppedTextBecomesAnEntry()
    {
        QVERIFY(openWith({"a.tmp"}));
        QMimeData data;
        data.setText(QStringLiteral("desktop.ini"));
        drag(data, true);
        QCOMPARE(rows(), (QStringList{"a.tmp", "desktop.ini"}));
        QCOMPARE(list->SelectedRowIndex(), 1);
        QCOMPARE(list->EditingRow(), 1);
        // The dropped entry is left open for editing as a text field, but it is already stored.
        QCOMPARE(list->CellTypeAt(1, 0), ARListBox::CellType::TextField);
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(),
                 QStringLiteral("a.tmp,desktop.ini"));
        // An accepted drop does not show the stop picture.
        QVERIFY(!page->CanvasStop->isVisible());
    }

    void droppedFileBecomesItsName()
    {
        // An empty list, so DirFileList is the empty join.
        QVERIFY(openWith({}));
        const QString path = fx.dir.path() + "/Report 2024.doc";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Focus starts elsewhere, so the check below shows that the drop itself moves focus into
        // the list or into its editor, which is a child of the list.
        page->CheckBoxVirusBarrier->setFocus();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        // A file manager also offers the address as text; that is the file again, not a second entry.
        data.setText(QUrl::fromLocalFile(path).toString());
        drag(data, true);
        // Only the file name is kept, with its space; the URL text does not add a second row.
        QCOMPARE(rows(), QStringList{"Report 2024.doc"});
        QCOMPARE(list->SelectedRowIndex(), 0);
        QCOMPARE(list->EditingRow(), 0);
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus == list || list->isAncestorOf(focus));
        QCOMPARE(SettingsFixture::stored().value("DirFileList").toString(),
                 QStringLiteral("Report 2024.doc"));
    }

    void draggedFolderIsRefused()
    {
        QVERIFY(openWith({"a.tmp"}));
        QDir(fx.dir.path()).mkdir(QStringLiteral("Holiday Photos"));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(fx.dir.path() + "/Holiday Photos")});
        // Hovering without dropping is enough to show the hint and the stop picture.
        drag(data, false);
        QCOMPARE(w->InfoLine->text(), QStringLiteral("DIR=Holiday Photos"));
        QVERIFY(page->CanvasStop->isVisible());
        QCOMPARE(page->CanvasStop->pos(), QPoint(143, 100));
        // Leaving hides the picture and keeps the hint.
        QDragLeaveEvent leave;
        // The leave event is sent to the viewport, which is where the drag events went.
        QApplication::sendEvent(list->viewport(), &leave);
        QVERIFY(!page->CanvasStop->isVisible());
        QCOMPARE(w->InfoLine->text(), QStringLiteral("DIR=Holiday Photos"));

        // A drop adds and stores nothing; the picture stays until the mouse leaves the list.
        drag(data, true);
        QCOMPARE(rows(), QStringList{"a.tmp"});
        QVERIFY(!QFile::exists(Module1::PrefsFilePath()));
        QVERIFY(page->CanvasStop->isVisible());
        // The picture is hidden by the mouse leaving the list widget itself, not by a drag leave.
        QEvent mouseExit(QEvent::Leave);
        QApplication::sendEvent(list, &mouseExit);
        QVERIFY(!page->CanvasStop->isVisible());
        // A page switch clears the hint.
        w->ToolbarSettings1->tbDelete->trigger();
        QVERIFY(w->InfoLine->text().isEmpty());
    }

    void plusMinusHints_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("hint");
        QTest::newRow("left edge") << 0 << "Add entry";
        // 104 px split into halves: x 0 to 51 is "+" and x 52 to 103 is "-".
        QTest::newRow("last point of the left half") << 51 << "Add entry";
        QTest::newRow("first point of the right half") << 52 << "Delete entry";
        QTest::newRow("right edge") << 103 << "Delete entry";
    }
    void plusMinusHints()
    {
        QFETCH(int, x);
        QFETCH(QString, hint);
        QVERIFY(openWith({}));
        SegmentedControl *control = page->SegmentedControl1;
        QCOMPARE(control->size(), QSize(104, 22));
        QTest::mouseMove(control, QPoint(x, 12));
        QTRY_COMPARE(w->InfoLine->text(), hint);
        QEvent leave(QEvent::Leave);
        // Leaving the control clears its hint right away, with no wait.
        QApplication::sendEvent(control, &leave);
        QVERIFY(w->InfoLine->text().isEmpty());
    }

    void rowsArePaintedEvenAndOdd()
    {
        QVERIFY(openWith({"a", "b", "c", "d"}));
        const QColor even(0x10, 0x20, 0x30), odd(0x40, 0x50, 0x60), orange(0xFF, 0x80, 0x00);
        // The colours are changed after opening; the grab repaints, so the rows show these values
        // and not the ones from reset.
        Module1::RowColorEven = even;
        Module1::RowColorOdd = odd;
        QImage shot = list->viewport()->grab().toImage();
        for (int r = 0; r < 4; ++r)
            QCOMPARE(pixel(shot, list, r), r % 2 == 0 ? even : odd);

        list->setRowSelectedAt(1, true);
        shot = list->viewport()->grab().toImage();
        QCOMPARE(pixel(shot, list, 0), even);
        QCOMPARE(pixel(shot, list, 1), orange);
        QCOMPARE(pixel(shot, list, 2), even);

        // Moving the selection gives the old row its parity colour back.
        list->setRowSelectedAt(2, true);
        // New row colours (an appearance change) show at the next paint; the selection colour stays.
        Module1::RowColorEven = QColor(0x22, 0x22, 0x22);
        Module1::RowColorOdd = QColor(0x33, 0x33, 0x33);
        shot = list->viewport()->grab().toImage();
        // Row 1 is no longer selected and row 3 was never selected, so both show the new odd
        // colour.
        QCOMPARE(pixel(shot, list, 1), QColor(0x33, 0x33, 0x33));
        QCOMPARE(pixel(shot, list, 2), orange);
        QCOMPARE(pixel(shot, list, 3), QColor(0x33, 0x33, 0x33));
    }

    void selectedRowIsCompleteAndBold_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("complete");
        QTest::newRow("no selection, even row") << -1 << 0 << false;
        QTest::newRow("no selection, odd row") << -1 << 1 << false;
        QTest::newRow("the selected row") << 1 << 1 << true;
        QTest::newRow("another row") << 1 << 2 << false;
    }
    void selectedRowIsCompleteAndBold()
    {
        QFETCH(int, selected);
        QFETCH(int, row);
        QFETCH(bool, complete);
        QVERIFY(openWith({"a", "b", "c"}));
        if (selected >= 0)
            list->setRowSelectedAt(selected, true);
        // Filled black first, so any part of the cell the call leaves unpainted would show up at
        // the corners.
        QImage cell(50, 22, QImage::Format_RGB32);
        cell.fill(Qt::black);
        QPainter g(&cell);
        // Bold is preset to the opposite of the expected value, so the later check proves that the
        // call sets it.
        list->Bold = !complete;
        // Returns true only for the selected row; it paints the whole 50x22 cell, which is checked
        // at two opposite corners.
        QCOMPARE(list->PaintCellBackground(g, cell.size(), row, 0), complete);
        g.end();
        QCOMPARE(list->Bold, complete);
        const QColor expected = complete ? QColor(0xFF, 0x80, 0x00)
                                         : (row % 2 == 0 ? Module1::RowColorEven : Module1::RowColorOdd);
        QCOMPARE(cell.pixelColor(0, 0), expected);
        QCOMPARE(cell.pixelColor(49, 21), expected);
    }

    void updateItemsRepaintsTheList()
    {
        QVERIFY(openWith({"a", "b"}));
        // Counts the paint events that reach the viewport without filtering them out.
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::Paint)
                    ++paints;
                return false;
            }
        } counter;
        QTRY_VERIFY(list->viewport()->isVisible());
        // Deliver every paint the opening asked for, so a paint counted later can only be a new request.
        const auto settle = [] {
            // Three rounds of posted events and event processing let the paints requested by
            // opening and by installing the filter arrive before counting starts.
            for (int i = 0; i < 3; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
            }
        };
        settle();
        list->viewport()->installEventFilter(&counter);
        settle();
        QCOMPARE(counter.paints, 0);
        w->UpdateItems();
        // QTRY because the repaint that UpdateItems asks for is delivered later, not during the
        // call.
        QTRY_VERIFY(counter.paints > 0);
    }
};

// Creates the application object and runs every private slot, with init before each test.
QTEST_MAIN(TestSettingsList)
#include "test_settings_list.moc"
