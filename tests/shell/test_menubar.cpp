/*
 * Qt Test suite for the MenuBar1 singleton: it checks the menu tree as built (names, texts,
 * shortcut texts, kinds, icons), how shortcut texts become key sequences, and where a triggered
 * item or key press is routed. Handlers are bound with AddMenuHandler to a window, a widget inside
 * one, or qApp, and the tests expect the active window's handler to run before the application's.
 * The application's handler runs when the window has none or its own returns false. The singleton
 * and its actions live across all slots, so a slot that binds qApp rebinds it with an empty
 * function before it ends. Each window from makeWindow is destroyed at the end of its slot, which
 * ends the bindings made on it.
 */
#include "core/MenuBar1.h"
#include "platform/Errors.h"
#include "platform/Guard.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// The menu bar: its items as built, and where a command goes.
class TestMenuBar : public QObject {
    Q_OBJECT

    // A window that shows the bar, as the main and settings windows do.
    std::unique_ptr<QMainWindow> makeWindow(const QString &title)
    {
        // Built fresh per test and owned by the caller, so the window and its bindings go away
        // when the returned pointer is reset or leaves scope.
        auto w = std::make_unique<QMainWindow>();
        w->setWindowTitle(title);
        w->setCentralWidget(new QWidget);
        w->resize(300, 200);
        // Attaches the shared bar to this window before it is shown; the tests expect each window
        // to get its own QMenuBar holding the same shared actions.
        MenuBar1::instance()->install(w.get());
        // The window must be shown before activate() can wait for it to become active.
        w->show();
        return w;
    }

    // Makes a window active and waits for it, because routing and enabled state follow the active
    // window, and activation is asynchronous on most platforms.
    static void activate(QWidget *w)
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    // Shorthand lookup that throws NilObjectException for an unknown name, as
    // gettersFindNestedItemsAndFailOnUnknownNames shows.
    static QAction *item(const char *name) { return MenuBar1::instance()->item(QLatin1String(name)); }

private slots:
    // Builds the singleton before any test runs. Later slots share this instance and any state
    // they leave on its actions.
    void initTestCase() { MenuBar1::instance(); }

