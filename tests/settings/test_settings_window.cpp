/*
 * Qt Test suite that drives the settings window through a shared SettingsFixture and checks its
 * pages, heights, open flag, check boxes and what they store. Each test opens the window with
 * fx.openWindow() and then triggers toolbar actions, clicks boxes, resizes or sends mouse events.
 * It checks the selected page, the content height, the Module1 static flags and what the fixture
 * reads back from the preferences file. initTestCase sets the fixture up once, init resets it
 * before every test function and data row, and cleanupTestCase closes the window. Tests that
 * install their own message-box handler or change PURVANEX_CONFIG_DIR call fx.setUp() again before
 * they end.
 */
#include "SettingsFixture.h"

#include "core/Module1.h"
#include "core/MoveCompleteWindow.h"
#include "settings/ARListBox.h"
#include "settings/CheckBoxPages.h"
#include "settings/ContainerDelete.h"
#include "settings/ToolbarSettings.h"
#include "widgets/Canvas.h"
#include "widgets/PagePanel.h"
#include "widgets/SegmentedControl.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWindow>

// The settings window: opening, page switching and heights, the open flag, the check boxes and what
// they store.
class TestSettingsWindow : public QObject {
    Q_OBJECT

    SettingsFixture fx;

    // Finds a toolbar action by object name among the children of ToolbarSettings1; findChild
    // gives nullptr when no child has that name, and the callers dereference the result directly.
    static QAction *button(WindowSettings *w, const QString &name)
    {
        return w->ToolbarSettings1->findChild<QAction *>(name);
    }

    // Searches the whole window recursively, so a check box is found on any page, whether or not
    // that page is shown.
    static QCheckBox *box(WindowSettings *w, const QString &name) { return w->findChild<QCheckBox *>(name); }

    // Maps a preference key to the address of its Module1 static bool, so a test can read or set
    // the live value through one pointer. Keys not in the table, DirFileList among them, give
    // nullptr from QHash::value.
    static bool *property(const QString &key)
    {
        // A function-local static, so the table is built once, on the first call, and reused by
        // every later call.
        static const QHash<QString, bool *> props{
            {"EnableDisabledHDD", &Module1::EnableDisabledHDD},
            {"EnableNotify", &Module1::EnableNotify},
            {"DeleteVBT5File", &Module1::DeleteVBT5File},
            {"DeleteThumbsDB", &Module1::DeleteThumbsDB},
            {"DeleteUserSelectedFiles", &Module1::DeleteUserSelectedFiles},
            {"CheckForUpdateOnStartup", &Module1::CheckForUpdateOnStartup},
            {"PlaySound", &Module1::PlaySound},
        };
        return props.value(key);
    }

private slots:
    // A QVERIFY failure in initTestCase aborts the whole run, so no test runs without a working
    // fixture.
    void initTestCase() { QVERIFY(fx.setUp()); }

    void init() { fx.reset(); }
    void cleanupTestCase() { fx.closeWindow(); }

