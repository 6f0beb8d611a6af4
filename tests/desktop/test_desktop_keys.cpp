// The application on a real X server, used as a keyboard user uses it: the Edit menu acts on the text
// that had the focus however the menu was opened, the menu bar shows when it has the keyboard and
// gives it back, and the settings window works without a mouse.
// The test runs its own Xvfb, with and without a window manager; xdotool presses the keys and moves
// the real pointer, and xclip reads the clipboard back as another program would.
#include "app/App.h"
#include "cleaning/Window1.h"
#include "common/Appearances.h"
#include "common/Preferences.h"
#include "common/Windows.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "desktop/DesktopFixture.h"
#include "platform/Dialogs.h"
#include "platform/FolderDialog.h"
#include "settings/ARListBox.h"
#include "settings/ContainerDelete.h"
#include "settings/ToolbarSettings.h"
#include "settings/WindowSettings.h"
#include "support/wAbout.h"
#include "widgets/PagePanel.h"
#include "widgets/SegmentedControl.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

class TestDesktopKeys : public DesktopFixture {
    Q_OBJECT

    QTemporaryDir m_config;
    QPalette m_palette;

    // The settings window in front, on a page chosen with its toolbar button.
    static WindowSettings *settingsOn(int page)
    {
        WindowSettings *w = WindowSettings::instance();
        w->move(80, 80);
        if (!front(w))
            return nullptr;
        const QList<QAction *> buttons = w->ToolbarSettings1->actions();
        buttons.at(page)->trigger();
        return w;
    }

    // Opens the Edit menu from the keyboard: its mnemonic, or F10 and one step to the right.
    static bool editMenuByKey(const QString &opening)
    {
        QMenu *edit = MenuBar1::instance()->menu(QStringLiteral("EditMenu"));
        if (opening == "alt") {
            if (!XServer::keys({"alt+e"}))
                return false;
        } else {
            if (!XServer::keys({"F10"}) || !QTest::qWaitFor([] {
                    return MenuBar1::instance()->menu(QStringLiteral("FileMenu"))->isVisible();
                }))
                return false;
            if (!XServer::keys({"Right"}))
                return false;
        }
        return QTest::qWaitFor([edit] { return edit->isVisible(); });
    }

    // The main window in front with a volume's name shown in its name field, the field focused by a
    // click and its text selected with the keyboard.
    Window1 *mainWithSelectedName(const QString &name)
    {
        Window1 *w = Window1::instance();
        w->move(60, 60);
        w->TextFieldFolderName->setText(name);
        w->TextFieldFolderName->show();
        w->PushButtonClean->show();
        if (!front(w) || !XServer::click(w->TextFieldFolderName, QPoint(10, 10)) ||
            !QTest::qWaitFor([w] { return QApplication::focusWidget() == w->TextFieldFolderName; }) ||
            !XServer::keys({"ctrl+a"}) ||
            !QTest::qWaitFor([w, name] { return w->TextFieldFolderName->selectedText() == name; }))
            return nullptr;
        return w;
    }

    // Pixels of the highlight colour in the bar's picture where the title of action is.
    static int highlightedPixels(QMenuBar *bar, QAction *action)
    {
        const QImage picture = bar->grab(bar->actionGeometry(action)).toImage();
        const QRgb highlight = bar->palette().color(QPalette::Active, QPalette::Highlight).rgb();
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                count += (picture.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF) ? 1 : 0;
        return count;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        m_palette = QApplication::palette();
        setUpEnvironment(m_config);
    }

    void init() { resetSettings(); }

    void cleanup()
    {
        closeAll();
        QApplication::setPalette(m_palette);
    }