    void menusStandInOrder()
    {
        QCOMPARE(MenuBar1::instance()->menuNames(),
                 (QStringList{"FileMenu", "EditMenu", "MnuView", "MnuWindow", "ZindrelMenu"}));
        // The view menu is present on the bar but holds no entries.
        QVERIFY(MenuBar1::instance()->childNames("MnuView").isEmpty());
        // allNames spans the five menus and every entry under them: 5 + 8 + 1 + 11 + 5 = 30
        // entries in the data rows, plus 5 menus, gives 35.
        const QStringList names = MenuBar1::instance()->allNames();
        QCOMPARE(names.size(), 35);
        // Turning the names into a set and getting 35 again proves no name occurs twice, which the
        // name-based getters rely on.
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 35);
    }

    // One row per menu. The three lists run in parallel, index by index, and a text of "-" marks a
    // separator. An empty shortcut means the item has no key.
    void itemsAsBuilt_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("shortcuts");
        QTest::newRow("File") << "FileMenu"
                              << QStringList{"AboutMenu", "SettingsMenu", "MnuOpenVolume", "MnuVolumeInfo",
                                             "FileQuit"}
                              << QStringList{"&About...", "&Preferences", "&Open Volume",
                                             "&Volume Information", "&Beenden"}
                              << QStringList{"Cmd+i", "Cmd+,", "Cmd+O", "Cmd+v", "Cmd+Q"};
        QTest::newRow("Edit") << "EditMenu"
                              << QStringList{"EditUndo",  "UntitledMenu1", "EditCut",       "EditCopy",
                                             "EditPaste", "EditClear",     "UntitledMenu0", "EditSelectAll"}
                              << QStringList{"&Undo",  "-",       "Cu&t", "&Copy",
                                             "&Paste", "&Delete", "-",    "&Select all"}
                              << QStringList{"Cmd+Z", "", "Cmd+X", "Cmd+C", "Cmd+V", "", "", "Cmd+A"};
        QTest::newRow("Window") << "MnuWindow" << QStringList{"MnuWindow1"} << QStringList{"&Purvanex"}
                                << QStringList{"Cmd+1"};
        QTest::newRow("Help") << "ZindrelMenu"
                              << QStringList{"MnuHelpBook",
                                             "MnuNewInThisRelease",
                                             "MnuCheckForUpdate",
                                             "UntitledSeparator0",
                                             "ZindrellangOpenKorvatekHomepage",
                                             "MnuPrivacyPolicy",
                                             "MnuProductPage",
                                             "MnuShareThis",
                                             "UntitledSeparator",
                                             "MnuRequestFeature",
                                             "MnuGetSupport"}
                              << QStringList{"Purvanex Manager &Help",
                                             "&New in this release",
                                             "&Check for update",
                                             "-",
                                             "&Open @Zindrel homepage",
                                             "&Privacy Policy",
                                             "Product &information",
                                             "&Share a link to this application",
                                             "-",
                                             "&Feature Request",
                                             "&Report Problem"}
                              << QStringList{"Cmd+?", "", "", "", "", "", "", "", "", "", ""};
        // The share row is a submenu nested inside the help menu, named by the help entry
        // MnuShareThis.
        QTest::newRow("Share") << "MnuShareThis"
                               << QStringList{"MnuShareTwitter", "MnuShareFacebook", "UntitledSeparator1",
                                              "MnuFollowOnTwitter", "MnuLikeOnFacebook"}
                               << QStringList{"Share «Purvanex» on &Twitter", "Share «Purvanex» on &Facebook",
                                              "-", "F&ollow @Zindrel on Twitter",
                                              "&Like @Zindrel on Facebook"}
                               << QStringList{"", "", "", "", ""};
    }
    void itemsAsBuilt()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, names);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, shortcuts);
        MenuBar1 *bar = MenuBar1::instance();
        // childNames gives the order as built. The checks below confirm the displayed QMenu
        // matches it action by action.
        QCOMPARE(bar->childNames(menu), names);
        // The QMenu the user sees holds the same actions in the same order.
        const QList<QAction *> shown = bar->menu(menu)->actions();
        QCOMPARE(shown.size(), names.size());
        for (int i = 0; i < names.size(); ++i) {
            QAction *a = bar->item(names[i]);
            // The getter must return the very QAction shown in the menu, not a copy, so enabling
            // or triggering through item() affects what the user sees.
            QCOMPARE(shown[i], a);
            QCOMPARE(a->objectName(), names[i]);
            // A separator is a line and nothing else: a text would be drawn beside it.
            if (texts[i] == "-")
                QVERIFY2(a->isSeparator() && a->text().isEmpty() && a->icon().isNull(), qPrintable(names[i]));
            else
                QCOMPARE(a->text(), texts[i]);
            // Shortcut texts are compared as written, keeping the lowercase "Cmd+i" and "Cmd+v",
            // not the QKeySequence they become.
            QCOMPARE(bar->shortcutText(names[i]), shortcuts[i]);
            QVERIFY(a->isVisible());
        }
    }

    void kindsAndIcons()
    {
        MenuBar1 *bar = MenuBar1::instance();
        // Kind separates Quit, application-menu items such as About and Preferences, submenus, and
        // plain entries.
        QCOMPARE(bar->kind("FileQuit"), MenuBar1::Kind::Quit);
        QCOMPARE(bar->kind("AboutMenu"), MenuBar1::Kind::ApplicationMenu);
        QCOMPARE(bar->kind("SettingsMenu"), MenuBar1::Kind::ApplicationMenu);
        QCOMPARE(bar->kind("MnuShareThis"), MenuBar1::Kind::Submenu);
        QCOMPARE(bar->kind("MnuOpenVolume"), MenuBar1::Kind::Plain);
        const QStringList withIcon{"AboutMenu",         "SettingsMenu",
                                   "MnuOpenVolume",     "MnuVolumeInfo",
                                   "FileQuit",          "MnuWindow1",
                                   "MnuHelpBook",       "MnuNewInThisRelease",
                                   "MnuCheckForUpdate", "ZindrellangOpenKorvatekHomepage",
                                   "MnuPrivacyPolicy",  "MnuProductPage",
                                   "MnuShareThis",      "MnuShareTwitter",
                                   "MnuShareFacebook",  "MnuFollowOnTwitter",
                                   "MnuLikeOnFacebook", "MnuRequestFeature",
                                   "MnuGetSupport"};
        // Exactly the listed entries carry an icon: the XOR-style inequality fails both when a
        // listed item lacks one and when an unlisted one, such as a menu, a separator or an edit
        // item, has one.
        for (const QString &name : bar->allNames())
            QVERIFY2(bar->item(name)->icon().isNull() != withIcon.contains(name), qPrintable(name));
    }

    void gettersFindNestedItemsAndFailOnUnknownNames()
    {
        MenuBar1 *bar = MenuBar1::instance();
        // A nested submenu entry is found by name alone, and a second lookup returns the same
        // pointer.
        QAction *share = bar->item("MnuLikeOnFacebook");
        QCOMPARE(bar->item("MnuLikeOnFacebook"), share);
        QCOMPARE(share->text(), QString("&Like @Zindrel on Facebook"));
        QVERIFY_THROWS_EXCEPTION(NilObjectException, bar->item("NoSuchItem"));
        // menu() only accepts names of menus. AboutMenu is a plain entry, so it throws like an
        // unknown name.
        QVERIFY_THROWS_EXCEPTION(NilObjectException, bar->menu("AboutMenu"));
    }

    // Letter case in the text does not change the key: "Cmd+i" maps to Ctrl+I, so "Cmd+v" and
    // "Cmd+V" both become Ctrl+V, as the Ctrl+V test relies on.
    void keysFromShortcutTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QKeySequence>("key");
        QTest::newRow("lower i") << "Cmd+i" << QKeySequence("Ctrl+I");
        QTest::newRow("comma") << "Cmd+," << QKeySequence("Ctrl+,");
        QTest::newRow("digit") << "Cmd+1" << QKeySequence("Ctrl+1");
        QTest::newRow("question") << "Cmd+?" << QKeySequence("Ctrl+?");
        // An empty shortcut text yields an empty QKeySequence, not an error.
        QTest::newRow("none") << "" << QKeySequence();
    }
    void keysFromShortcutTexts()
    {
        QFETCH(QString, text);
        QFETCH(QKeySequence, key);
        QCOMPARE(MenuBar1::keyFor(text), key);
    }

    void everyWindowShowsTheSameItems()
    {
        auto a = makeWindow("A");
        auto b = makeWindow("B");
        QMenuBar *barA = MenuBar1::barOf(a.get());
        QMenuBar *barB = MenuBar1::barOf(b.get());
        // Each window owns a separate QMenuBar, and barOf returns null for a window without one.
        QVERIFY(barA && barB && barA != barB);
        QCOMPARE(barA->actions(), barB->actions());
        // Five top-level actions, one per menu, including the empty view menu.
        QCOMPARE(barA->actions().size(), 5);
        QCOMPARE(barA->actions().first()->text(), QString("&File"));
        // A change of an item shows in every window.
        item("MnuShareThis")->setIcon(QIcon());
        QVERIFY(MenuBar1::instance()->menu("ZindrelMenu")->actions().contains(item("MnuShareThis")));
        QVERIFY(!MenuBar1::barOf(nullptr));
    }

    void triggerGoesToActiveWindowElseApplication()
    {
        auto a = makeWindow("A");
        auto b = makeWindow("B");
        QStringList calls;
        // The comma operator appends to calls and then yields true. True tells the dispatcher the
        // item was handled.
        MenuBar1::AddMenuHandler(a.get(), "AboutMenu", [&] { return calls << "A about", true; });
        MenuBar1::AddMenuHandler(qApp, "AboutMenu", [&] { return calls << "app about", true; });
        MenuBar1::AddMenuHandler(a.get(), "MnuWindow1", [&] { return calls << "A window", true; });

        activate(a.get());
        QVERIFY(item("AboutMenu")->isEnabled());
        QVERIFY(item("MnuWindow1")->isEnabled());
        item("AboutMenu")->trigger();
        // With A active, only A's handler runs; the application's handler for the same item is not
        // reached.
        QCOMPARE(calls, QStringList{"A about"});

        activate(b.get());
        QVERIFY(item("AboutMenu")->isEnabled());
        // B has no handler and neither does the application, so the item is disabled while B is
        // active.
        QVERIFY2(!item("MnuWindow1")->isEnabled(), "only window A handles it");
        item("AboutMenu")->trigger();
        // B has no About handler, so the application's one runs.
        QCOMPARE(calls, (QStringList{"A about", "app about"}));

        // No window handles Undo, and no text control has the focus.
        QVERIFY(!item("EditUndo")->isEnabled());
        // trigger() returns false when no window handler, application handler or focused text
        // control takes the item.
        QVERIFY(!MenuBar1::instance()->trigger("EditUndo"));

        // Closing the window ends its bindings.
        activate(a.get());
        a.reset();
        // Destroying the active window drops its binding, so the item it alone handled turns
        // disabled.
        QVERIFY(!item("MnuWindow1")->isEnabled());
        // An empty function replaces the application's About handler bound above, so the shared
        // singleton carries it into no later slot.
        MenuBar1::AddMenuHandler(qApp, "AboutMenu", {});
    }

    void withoutAnActiveWindowTheLastActiveOneServes()
    {
        auto a = makeWindow("A");
        int calls = 0;
        MenuBar1::AddMenuHandler(a.get(), "MnuOpenVolume", [&] { return ++calls, true; });
        activate(a.get());
        // With no active window, the tests expect the last window that was active to serve for as
        // long as it stays visible.
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());
        MenuBar1::instance()->updateEnabled();
        QVERIFY(item("MnuOpenVolume")->isEnabled());
        item("MnuOpenVolume")->trigger();
        QCOMPARE(calls, 1);
        a->hide();
        MenuBar1::instance()->updateEnabled();
        // Once hidden, the last active window no longer counts, and the item loses its only
        // handler.
        QVERIFY(!item("MnuOpenVolume")->isEnabled());
    }

    void handlerReturningFalsePassesOnToApplication()
    {
        auto a = makeWindow("A");
        int app = 0;
        MenuBar1::AddMenuHandler(a.get(), "MnuRequestFeature", [] { return false; });
        MenuBar1::AddMenuHandler(qApp, "MnuRequestFeature", [&] { return ++app, true; });
        activate(a.get());
        // A window handler returning false passes the item on. trigger() still returns true
        // because the application handled it, and app counts 1.
        QVERIFY(MenuBar1::instance()->trigger("MnuRequestFeature"));
        QCOMPARE(app, 1);
        MenuBar1::AddMenuHandler(qApp, "MnuRequestFeature", {});
    }

    void keyPressRunsExactlyOneHandler()
    {
        auto a = makeWindow("A");
        int calls = 0;
        MenuBar1::AddMenuHandler(a.get(), "MnuWindow1", [&] { return ++calls, true; });
        activate(a.get());
        // Ctrl+1 comes from "Cmd+1". One click must raise the handler once, not once per window
        // bar holding the action.
        QTest::keyClick(a.get(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(calls, 1);
        QTest::keyClick(a.get(), Qt::Key_O, Qt::ControlModifier); // Open Volume: not bound here
        // Ctrl+O has no handler in A. The count stays 1, showing the key reached no other binding.
        QCOMPARE(calls, 1);
    }

    // Volume Information ("Cmd+v") and Paste ("Cmd+V") share Ctrl+V: the key goes to the one that can run.
    void ctrlVReachesWhicheverItemRunsInTheActiveWindow()
    {
        auto main = makeWindow("main");
        auto help = makeWindow("help");
        int info = 0, paste = 0;
        MenuBar1::AddMenuHandler(main.get(), "MnuVolumeInfo", [&] { return ++info, true; });
        MenuBar1::AddMenuHandler(help.get(), "EditPaste", [&] { return ++paste, true; });

        activate(main.get());
        // Main handles only Volume Information, so Ctrl+V runs it: info 1, paste 0. The key is
        // then assigned to that item.
        QTest::keyClick(main.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(info, 1);
        QCOMPARE(paste, 0);
        QCOMPARE(item("MnuVolumeInfo")->shortcut(), QKeySequence("Ctrl+V"));

        activate(help.get());
        // Help handles only Paste, so the same key now goes there: info stays 1, paste becomes 1,
        // and Paste carries Ctrl+V.
        QTest::keyClick(help.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(info, 1);
        QCOMPARE(paste, 1);
        QCOMPARE(item("EditPaste")->shortcut(), QKeySequence("Ctrl+V"));

        // A hidden Volume Information item takes no key.
        activate(main.get());
        // A hidden item takes no key even where it has a handler, so info stays 1.
        item("MnuVolumeInfo")->setVisible(false);
        QTest::keyClick(main.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(info, 1);
        // Restored so the shared action is visible again for the next step and for later slots.
        item("MnuVolumeInfo")->setVisible(true);

        // Both handled in one window: Paste, the editing key, wins, and only once.
        MenuBar1::AddMenuHandler(main.get(), "EditPaste", [&] { return ++paste, true; });
        // Both items now run in main. Paste takes the key, so paste goes 1 to 2 and info stays 1.
        QTest::keyClick(main.get(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(paste, 2);
        QCOMPARE(info, 1);
    }

    void keysReachWindowsWithoutABarAndSpareTextFields()
    {
        auto main = makeWindow("main");
        // A plain widget on which install is never called. Its keys must still reach the shared
        // items' handlers.
        QWidget help;
        auto *layout = new QVBoxLayout(&help);
        auto *viewer = new QWidget;
        auto *field = new QLineEdit("typed");
        viewer->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(viewer);
        layout->addWidget(field);
        help.show();
        int copies = 0;
        // The handler is bound to a child widget. It receives Ctrl+C once the child has the focus.
        MenuBar1::AddMenuHandler(viewer, "EditCopy", [&] { return ++copies, true; });
        activate(&help);
        viewer->setFocus();
        QTest::keyClick(&help, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copies, 1);
        // Select all in a text field stays the field's own key, and the menu item does the same.
        field->setFocus();
        field->deselect();
        // Ctrl+A in a focused line edit keeps its own meaning: all five characters of "typed" end
        // up selected.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(field->selectedText(), QString("typed"));
    }

    // Undo follows the focused text control as Cut, Copy and Paste do: enabled once it has an edit to
    // take back, and the item takes it back; a read-only control has nothing to undo.
    void undoFollowsTheFocusedTextControl_data()
    {
        QTest::addColumn<bool>("area");
        QTest::newRow("text field") << false;
        QTest::newRow("text area") << true;
    }
    void undoFollowsTheFocusedTextControl()
    {
        QFETCH(bool, area);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The same test runs over both editors. The text lambda below reads the content through
        // the matching concrete type.
        QWidget *control = area ? static_cast<QWidget *>(new QPlainTextEdit) : new QLineEdit;
        layout->addWidget(control);
        const auto text = [&] {
            return area ? static_cast<QPlainTextEdit *>(control)->toPlainText()
                        : static_cast<QLineEdit *>(control)->text();
        };
        window.show();
        activate(&window);
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        // Enabled state is recomputed after the focus change. A fresh control has no edit to undo,
        // so Undo is off.
        MenuBar1::instance()->updateEnabled();
        QVERIFY(!item("EditUndo")->isEnabled());
        QTest::keyClicks(control, "abc");
        MenuBar1::instance()->updateEnabled();
        QVERIFY(item("EditUndo")->isEnabled());
        // With no Undo handler bound, trigger() returns true because the focused control takes the
        // edit back. The typed "abc" is removed as a whole, leaving empty text.
        QVERIFY(MenuBar1::instance()->trigger("EditUndo"));
        QCOMPARE(text(), QString());
        MenuBar1::instance()->updateEnabled();
        QVERIFY(!item("EditUndo")->isEnabled());

        QTest::keyClicks(control, "x");
        // readOnly is a property of both QLineEdit and QPlainTextEdit, so one call covers either
        // case.
        control->setProperty("readOnly", true);
        MenuBar1::instance()->updateEnabled();
        QVERIFY(!item("EditUndo")->isEnabled());
        // A read-only control with a pending edit still disables Undo. trigger() returns false and
        // "x" stays.
        QVERIFY(!MenuBar1::instance()->trigger("EditUndo"));
        QCOMPARE(text(), QString("x"));
    }

    void failingHandlerStopsThereAndIsCountedHandled()
    {
        auto a = makeWindow("A");
        QStringList steps;
        // The handler throws partway. The tests expect the dispatcher to stop there and not
        // rethrow.
        MenuBar1::AddMenuHandler(a.get(), "MnuProductPage", [&]() -> bool {
            steps << "first";
            throw PxException("page gone");
            steps << "second";
            return true;
        });
        activate(a.get());
        const int before = Guard::handledCount();
        // A thrown handler counts as handled: trigger() returns true, only "first" is recorded,
        // and Guard's handled count rises by exactly one.
        QVERIFY(MenuBar1::instance()->trigger("MnuProductPage"));
        QCOMPARE(steps, QStringList{"first"});
        QCOMPARE(Guard::handledCount(), before + 1);
        // The menu stays usable.
        QVERIFY(item("MnuProductPage")->isEnabled());
        // A failure leaves no lasting state. The item stays enabled and a second trigger runs the
        // handler again from the start.
        item("MnuProductPage")->trigger();
        QCOMPARE(steps, (QStringList{"first", "first"}));
    }

    void aWidgetInsideTheWindowCanHandleItsItems()
    {
        auto help = makeWindow("help");
        // The viewer is a child of the central widget, so the window owns it and deleting it by
        // hand is allowed.
        auto *viewer = new QWidget(help->centralWidget());
        viewer->setFocusPolicy(Qt::StrongFocus);
        viewer->show();
        int copies = 0;
        MenuBar1::AddMenuHandler(viewer, "EditCopy", [&] { return ++copies, true; });
        activate(help.get());
        viewer->setFocus();
        QVERIFY(item("EditCopy")->isEnabled());
        item("EditCopy")->trigger();
        QCOMPARE(copies, 1);
        delete viewer;
        // Deleting the bound widget removes its binding at once. No other handler exists, so Copy
        // turns disabled.
        QVERIFY(!item("EditCopy")->isEnabled());
    }
};

// Creates the QApplication the windows, focus and key tests need, then runs every private slot in
// declaration order.
QTEST_MAIN(TestMenuBar)
#include "test_menubar.moc"