    void opensOnTheNotificationPage_data()
    {
        QTest::addColumn<bool>("deleteUserFiles");
        QTest::newRow("user files off") << false;
        QTest::newRow("user files on") << true;
    }
    void opensOnTheNotificationPage()
    {
        QFETCH(bool, deleteUserFiles);
        // Set before openWindow so the new window is built with this value; the checks below
        // compare the delete page's controls against it.
        Module1::DeleteUserSelectedFiles = deleteUserFiles;
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Preferences"));
        QCOMPARE(w->PagePanel1->SelectedPanelIndex(), 0);
        QVERIFY(w->PagePanel1->page(0)->isVisible());
        QVERIFY(!w->PagePanel1->page(2)->isVisible());
        // 109 is the notification page's height, the same value the toolbar test expects after
        // pressing tbNotify.
        QCOMPARE(w->contentHeight(), 109);
        QCOMPARE(w->centralWidget()->width(), 402);
        QVERIFY(button(w, "tbNotify")->isChecked());
        QVERIFY(w->InfoLine->text().isEmpty());
        QVERIFY(Module1::WindowSettingsIsOpen);
        // Opening stores nothing.
        QVERIFY(!QFile::exists(Module1::PrefsFilePath()));
        QVERIFY(fx.boxes.isEmpty());
        // The user-files box, its list and the "+"/"-" control agree from the start.
        ContainerDelete *page = w->ContainerDelete1;
        QCOMPARE(page->CheckBoxEnableDeleteUserFiles->isChecked(), deleteUserFiles);
        // isVisibleTo(page) judges the controls relative to their own page, because page 2 itself
        // is hidden while page 0 is selected.
        QCOMPARE(page->ListboxDeleteUserFiles->isVisibleTo(page), deleteUserFiles);
        QCOMPARE(page->SegmentedControl1->isVisibleTo(page), deleteUserFiles);
        QVERIFY(!page->CanvasStop->isVisibleTo(page));
        // A second request gives the same window.
        QCOMPARE(WindowSettings::instance(), w);
        QCOMPARE(w->findChildren<ContainerDelete *>().size(), 1);
    }

