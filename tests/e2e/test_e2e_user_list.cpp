// End to end: the user's file list as typed in the settings window, read back at the next start,
// decides what a cleaning of a real FAT volume deletes. The real worker executables, the stand-in
// tools and a FUSE-mounted volume do the work.
#include "cleaning/Window1.h"
#include "common/CellEditor.h"
#include "common/Preferences.h"
#include "common/TestMain.h"
#include "common/Windows.h"
#include "core/Module1.h"
#include "e2e/VolumeDrag.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "settings/ARListBox.h"
#include "settings/ContainerDelete.h"
#include "settings/ToolbarSettings.h"
#include "settings/WindowSettings.h"
#include "widgets/SegmentedControl.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

class TestE2EUserList : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    QStringList m_boxes;

    static QStringList rows(const ARListBox *list)
    {
        QStringList texts;
        for (int r = 0; r < list->RowCount(); ++r)
            texts << list->CellTextAt(r, 0);
        return texts;
    }

    // As a user adds a name: "+", the name typed into the new row, Return.
    // Types a name into a new row and ends it with Return. A refused name stays in its editor with the
    // hint; the next edit drops it.
    static void addByTyping(ContainerDelete *page, const QString &name, const QString &refusedHint = {})
    {
        ARListBox *list = page->ListboxDeleteUserFiles;
        QTest::mouseClick(page->SegmentedControl1, Qt::LeftButton, {}, QPoint(26, 12));
        QLineEdit *editor = openCellEditor(list);
        QVERIFY(editor);
        QTest::keyClicks(editor, name);
        QTest::keyClick(editor, Qt::Key_Return);
        if (refusedHint.isEmpty()) {
            QTRY_COMPARE(list->EditingRow(), -1);
            return;
        }
        QTRY_COMPARE(WindowSettings::instance()->InfoLine->text(), refusedHint);
        QCOMPARE(list->EditingRow(), list->LastRowIndex());
        QCOMPARE(editor->text(), name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit());
        Bundle::putToolsOnPath();
        Dialogs::setMessageBoxHandler([this](const QString &text) { m_boxes << text; });
    }

    void cleanup()
    {
        // A run cut short by a failed check must not act on later volumes.
        if (Window1 *w = Window1::existing()) {
            w->TimerClean->stop();
            w->TimerWorker->stop();
            delete w;
        }
        closeAll();
    }

    // "notes,old.txt" is refused when typed in, so neither the whole name nor the pieces an old
    // stored list would have been cut into ever reach a cleaning; the name typed beside it does.
    void refusedNameLeavesItsPiecesOnTheVolume()
    {
        PX_MAKE_VOLUME(vol, TestVolume::Kind::Fat32, "Card");
        const QString root = vol.mountPoint();
        const QStringList fresh = Junk::listTree(root);
        const QStringList kept = {"notes", "old.txt", "notes,old.txt", "Docs/notes", "Docs/old.txt"};
        const QStringList listed = {"junk.tmp", "Docs/junk.tmp"};
        for (const QString &f : kept + listed)
            QVERIFY2(writeFile(root + u'/' + f, "the bytes of " + f.toUtf8() + '\n'), qPrintable(f));
        const QHash<QString, QByteArray> sums = Junk::checksums(root, kept);

        resetPreferences();
        WindowSettings *settings = openSingleWindow<WindowSettings>();
        QVERIFY(settings);
        settings->ToolbarSettings1->tbDelete->trigger();
        ContainerDelete *page = settings->ContainerDelete1;
        page->CheckBoxEnableDeleteUserFiles->click();
        QVERIFY(page->ListboxDeleteUserFiles->isVisible());
        addByTyping(page, QStringLiteral("notes,old.txt"), QStringLiteral("A name cannot contain a comma."));
        addByTyping(page, QStringLiteral("junk.tmp"));
        QCOMPARE(rows(page->ListboxDeleteUserFiles), QStringList{"junk.tmp"});
        QVERIFY(closeSingleWindow<WindowSettings>());

        // The next start of the application.
        resetPreferences();
        Module1::PrefsRead();
        QVERIFY(Module1::DeleteUserSelectedFiles);
        QCOMPARE(Module1::DirFileListItems, QStringList{"junk.tmp"});

        Window1 *w = Window1::instance();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(dragOntoDropTarget(w, root));
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QVERIFY(w->isCleaning());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        QVERIFY(w->ProtokollText->Text().contains(QStringLiteral("\fDelete user specific files")));
        QVERIFY2(m_boxes.isEmpty(), qPrintable(m_boxes.join(u'\n')));

        QVERIFY(!vol.isMounted());
        QVERIFY2(vol.remount(true), qPrintable(vol.error()));
        QStringList expected = fresh + kept;
        expected << QStringLiteral("Docs");
        expected.sort();
        QCOMPARE(Junk::listTree(root), expected);
        QCOMPARE(Junk::checksums(root, kept), sums);
    }
};

PX_TEST_MAIN(TestE2EUserList)
#include "test_e2e_user_list.moc"