    // The log pane's text, selected by click and Ctrl+A, copied by the Edit menu opened in each way;
    // Select All also reaches the pane. Then the pane has the focus again.
    void editMenuActsOnTheFocusedText_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("command");
        QTest::newRow("no window manager, mouse, copy") << false << "mouse"
                                                        << "copy";
        QTest::newRow("no window manager, Alt+E, copy") << false << "alt"
                                                        << "copy";
        QTest::newRow("no window manager, F10, copy") << false << "f10"
                                                      << "copy";
        QTest::newRow("no window manager, Alt+E, select all") << false << "alt"
                                                              << "select all";
        QTest::newRow("openbox, mouse, copy") << true << "mouse"
                                              << "copy";
        QTest::newRow("openbox, Alt+E, copy") << true << "alt"
                                              << "copy";
        QTest::newRow("openbox, F10, select all") << true << "f10"
                                                  << "select all";
    }
    void editMenuActsOnTheFocusedText()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, opening);
        QFETCH(QString, command);
        if (!onServer(windowManager))
            return;

        Window1 *w = Window1::instance();
        w->move(60, 60);
        QVERIFY(front(w));
        // The log icon opens the pane, as the user does it.
        QVERIFY(XServer::click(w->cvShowProtocol, w->cvShowProtocol->rect().center()));
        TextArea *pane = w->ProtokollText;
        QTRY_VERIFY_WITH_TIMEOUT(pane->isVisible() && pane->visibleRegion().boundingRect().width() > 100,
                                 XWait);
        pane->AddText(QStringLiteral("\fDelete folder '.Trashes'...\n\fDelete Thumbs.db"));
        const QString all = pane->toPlainText();
        QVERIFY(all.contains(QStringLiteral("Thumbs.db")));

        QVERIFY(XServer::click(pane->viewport(), QPoint(20, 10)));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), pane, XWait);
        if (command == "copy") {
            QVERIFY(XServer::keys({"ctrl+a"}));
            QTRY_COMPARE_WITH_TIMEOUT(pane->textCursor().selectedText().size(), all.size(), XWait);
        }
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier clipboard"));
        QCOMPARE(XServer::clipboard(), QStringLiteral("earlier clipboard"));

        QMenuBar *bar = MenuBar1::barOf(w);
        QMenu *edit = MenuBar1::instance()->menu(QStringLiteral("EditMenu"));
        QAction *target = item(command == "copy" ? "EditCopy" : "EditSelectAll");
        if (opening == "mouse") {
            QVERIFY(XServer::click(bar, bar->actionGeometry(edit->menuAction()).center()));
        } else if (opening == "alt") {
            QVERIFY(XServer::keys({"alt+e"}));
        } else {
            // F10 opens the first menu; the next one to the right is Edit.
            QVERIFY(XServer::keys({"F10"}));
            QTRY_VERIFY_WITH_TIMEOUT(MenuBar1::instance()->menu(QStringLiteral("FileMenu"))->isVisible(),
                                     XWait);
            QVERIFY(XServer::keys({"Right"}));
        }
        QTRY_VERIFY_WITH_TIMEOUT(edit->isVisible(), XWait);
        QVERIFY(target->isEnabled());
        if (opening == "mouse")
            QVERIFY(XServer::click(edit, edit->actionGeometry(target).center()));
        else
            QVERIFY(XServer::keys({command == "copy" ? "c" : "s"}));
        QTRY_VERIFY_WITH_TIMEOUT(!edit->isVisible(), XWait);

        if (command == "copy")
            QTRY_COMPARE_WITH_TIMEOUT(XServer::clipboard(), all, 20000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(pane->textCursor().selectedText().size(), all.size(), XWait);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), pane, XWait);
    }

    // The name field's selection survives the menu bar taking the keyboard: Copy is offered and copies
    // the name, and the field has its selection and the focus again afterwards.
    void editMenuByKeyKeepsFieldSelection_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("opening");
        QTest::newRow("no window manager, Alt+E") << false << "alt";
        QTest::newRow("no window manager, F10") << false << "f10";
        QTest::newRow("openbox, Alt+E") << true << "alt";
        QTest::newRow("openbox, F10") << true << "f10";
    }
    void editMenuByKeyKeepsFieldSelection()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, opening);
        if (!onServer(windowManager))
            return;
        const QString name = QStringLiteral("CARD_2026");
        Window1 *w = mainWithSelectedName(name);
        QVERIFY(w);
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier clipboard"));
        QCOMPARE(XServer::clipboard(), QStringLiteral("earlier clipboard"));

        QVERIFY(editMenuByKey(opening));
        QCOMPARE(w->TextFieldFolderName->selectedText(), name);
        QVERIFY(item("EditCopy")->isEnabled());
        QVERIFY(item("EditSelectAll")->isEnabled());
        // A read-only field offers nothing that would change it.
        QVERIFY(!item("EditCut")->isEnabled());
        QVERIFY(XServer::keys({"c"}));
        QTRY_COMPARE_WITH_TIMEOUT(XServer::clipboard(), name, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), w->TextFieldFolderName, XWait);
        QCOMPARE(w->TextFieldFolderName->selectedText(), name);
    }

    // A name half typed into the user list stays in its open editor while the Edit menu is used from
    // the keyboard: Select All and Copy act on it, nothing is committed, and typing goes on after.
    void editMenuByKeyKeepsListEditorOpen_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("no window manager") << false;
        QTest::newRow("openbox") << true;
    }
    void editMenuByKeyKeepsListEditorOpen()
    {
        QFETCH(bool, windowManager);
        if (!onServer(windowManager))
            return;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = QStringList{"a.tmp"};
        WindowSettings *w = settingsOn(2);
        QVERIFY(w);
        ContainerDelete *page = w->ContainerDelete1;
        ARListBox *list = page->ListboxDeleteUserFiles;
        QTRY_VERIFY_WITH_TIMEOUT(page->SegmentedControl1->isVisible(), XWait);
        // "+" is the control's left half.
        QVERIFY(XServer::click(page->SegmentedControl1, QPoint(10, page->SegmentedControl1->height() / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(list->EditingRow(), 1, XWait);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QLineEdit *>(QApplication::focusWidget()), XWait);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(XServer::keys({"h", "a", "l", "f"}));
        QTRY_COMPARE_WITH_TIMEOUT(editor->text(), QStringLiteral("half"), XWait);
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier clipboard"));

        QVERIFY(editMenuByKey(QStringLiteral("alt")));
        QCOMPARE(list->EditingRow(), 1);
        QVERIFY(item("EditSelectAll")->isEnabled());
        QVERIFY(item("EditPaste")->isEnabled());
        QVERIFY(XServer::keys({"s"}));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), editor, XWait);
        QTRY_COMPARE_WITH_TIMEOUT(editor->selectedText(), QStringLiteral("half"), XWait);

        QVERIFY(editMenuByKey(QStringLiteral("f10")));
        QVERIFY(item("EditCopy")->isEnabled());
        QVERIFY(XServer::keys({"c"}));
        QTRY_COMPARE_WITH_TIMEOUT(XServer::clipboard(), QStringLiteral("half"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), editor, XWait);
        QCOMPARE(list->EditingRow(), 1);
        QCOMPARE(Module1::DirFileListItems, QStringList{"a.tmp"});

        QVERIFY(XServer::keys({"End", "x", "Return"}));
        QTRY_COMPARE_WITH_TIMEOUT(list->EditingRow(), -1, XWait);
        QCOMPARE(Module1::DirFileListItems, (QStringList{"a.tmp", "halfx"}));
    }

    // After the menu bar has taken the keyboard and one Escape has closed its menu, the bar still
    // holds the keyboard: its current title shows it, in the light and the dark appearance. The
    // next Escape gives the keyboard back to the control that had it, which works on as before.
    void menuBarShowsItHoldsTheKeyboard_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("window");
        QTest::newRow("main, F10, light") << true << "f10" << false << "main";
        QTest::newRow("main, Alt+E, dark") << true << "alt" << true << "main";
        QTest::newRow("main, no window manager, Alt+E, light") << false << "alt" << false << "main";
        QTest::newRow("settings, F10, dark") << true << "f10" << true << "settings";
        QTest::newRow("settings, Alt+E, light") << true << "alt" << false << "settings";
    }
    void menuBarShowsItHoldsTheKeyboard()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, opening);
        QFETCH(bool, dark);
        QFETCH(QString, window);
        if (!onServer(windowManager))
            return;
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        QWidget *w = nullptr;
        QWidget *control = nullptr;
        if (window == "main") {
            Window1 *main = mainWithSelectedName(QStringLiteral("STICK"));
            QVERIFY(main);
            w = main;
            control = main->TextFieldFolderName;
        } else {
            Module1::DeleteUserSelectedFiles = false;
            WindowSettings *settings = settingsOn(2);
            QVERIFY(settings);
            QTRY_VERIFY_WITH_TIMEOUT(settings->isActiveWindow(), XWait);
            QVERIFY(tabTo("CheckBoxEnableDeleteThumbs", 6));
            w = settings;
            control = QApplication::focusWidget();
        }
        QMenuBar *bar = MenuBar1::barOf(w);
        QVERIFY(bar);
        const QString menuName = opening == "alt" ? "EditMenu" : "FileMenu";
        QMenu *menu = MenuBar1::instance()->menu(menuName);
        if (opening == "alt")
            QVERIFY(XServer::keys({"alt+e"}));
        else
            QVERIFY(XServer::keys({"F10"}));
        QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), XWait);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), XWait);
        QTRY_VERIFY_WITH_TIMEOUT(bar->hasFocus(), XWait);
        QCOMPARE(bar->activeAction(), menu->menuAction());
        // The title is drawn on the highlight colour (a good part of it; text and outline take the rest).
        const QRect title = bar->actionGeometry(menu->menuAction());
        QTRY_VERIFY2_WITH_TIMEOUT(highlightedPixels(bar, menu->menuAction()) >
                                      title.width() * title.height() / 8,
                                  "the bar's current title is not highlighted", XWait);
        // Another title is not.
        QCOMPARE(highlightedPixels(bar, item("ZindrelMenu")), 0);

        QVERIFY(XServer::keys({"Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(), control, XWait);
        QCOMPARE(highlightedPixels(bar, menu->menuAction()), 0);
        if (window == "main") {
            QCOMPARE(qobject_cast<QLineEdit *>(control)->selectedText(), QStringLiteral("STICK"));
        } else {
            // Tab works at once: the keyboard is the page's again.
            QCOMPARE(focusAfter("Tab"), QStringLiteral("CheckBoxEnableDeleteUserFiles"));
        }
    }

    // A menu of the settings window opened and closed by Escape, then another window in front and gone:
    // Escape closes the settings window as before. The bar held the keyboard when the other window
    // came, and must not be given it again.
    void escapeClosesSettingsAfterItsMenus_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("opening");
        for (const bool wm : {false, true})
            for (const char *opening : {"mouse", "f10"})
                QTest::addRow("%s, %s", wm ? "openbox" : "no window manager", opening) << wm << opening;
    }
    void escapeClosesSettingsAfterItsMenus()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, opening);
        if (!onServer(windowManager))
            return;
        QVERIFY(Window1::instance());
        QPointer<WindowSettings> settings = settingsOn(0);
        QVERIFY(settings);
        QMenuBar *bar = MenuBar1::barOf(settings);
        QVERIFY(bar);
        QMenu *file = MenuBar1::instance()->menu(QStringLiteral("FileMenu"));
        const QString before = focusName();
        if (opening == "mouse")
            QVERIFY(XServer::click(bar, bar->actionGeometry(file->menuAction()).center()));
        else
            QVERIFY(XServer::keys({"F10"}));
        QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), XWait);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!file->isVisible(), XWait);
        // The About window, by its key, and Escape on it.
        QVERIFY(XServer::keys({"ctrl+i"}));
        QTRY_VERIFY_WITH_TIMEOUT(wAbout::existing() && wAbout::existing()->isActiveWindow(), XWait);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!wAbout::existing(), XWait);
        QTRY_VERIFY_WITH_TIMEOUT(settings->isActiveWindow() && XServer::hasInputFocus(settings), XWait);
        // The keyboard is where it was before the menu.
        QCOMPARE(focusName(), before);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!settings, XWait);
    }

    // From the page switcher, Tab runs through the page's controls top to bottom and back to the
    // switcher; Shift+Tab runs the same way backwards.
    void settingsTabOrder_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("userFiles");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("notification")
            << 0 << false << QStringList{"tbNotify", "CheckBoxNotify", "cbPlaySound"};
        QTest::newRow("external disks") << 1 << false << QStringList{"tbDisk", "CheckBoxEnableDisabledHDD1"};
        QTest::newRow("delete, without the list")
            << 2 << false
            << QStringList{"tbDelete", "CheckBoxVirusBarrier", "CheckBoxEnableDeleteThumbs",
                           "CheckBoxEnableDeleteUserFiles"};
        QTest::newRow("delete, with the list") << 2 << true
                                               << QStringList{"tbDelete",
                                                              "CheckBoxVirusBarrier",
                                                              "CheckBoxEnableDeleteThumbs",
                                                              "CheckBoxEnableDeleteUserFiles",
                                                              "ListboxDeleteUserFiles",
                                                              "SegmentedControl1"};
        QTest::newRow("update") << 3 << false << QStringList{"tbUpdate", "CheckBoxCheckForUpdate"};
    }
    void settingsTabOrder()
    {
        QFETCH(int, page);
        QFETCH(bool, userFiles);
        QFETCH(QStringList, order);
        if (!onServer(true))
            return;
        Module1::DeleteUserSelectedFiles = userFiles;
        Module1::DirFileListItems = QStringList{"a.tmp", "b.log"};
        WindowSettings *w = settingsOn(page);
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), XWait);
        // The window opens with the focus on the page switcher.
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), order.first(), XWait);
        QStringList forward{focusName()};
        for (int i = 0; i < order.size(); ++i)
            forward << focusAfter("Tab");
        QCOMPARE(forward, order + QStringList{order.first()});
        QStringList backward{focusName()};
        for (int i = 0; i < order.size(); ++i)
            backward << focusAfter("shift+Tab");
        QStringList reversed(order.crbegin(), order.crend());
        QCOMPARE(backward, QStringList{order.first()} + reversed);
    }

    // The arrow keys on the page switcher and Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp from
    // anywhere in the window switch pages as a press of the page's button does; the focus stays on
    // the switcher, or moves from the page left to the first control of the page shown.
    void settingsPagesByKeys_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("focusThen");
        // A switch, or a press of the shown page's button, runs the page's steps, which empty the hint.
        QTest::addColumn<bool>("pressed");
        QTest::newRow("Right on the switcher") << 0 << "tbNotify"
                                               << "Right" << 1 << "tbDisk" << true;
        QTest::newRow("Down on the switcher") << 1 << "tbDisk"
                                              << "Down" << 2 << "tbDelete" << true;
        QTest::newRow("Left on the switcher") << 3 << "tbUpdate"
                                              << "Left" << 2 << "tbDelete" << true;
        QTest::newRow("Left on the first page stays") << 0 << "tbNotify"
                                                      << "Left" << 0 << "tbNotify" << false;
        QTest::newRow("Space on the switcher") << 2 << "tbDelete"
                                               << "space" << 2 << "tbDelete" << true;
        QTest::newRow("Ctrl+Tab on the switcher") << 1 << "tbDisk"
                                                  << "ctrl+Tab" << 2 << "tbDelete" << true;
        QTest::newRow("Ctrl+Tab from a check box") << 0 << "cbPlaySound"
                                                   << "ctrl+Tab" << 1 << "CheckBoxEnableDisabledHDD1" << true;
        QTest::newRow("Ctrl+Tab from the last page wraps") << 3 << "CheckBoxCheckForUpdate"
                                                           << "ctrl+Tab" << 0 << "CheckBoxNotify" << true;
        QTest::newRow("Ctrl+Shift+Tab from the first page wraps")
            << 0 << "CheckBoxNotify"
            << "ctrl+shift+Tab" << 3 << "CheckBoxCheckForUpdate" << true;
        QTest::newRow("Ctrl+PgDn from the user list") << 2 << "ListboxDeleteUserFiles"
                                                      << "ctrl+Next" << 3 << "CheckBoxCheckForUpdate" << true;
        QTest::newRow("Ctrl+PgUp from the +/- control")
            << 2 << "SegmentedControl1"
            << "ctrl+Prior" << 1 << "CheckBoxEnableDisabledHDD1" << true;
    }
    void settingsPagesByKeys()
    {
        QFETCH(int, page);
        QFETCH(QString, focus);
        QFETCH(QString, key);
        QFETCH(int, shown);
        QFETCH(QString, focusThen);
        QFETCH(bool, pressed);
        if (!onServer(true))
            return;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = QStringList{"a.tmp"};
        WindowSettings *w = settingsOn(page);
        QVERIFY(w);
        // The focus gets where the row says by Tab, as a keyboard user gets there.
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), XWait);
        QVERIFY2(tabTo(focus, 8), qPrintable("the focus stays at " + focusName()));
        w->InfoLine->setText(QStringLiteral("a hint"));
        QVERIFY(XServer::keys({key}));
        QTRY_COMPARE_WITH_TIMEOUT(w->PagePanel1->SelectedPanelIndex(), shown, XWait);
        QTRY_COMPARE_WITH_TIMEOUT(focusName(), focusThen, XWait);
        const QList<QAction *> buttons = w->ToolbarSettings1->actions();
        QVERIFY(buttons.at(shown)->isChecked());
        const int heights[] = {109, 75, 290, 74};
        QTRY_COMPARE_WITH_TIMEOUT(w->contentHeight(), heights[shown], XWait);
        if (pressed) {
            QTRY_VERIFY_WITH_TIMEOUT(w->InfoLine->text().isEmpty(), XWait);
        } else {
            // Nothing is to happen. A Tab sent after the key is handled after it, so once the focus
            // has moved on the key has had its effect, if any.
            const QString before = focusName();
            QVERIFY(XServer::keys({QStringLiteral("Tab")}));
            QTRY_VERIFY_WITH_TIMEOUT(focusName() != before, XWait);
            QCOMPARE(w->InfoLine->text(), QStringLiteral("a hint"));
            QCOMPARE(w->PagePanel1->SelectedPanelIndex(), shown);
        }
    }

    // Every control that takes the focus shows that it has it, the list and the "+"/"-" control among
    // them.
    void settingsFocusIsShown_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("among");
        QTest::newRow("notification") << 0 << QStringList{"CheckBoxNotify", "cbPlaySound"};
        QTest::newRow("delete") << 2 << QStringList{"ListboxDeleteUserFiles", "SegmentedControl1"};
    }
    void settingsFocusIsShown()
    {
        QFETCH(int, page);
        QFETCH(QStringList, among);
        if (!onServer(true))
            return;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = QStringList{"a.tmp", "b.log"};
        WindowSettings *w = settingsOn(page);
        QVERIFY(w);
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), XWait);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), XWait);
        // Desktops show the focus once the keyboard is in use.
        focusAfter("Tab");
        QString why;
        const QStringList seen = tabShowingFocus(8, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(seen.size() >= 3);
        for (const QString &name : among)
            QVERIFY2(seen.contains(name), qPrintable(name + " not reached: " + seen.join(", ")));
    }

    // Every control of the Open Volume dialog that Tab reaches shows that it has the focus, the empty
    // folder list and the places among them.
    void folderDialogFocusIsShown_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("window manager") << true;
        QTest::newRow("no window manager") << false;
    }
    void folderDialogFocusIsShown()
    {
        QFETCH(bool, windowManager);
        if (!onServer(windowManager))
            return;
        QTemporaryDir empty;
        QVERIFY(empty.isValid());
        const std::unique_ptr<FolderDialog> dialog(
            Dialogs::folderDialog(Language::langSelectVolume(), QStringLiteral("Purvanex"), empty.path()));
        Window1::dressFolderDialog(*dialog);
        QVERIFY(front(dialog.get()));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == dialog->fileNameEdit, XWait);
        QString why;
        const QStringList seen = tabShowingFocus(14, &why);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        for (const char *name : {"fileNameEdit", "acceptButton", "lookInCombo", "sidebar", "treeView"})
            QVERIFY2(seen.contains(QLatin1String(name)),
                     qPrintable(QString(name) + " not reached: " + seen.join(", ")));
    }
};

int main(int argc, char **argv)
{
    return runOnOwnXServer<App, TestDesktopKeys>(argc, argv);
}

#include "test_desktop_keys.moc"