    void pagesLieWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("growsInHeight");
        QTest::newRow("notify") << "ContainerNotify1" << 0 << 54 << false;
        QTest::newRow("ext hdd") << "ContainerExtHDD1" << 1 << 20 << false;
        QTest::newRow("delete") << "ContainerDelete1" << 2 << 250 << true;
        QTest::newRow("update") << "ContainerUpdate1" << 3 << 20 << false;
    }
    void pagesLieWhereTheLayoutPutsThem()
    {
        QFETCH(QString, name);
        QFETCH(int, page);
        QFETCH(int, height);
        QFETCH(bool, growsInHeight);
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        QWidget *container = w->findChild<QWidget *>(name);
        QVERIFY(container);
        // Each container must sit directly on the panel page given by its data row.
        QCOMPARE(container->parentWidget(), w->PagePanel1->page(page));
        // At the design size (402 x 290) every page sits at 20, 20 with its design size.
        w->setContentHeight(290);
        QCOMPARE(container->geometry(), QRect(20, 20, 362, height));
        // Wider and taller: all pages widen, only the delete page also grows in height.
        w->resize(w->width() + 100, w->height() + 60);
        // The page is made the selected one after the resize and before its geometry is read.
        w->PagePanel1->setSelectedPanelIndex(page);
        QCOMPARE(container->geometry(), QRect(20, 20, 462, growsInHeight ? height + 60 : height));
    }

    void toolbarSwitchesPageAndHeight_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("deleteUserFiles");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("height");
        QTest::newRow("notify") << "tbNotify" << false << 0 << 109;
        QTest::newRow("ext hdd") << "tbDisk" << false << 1 << 75;
        QTest::newRow("delete, short") << "tbDelete" << false << 2 << 116;
        // The delete page has two heights: 116 without the user-file list and 290 with it.
        QTest::newRow("delete, tall") << "tbDelete" << true << 2 << 290;
        QTest::newRow("update") << "tbUpdate" << false << 3 << 74;
    }
    void toolbarSwitchesPageAndHeight()
    {
        QFETCH(QString, item);
        QFETCH(bool, deleteUserFiles);
        QFETCH(int, page);
        QFETCH(int, height);
        Module1::DeleteUserSelectedFiles = deleteUserFiles;
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        const int width = w->width();
        // Before each press, a hint text and a different height are set, so every check shows what
        // the press itself restores.
        for (int round = 0; round < 2; ++round) {
            // The second press of the same button repeats its steps, also after the user resized.
            w->InfoLine->setText(QStringLiteral("DIR=somewhere"));
            w->setContentHeight(200);
            button(w, item)->trigger();
            QCOMPARE(w->PagePanel1->SelectedPanelIndex(), page);
            QVERIFY(w->PagePanel1->page(page)->isVisible());
            QCOMPARE(w->contentHeight(), height);
            QCOMPARE(w->width(), width);
            QVERIFY(w->InfoLine->text().isEmpty());
            QVERIFY(button(w, item)->isChecked());
        }
        // The panel always ends 20 points above the bottom edge, with the hint label in that strip.
        QCOMPARE(w->PagePanel1->geometry(), QRect(0, 0, 402, height - 20));
        QCOMPARE(w->InfoLine->geometry(), QRect(18, height - 20, 364, 20));
    }

    void unknownToolbarItemChangesNothing()
    {
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        // Switching to page 1 (height 75) first makes the unchanged state differ from the opening
        // one.
        button(w, "tbDisk")->trigger();
        w->InfoLine->setText(QStringLiteral("hint"));
        QAction stranger(QStringLiteral("Other"));
        stranger.setObjectName(QStringLiteral("tbOther"));
        // Calls the handler directly with an action whose name matches no toolbar item.
        w->ToolbarSettings1_Pressed(w->ToolbarSettings1, &stranger);
        QCOMPARE(w->PagePanel1->SelectedPanelIndex(), 1);
        QCOMPARE(w->contentHeight(), 75);
        QCOMPARE(w->InfoLine->text(), QStringLiteral("hint"));
    }

    void openFlagFollowsEveryClose_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("close()") << 0;
        QTest::newRow("title bar close") << 1;
        QTest::newRow("all windows closed at quit") << 2;
        QTest::newRow("destroyed without closing") << 3;
    }
    void openFlagFollowsEveryClose()
    {
        // 0 and 1 close through the widget and through its native window, 2 closes every window,
        // and 3 deletes the window with no close at all.
        QFETCH(int, how);
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        button(w, "tbDelete")->trigger();
        QVERIFY(Module1::WindowSettingsIsOpen);
        switch (how) {
        case 0:
            QVERIFY(w->close());
            break;
        case 1:
            QVERIFY(w->windowHandle()->close());
            break;
        case 2:
            QApplication::closeAllWindows();
            break;
        default:
            delete w;
            break;
        }
        // The flag must already be cleared at this point; it is checked again after fx.gone().
        QVERIFY(!Module1::WindowSettingsIsOpen);
        QVERIFY(fx.gone());
        QVERIFY(!Module1::WindowSettingsIsOpen);
        // The next request builds a fresh window, on the first page again.
        WindowSettings *again = fx.openWindow();
        QVERIFY(again);
        QVERIFY(Module1::WindowSettingsIsOpen);
        QCOMPARE(again->PagePanel1->SelectedPanelIndex(), 0);
        QCOMPARE(again->contentHeight(), 109);
    }

    void checkBoxStoresAndWritesAllKeys_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("key");
        QTest::newRow("notify") << "tbNotify"
                                << "CheckBoxNotify"
                                << "EnableNotify";
        QTest::newRow("sound") << "tbNotify"
                               << "cbPlaySound"
                               << "PlaySound";
        QTest::newRow("ext hdd") << "tbDisk"
                                 << "CheckBoxEnableDisabledHDD1"
                                 << "EnableDisabledHDD";
        QTest::newRow("update") << "tbUpdate"
                                << "CheckBoxCheckForUpdate"
                                << "CheckForUpdateOnStartup";
        QTest::newRow("vbt5") << "tbDelete"
                              << "CheckBoxVirusBarrier"
                              << "DeleteVBT5File";
        QTest::newRow("thumbs") << "tbDelete"
                                << "CheckBoxEnableDeleteThumbs"
                                << "DeleteThumbsDB";
        QTest::newRow("user files") << "tbDelete"
                                    << "CheckBoxEnableDeleteUserFiles"
                                    << "DeleteUserSelectedFiles";
    }
    void checkBoxStoresAndWritesAllKeys()
    {
        QFETCH(QString, item);
        QFETCH(QString, boxName);
        QFETCH(QString, key);
        // Known list values, so the written DirFileList string can be compared exactly.
        Module1::DirFileListItems = {QStringLiteral("a.tmp"), QStringLiteral("b.log")};
        Module1::DirFileList = QStringLiteral("a.tmp,b.log");
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        button(w, item)->trigger();
        QCheckBox *b = box(w, boxName);
        QVERIFY(b);
        QVERIFY(b->isVisible());
        bool *prop = property(key);
        // Kept so the property can be put back to its old value before the file is read again.
        const bool before = *prop;
        // Each box opens showing its property: only "Play sound" starts checked.
        QCOMPARE(b->isChecked(), before);
        // After fx.reset only PlaySound starts true; this assert holds for all seven rows.
        QCOMPARE(before, key == QLatin1String("PlaySound"));

        // The click lands 8 points in from the left, at half height, on the box's own area, so it
        // toggles the box as a user would.
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
        QCOMPARE(b->isChecked(), !before);
        QCOMPARE(*prop, !before);

        // One change writes all eight keys, each with the value of its property.
        const QJsonObject s = fx.stored();
        // Eight keys: the seven booleans in property() plus DirFileList.
        QCOMPARE(s.size(), 8);
        for (const QString &k : preferenceKeys()) {
            QVERIFY2(s.contains(k), qPrintable(k));
            if (k == QLatin1String("DirFileList"))
                QCOMPARE(s.value(k).toString(), QStringLiteral("a.tmp,b.log"));
            else
                QCOMPARE(s.value(k).toBool(), *property(k));
        }

        // After a restart (the properties read back from the file), a new window shows the stored value.
        fx.closeWindow();
        *prop = before;
        // The property was put back to its old value, so only reading the file can make the new
        // window show !before.
        Module1::PrefsRead();
        WindowSettings *again = fx.openWindow();
        QVERIFY(again);
        QCOMPARE(box(again, boxName)->isChecked(), !before);
    }

    void notifyBoxActivatesBeforeWriting()
    {
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        QCheckBox *b = w->ContainerNotify1->CheckBoxNotify;
        QList<QJsonValue> storedAtMessage;
        // Records each message together with the EnableNotify value stored at that moment, which
        // shows whether the write came before or after the message.
        Dialogs::setMessageBoxHandler([&](const QString &t) {
            fx.boxes << t;
            storedAtMessage << SettingsFixture::stored().value(QStringLiteral("EnableNotify"));
        });
        for (int round = 0; round < 2; ++round) {
            b->click();
            // Activation (here: no notification service) comes before the preferences are written.
            QCOMPARE(fx.boxes, QStringList{QStringLiteral("NSUserNotification is not available.")});
            // An absent key also reads as false here, so this holds whether or not the file exists
            // yet.
            QVERIFY(!storedAtMessage.last().toBool());
            QCOMPARE(fx.stored().value(QStringLiteral("EnableNotify")).toBool(), true);
            QVERIFY(b->isChecked());
            QVERIFY(Module1::EnableNotify);
            // Unchecking only stores and writes.
            b->click();
            QCOMPARE(fx.boxes.size(), 1);
            QCOMPARE(fx.stored().value(QStringLiteral("EnableNotify")).toBool(), false);
            QVERIFY(!Module1::EnableNotify);
            fx.boxes.clear();
        }
        // Runs after this test has replaced the message-box handler with one of its own.
        fx.setUp();
    }

    void userFilesBoxResizesTheWindow()
    {
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        ContainerDelete *page = w->ContainerDelete1;
        button(w, "tbDelete")->trigger();
        QCOMPARE(w->contentHeight(), 116);
        QList<int> heightAtWrite;
        // A failing write shows its message; at that moment the height has already changed.
        qputenv("PURVANEX_CONFIG_DIR", (fx.dir.path() + "/not-a-folder/prefs").toLocal8Bit());
        QFile blocker(fx.dir.path() + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Dialogs::setMessageBoxHandler([&](const QString &t) {
            fx.boxes << t;
            heightAtWrite << w->contentHeight();
        });

        page->CheckBoxEnableDeleteUserFiles->click();
        // Checking adds 174: 116 + 174 = 290.
        QCOMPARE(w->contentHeight(), 290);
        QVERIFY(page->ListboxDeleteUserFiles->isVisible());
        QVERIFY(page->SegmentedControl1->isVisible());
        // The list starts at y 78 and is 140 high; the control is 10 below it at y 228, and 228 +
        // 22 = 250, which is the page's height.
        QCOMPARE(page->ListboxDeleteUserFiles->geometry(), QRect(20, 78, 342, 140));
        // Under the list, ending where the page ends, so it shows whole.
        QCOMPARE(page->SegmentedControl1->geometry(), QRect(20, 228, 104, 22));
        // The visible region equals the whole rect, so no part of the control is clipped.
        QCOMPARE(page->SegmentedControl1->visibleRegion(), QRegion(page->SegmentedControl1->rect()));
        QVERIFY(Module1::DeleteUserSelectedFiles);
        QCOMPARE(fx.boxes, QStringList{QStringLiteral("Can not write preferences")});
        QCOMPARE(heightAtWrite, QList<int>{290});

        page->CheckBoxEnableDeleteUserFiles->click();
        QCOMPARE(w->contentHeight(), 116);
        QVERIFY(!page->ListboxDeleteUserFiles->isVisible());
        QVERIFY(!page->SegmentedControl1->isVisible());
        QVERIFY(!Module1::DeleteUserSelectedFiles);
        QCOMPARE(heightAtWrite, (QList<int>{290, 116}));

        // The step is relative to the height the user left the window at.
        w->setContentHeight(150);
        page->CheckBoxEnableDeleteUserFiles->click();
        QCOMPARE(w->contentHeight(), 324);
        page->CheckBoxEnableDeleteUserFiles->click();
        QCOMPARE(w->contentHeight(), 150);
        fx.setUp();
        // Puts the config folder back to the fixture's, after the blocked path set above.
        qputenv("PURVANEX_CONFIG_DIR", fx.dir.path().toLocal8Bit());
    }

    // The user-file box makes the window taller: near the screen's bottom it moves up as far as it
    // grew past it, and shrinking moves it nowhere; one the user put partly below the screen stays there.
    void growingKeepsTheWindowOnTheScreen()
    {
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        // Frame geometry is only reliable once the window is mapped and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        ContainerDelete *page = w->ContainerDelete1;
        button(w, "tbDelete")->trigger();
        const QRect area = w->screen()->availableGeometry();
        // Moves the window, then waits until the window system reports the requested frame
        // position.
        const auto frameAt = [w](const QPoint &topLeft) {
            w->move(topLeft);
            QTRY_COMPARE(w->frameGeometry().topLeft(), topLeft);
        };
        // The frame ends 20 above the available area; growing by 174 would pass the edge, so the
        // window is expected to end exactly at area.bottom().
        frameAt(QPoint(area.left() + 30, area.bottom() - w->frameGeometry().height() - 20));
        const int left = w->frameGeometry().left();
        page->CheckBoxEnableDeleteUserFiles->click();
        QCOMPARE(w->contentHeight(), 290);
        QTRY_COMPARE(w->frameGeometry().bottom(), area.bottom());
        QCOMPARE(w->frameGeometry().left(), left);
        const QPoint grown = w->frameGeometry().topLeft();
        page->CheckBoxEnableDeleteUserFiles->click();
        QCOMPARE(w->contentHeight(), 116);
        QCOMPARE(w->frameGeometry().topLeft(), grown);

        // This frame already reaches below the screen, so growing must leave its position alone.
        frameAt(QPoint(area.left() + 30, area.bottom() - 40));
        page->CheckBoxEnableDeleteUserFiles->click();
        QCOMPARE(w->contentHeight(), 290);
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(area.left() + 30, area.bottom() - 40));
        page->CheckBoxEnableDeleteUserFiles->click();
        fx.setUp();
    }

    void stopPictureCentredOverTheList_data()
    {
        QTest::addColumn<QRect>("list");
        QTest::addColumn<QPoint>("stop");
        // Each axis is (2·left + size − 96) / 2: x = (40 + 342 − 96) / 2 = 143 and y = (156 + 140
        // − 96) / 2 = 100.
        QTest::newRow("layout size") << QRect(20, 78, 342, 140) << QPoint(143, 100);
        QTest::newRow("odd width truncates the sum") << QRect(20, 78, 343, 140) << QPoint(143, 100);
        QTest::newRow("list shorter than the picture") << QRect(20, 78, 342, 0) << QPoint(143, 30);
        // (0 + 1 − 96) / 2 = −95 / 2, which C++ integer division truncates to −47.
        QTest::newRow("negative half truncated toward zero") << QRect(0, 0, 1, 1) << QPoint(-47, -47);
    }
    void stopPictureCentredOverTheList()
    {
        QFETCH(QRect, list);
        QFETCH(QPoint, stop);
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        ContainerDelete *page = w->ContainerDelete1;
        page->ListboxDeleteUserFiles->setGeometry(list);
        page->ReplaceCanvasStop();
        QCOMPARE(page->CanvasStop->pos(), stop);
        QCOMPARE(page->CanvasStop->size(), QSize(96, 96));
    }

    void stopPictureFollowsTheWindowSize()
    {
        Module1::DeleteUserSelectedFiles = true;
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        button(w, "tbDelete")->trigger();
        ContainerDelete *page = w->ContainerDelete1;
        // With the list at its layout size, 20, 78, 342 × 140, the picture is at 143, 100.
        QCOMPARE(page->CanvasStop->pos(), QPoint(143, 100));
        w->resize(w->width() + 40, w->height() + 20);
        QCOMPARE(page->ListboxDeleteUserFiles->geometry(), QRect(20, 78, 382, 160));
        // With the list at 382 × 160: (40 + 382 − 96) / 2 = 163 and (156 + 160 − 96) / 2 = 110.
        QCOMPARE(page->CanvasStop->pos(), QPoint(163, 110));
    }

    void backgroundDragMovesTheWindow()
    {
        WindowSettings *w = fx.openWindow();
        QVERIFY(w);
        // Sends synthetic mouse events to the window itself, with positions in window coordinates
        // and the matching global point, so the window decides whether the press is on background
        // or on a control.
        const auto press = [](QWidget *target, QEvent::Type type, const QPoint &local,
                              Qt::MouseButtons held) {
            const QPointF global = target->mapToGlobal(QPointF(local));
            QMouseEvent e(type, QPointF(local), global, Qt::LeftButton, held, {});
            QApplication::sendEvent(target, &e);
        };
        // On the page's background (below the check boxes): the window follows the pointer.
        QWidget *background = w->PagePanel1->page(0);
        const QPoint start = w->pos();
        // The point 200, 80 on page 0 lies below the check boxes; moving to 230, 120 is a drag of
        // 30, 40.
        press(w, QEvent::MouseButtonPress, background->mapTo(w, QPoint(200, 80)), Qt::LeftButton);
        press(w, QEvent::MouseMove, background->mapTo(w, QPoint(230, 120)), Qt::LeftButton);
        press(w, QEvent::MouseButtonRelease, background->mapTo(w, QPoint(230, 120)), Qt::NoButton);
        QCOMPARE(w->pos(), start + QPoint(30, 40));

        // On a control: no drag.
        const QPoint here = w->pos();
        QCheckBox *b = w->ContainerNotify1->cbPlaySound;
        // The same gesture starting on the sound check box must not move the window.
        press(w, QEvent::MouseButtonPress, b->mapTo(w, QPoint(5, 5)), Qt::LeftButton);
        press(w, QEvent::MouseMove, b->mapTo(w, QPoint(60, 60)), Qt::LeftButton);
        press(w, QEvent::MouseButtonRelease, b->mapTo(w, QPoint(60, 60)), Qt::NoButton);
        QCOMPARE(w->pos(), here);
    }
};

QTEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
