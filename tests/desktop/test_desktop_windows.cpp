// Every window on a real X server, used with the keyboard alone: what the main window's Tab reaches
// and how its controls show the focus and act on keys, the keys that every window answers as the
// main window does, Escape, and where the keyboard goes when a window closes without a window
// manager. xdotool presses the keys as the user does.
#include "app/App.h"
#include "cleaning/Window1.h"
#include "common/Appearances.h"
#include "common/HttpTestServer.h"
#include "common/Preferences.h"
#include "common/ScaledRun.h"
#include "common/Windows.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/MoveCompleteWindow.h"
#include "core/WindowFrames.h"
#include "desktop/DesktopFixture.h"
#include "platform/Dialogs.h"
#include "platform/FolderDialog.h"
#include "settings/ARListBox.h"
#include "settings/ContainerDelete.h"
#include "settings/ToolbarSettings.h"
#include "settings/WindowSettings.h"
#include "support/wAbout.h"
#include "support/wAppInfo.h"
#include "support/wHelp.h"
#include "update/VersionsCheckWindow.h"
#include "volumeinfo/WindowVolumeInfo.h"
#include "widgets/LinkLabel.h"
#include "widgets/SegmentedControl.h"

#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <functional>

class TestDesktopWindows : public DesktopFixture {
    Q_OBJECT

    QTemporaryDir m_config;
    // The update server the update window asks.
    HttpServer m_update;

    // The main window in front as it is with a volume taken, the focus on its name field.
    static Window1 *mainWithVolume()
    {
        Window1 *w = Window1::instance();
        w->move(60, 60);
        w->TextFieldFolderName->setText(QStringLiteral("STICK"));
        w->TextFieldFolderName->show();
        w->PushButtonClean->show();
        w->cvInfo->show();
        if (!front(w))
            return nullptr;
        w->TextFieldFolderName->setFocus(Qt::TabFocusReason);
        return QTest::qWaitFor([w] { return w->TextFieldFolderName->hasFocus(); }) ? w : nullptr;
    }

    // The update server says the running version is the newest: the update window says so and stays.
    void serveNewestVersion()
    {
        m_update.set(QStringLiteral("/updates/purvanex.plist"), HttpServer::Answer,
                     http(200, plist(versionEntry("0.0.1"))));
        qputenv("PURVANEX_UPDATE_URL", m_update.url().toUtf8());
    }

    // A window of the application, opened as its own accessor opens it, in front.
    QWidget *openWindow(const QString &name)
    {
        QWidget *w = nullptr;
        if (name == "about") {
            w = wAbout::instance();
        } else if (name == "volume information") {
            Module1::HDDFolder = FolderItem(QStringLiteral("/"));
            Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
            w = WindowVolumeInfo::instance();
        } else if (name == "update") {
            serveNewestVersion();
            w = VersionsCheckWindow::instance();
        } else if (name == "settings") {
            w = WindowSettings::instance();
        } else if (name == "help") {
            Module1::ShowHelpBook();
            w = wHelp::existing();
        }
        if (!w)
            return nullptr;
        w->move(300, 120);
        return front(w) ? w : nullptr;
    }

    // Saves a frame for the window of that title, as the window would on closing.
    static void saveFrame(const QString &title, const QRect &geometry)
    {
        QWidget stand;
        stand.setGeometry(geometry);
        WindowFrames::save(&stand, title);
    }

    // Empty when the window's whole frame lies inside the screen's area for windows, once a window
    // manager has framed it and still a moment later; else where it stands.
    QString frameOutside(QWidget *w, bool windowManager)
    {
        const QRect area = server->workArea();
        QRect frame;
        const auto inside = [&] {
            bool framed = false;
            frame = XServer::frameOnScreen(w->winId(), &framed);
            return frame.isValid() && framed == windowManager && area.contains(frame);
        };
        const auto where = [&] {
            return QStringLiteral("frame %1,%2 %3x%4 outside the area %5,%6 %7x%8")
                .arg(frame.x())
                .arg(frame.y())
                .arg(frame.width())
                .arg(frame.height())
                .arg(area.x())
                .arg(area.y())
                .arg(area.width())
                .arg(area.height());
        };
        if (!QTest::qWaitFor(inside, XWait))
            return where();
        // A window manager that moves it after framing it would do so at once; a loaded machine gets
        // ample time to show such a move.
        QTest::qWait(2000);
        return inside() ? QString() : where();
    }

    static bool isOpen(const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (name == "about")
            return wAbout::existing();
        if (name == "help")
            return wHelp::existing() && wHelp::existing()->isVisible();
        if (name == "volume information")
            return WindowVolumeInfo::existing();
        if (name == "update")
            return VersionsCheckWindow::existing();
        if (name == "settings")
            return WindowSettings::existing();
        if (name == "application information")
            return wAppInfo::existing();
        if (name == "main")
            return Window1::existing();
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        setUpEnvironment(m_config);
    }

    void init() { resetSettings(); }

    void cleanup() { closeAll(); }

    // Tab runs through the controls in view, in the window's order, the three icons among them; the
    // log pane is one of them only while the log is open. The log icon opens and closes the log with
    // Space, and keeps the focus.
    void mainTabReachesWhatShows()
    {
        if (!onServer(true))
            return;
        Window1 *w = mainWithVolume();
        QVERIFY(w);
        // As the eye reads: the name at the top, the row of icons, the Clean button below them.
        const QStringList closed{"TextFieldFolderName", "cvShare", "cvInfo", "cvShowProtocol",
                                 "PushButtonClean"};
        QCOMPARE(tabCycle(), closed);
        QVERIFY(tabTo("cvShowProtocol"));
        QVERIFY(XServer::keys({"space"}));
        QTRY_COMPARE_WITH_TIMEOUT(w->contentWidth(),
                                  Window1::LogIconWidth + w->startWidth() - Window1::StartWidth, XWait);
        QCOMPARE(focusName(), QStringLiteral("cvShowProtocol"));
        // The open log pane begins right of the name, so it comes before the icons.
        QCOMPARE(tabCycle(), (QStringList{"cvShowProtocol", "PushButtonClean", "TextFieldFolderName",
                                          "ProtokollText", "cvShare", "cvInfo"}));
        QVERIFY(XServer::keys({"space"}));
        QTRY_COMPARE_WITH_TIMEOUT(w->contentWidth(), w->startWidth(), XWait);
        QCOMPARE(focusName(), QStringLiteral("cvShowProtocol"));
        QVERIFY(w->PushButtonClean->isVisible());
    }

    // Each control that Tab reaches shows that it has the keyboard: its picture with the focus
    // differs from its picture without, in light and dark. The Clean button without the focus is
    // still the default button, which must not pass for the focused one.
    void mainControlsShowTheFocus_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void mainControlsShowTheFocus()
    {
        QFETCH(bool, dark);
        if (!onServer(true))
            return;
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        Window1 *w = mainWithVolume();
        QVERIFY(w);
        w->cvShowProtocol_MouseDown(w->cvShowProtocol, 0, 0);
        for (const char *name : {"PushButtonClean", "ProtokollText", "cvShare", "cvInfo", "cvShowProtocol"}) {
            QVERIFY2(tabTo(QLatin1String(name)), name);
            QWidget *focused = QApplication::focusWidget();
            const QImage with = focused->grab().toImage();
            focusAfter("Tab");
            QVERIFY(QApplication::focusWidget() != focused);
            QVERIFY2(with != focused->grab().toImage(), name);
        }
        QApplication::setPalette(lightPalette());
    }

    // Space on the share and information icons does what their click does.
    void mainIconsActOnKeys()
    {
        if (!onServer(true))
            return;
        Window1 *w = mainWithVolume();
        QVERIFY(w);
        Module1::HDDFolder = FolderItem(QStringLiteral("/"));
        Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
        QVERIFY(tabTo("cvInfo"));
        QVERIFY(XServer::keys({"space"}));
        QTRY_VERIFY_WITH_TIMEOUT(isOpen("volume information"), XWait);
        closeSingleWindow<WindowVolumeInfo>();
        QVERIFY(front(w));
        w->cvShare->setFocus(Qt::TabFocusReason);
        QVERIFY(XServer::keys({"space"}));
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMenu *>(QApplication::activePopupWidget()), XWait);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activePopupWidget(), XWait);
    }

    // The about window's description opens the information window from the keyboard as a click does.
    void aboutDescriptionByKeys()
    {
        if (!onServer(true))
            return;
        QWidget *about = openWindow("about");
        QVERIFY(about);
        wAbout *a = wAbout::existing();
        QVERIFY(tabTo("taAppInfo", 6));
        QVERIFY(XServer::keys({"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(isOpen("application information"), XWait);
        QVERIFY(a->taAppInfo->isVisible());
    }

    // The keys of the quit item and of the items the application itself handles work in the windows
    // without a menu bar as in the main window, also when no main window is open.
    void windowsAnswerTheApplicationsKeys_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opens");
        for (const char *window : {"main", "about", "volume information", "update", "help"}) {
            if (std::strcmp(window, "help") != 0)
                QTest::addRow("%s, help", window) << window << "ctrl+question"
                                                  << "help";
            QTest::addRow("%s, quit", window) << window << "ctrl+q"
                                              << "";
        }
        QTest::addRow("volume information, about") << "volume information"
                                                   << "ctrl+i"
                                                   << "about";
        QTest::addRow("update, about") << "update"
                                       << "ctrl+i"
                                       << "about";
        QTest::addRow("help, about") << "help"
                                     << "ctrl+i"
                                     << "about";
    }
    void windowsAnswerTheApplicationsKeys()
    {
        QFETCH(QString, window);
        QFETCH(QString, key);
        QFETCH(QString, opens);
        if (!onServer(true))
            return;
        // The other windows are on their own: the main window, whose bar carries the keys, is closed.
        QVERIFY(Window1::instance());
        if (window != "main")
            QVERIFY(closeSingleWindow<Window1>());
        QWidget *w = window == "main" ? (front(Window1::instance()) ? Window1::instance() : nullptr)
                                      : openWindow(window);
        QVERIFY(w);
        QVERIFY(XServer::keys({key}));
        if (opens.isEmpty()) {
            // Quit closes every window.
            QTRY_VERIFY_WITH_TIMEOUT(!isOpen("main") && !isOpen(window), XWait);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(isOpen(opens), XWait);
        }
    }

    // Escape closes the about, volume-information, update and settings windows; in the settings
    // window it first ends an open edit of the user list, which keeps the window.
    void escapeCloses_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("key");
        for (const char *window : {"about", "volume information", "update", "settings", "help"})
            QTest::addRow("%s, Escape", window) << window << "Escape";
        QTest::newRow("help, Ctrl+W") << "help"
                                      << "ctrl+w";
    }
    void escapeCloses()
    {
        QFETCH(QString, window);
        QFETCH(QString, key);
        if (!onServer(true))
            return;
        QVERIFY(openWindow(window));
        QVERIFY(XServer::keys({key}));
        QTRY_VERIFY_WITH_TIMEOUT(!isOpen(window), XWait);
    }

    void escapeEndsAnEditBeforeClosingSettings()
    {
        if (!onServer(true))
            return;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = QStringList{"a.tmp"};
        QVERIFY(openWindow("settings"));
        WindowSettings *w = WindowSettings::existing();
        w->ToolbarSettings1->actions().at(2)->trigger();
        ContainerDelete *page = w->ContainerDelete1;
        QTRY_VERIFY_WITH_TIMEOUT(page->SegmentedControl1->isVisible(), XWait);
        QVERIFY(XServer::click(page->SegmentedControl1, QPoint(10, page->SegmentedControl1->height() / 2)));
        QTRY_COMPARE_WITH_TIMEOUT(page->ListboxDeleteUserFiles->EditingRow(), 1, XWait);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_COMPARE_WITH_TIMEOUT(page->ListboxDeleteUserFiles->EditingRow(), -1, XWait);
        // The key after the Escape has been handled: the window stayed.
        QVERIFY(XServer::keys({"Tab"}));
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget(), XWait);
        QVERIFY(isOpen("settings"));
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!isOpen("settings"), XWait);
    }

    // Every window opens with its whole frame, the window manager's decoration included, inside the
    // screen's area for windows, at a scale of 1 and 2, with and without a window manager: beside a main
    // window whose saved frame runs off the screen's bottom left corner (the place beside it runs off
    // the screen too), the help window where a saved frame larger than the screen puts it, and the
    // others where the system or their own code places them. A scaled row runs in a process of its
    // own, since the scale is fixed when the application starts.
    void windowsOpenInsideTheScreen_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("scale");
        QTest::addColumn<bool>("windowManager");
        for (const char *window : {"main", "about", "settings", "volume information", "update", "help",
                                   "application information", "message box"})
            for (const char *scale : {"1", "2"})
                for (bool windowManager : {false, true})
                    QTest::addRow("%s, scale %s, %s", window, scale,
                                  windowManager ? "openbox" : "no window manager")
                        << window << scale << windowManager;
    }
    void windowsOpenInsideTheScreen()
    {
        QFETCH(QString, window);
        QFETCH(QString, scale);
        QFETCH(bool, windowManager);
        if (!ScaledRun::isAt(scale)) {
            const QString failure = ScaledRun::runCurrentRowAt(scale, "windowsOpenInsideTheScreen");
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        if (!onServer(windowManager))
            return;
        // A new main window takes the frame saved under its title, the help window likewise.
        QVERIFY(closeSingleWindow<Window1>());
        QVERIFY(closeSingleWindow<wHelp>());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        saveFrame(QStringLiteral("Purvanex"), QRect(-150, screen.bottom() - 120, Window1::StartWidth, 300));
        saveFrame(QStringLiteral("Purvanex Help"),
                  QRect(screen.right() - 300, screen.bottom() - 200, 1000, 900));
        Window1 *main = Window1::instance();
        QVERIFY(front(main));
        QWidget *w = nullptr;
        if (window == "main") {
            w = main;
        } else if (window == "about") {
            item("AboutMenu")->trigger();
            w = wAbout::existing();
        } else if (window == "settings") {
            item("SettingsMenu")->trigger();
            w = WindowSettings::existing();
        } else if (window == "volume information") {
            // As when a volume has been taken.
            Module1::HDDFolder = FolderItem(QStringLiteral("/"));
            Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
            main->MnuVolumeInfo()->setVisible(true);
            item("MnuVolumeInfo")->trigger();
            w = WindowVolumeInfo::existing();
        } else if (window == "update") {
            serveNewestVersion();
            item("MnuCheckForUpdate")->trigger();
            w = VersionsCheckWindow::existing();
        } else if (window == "help") {
            item("MnuHelpBook")->trigger();
            w = wHelp::existing();
        } else if (window == "application information") {
            item("AboutMenu")->trigger();
            QVERIFY(wAbout::existing());
            wAbout::existing()->taAppInfo_MouseDown(0, 0);
            w = wAppInfo::existing();
        } else if (window == "message box") {
            // The box runs its own loop: it is looked at from there.
            QString outside = QStringLiteral("no message box");
            std::function<void()> look = [&] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box) {
                    QTimer::singleShot(100, this, look);
                    return;
                }
                outside = frameOutside(box, windowManager);
                box->close();
            };
            QTimer::singleShot(100, this, look);
            Dialogs::messageBox(Language::langEjectMediaError(), main);
            QVERIFY2(outside.isEmpty(), qPrintable(outside));
            return;
        }
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w, XWait));
        const QString outside = frameOutside(w, windowManager);
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // A window the user moved partly off the screen stays there: dragged by its background (with and
    // without a window manager) or by the window manager's title bar. Only a window that opens, or one
    // the window manager frames anew, is fitted.
    void aWindowTheUserMovedStaysThere_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<bool>("byTitleBar");
        QTest::newRow("background, no window manager") << false << false;
        QTest::newRow("background, openbox") << true << false;
        QTest::newRow("title bar, openbox") << true << true;
    }
    void aWindowTheUserMovedStaysThere()
    {
        QFETCH(bool, windowManager);
        QFETCH(bool, byTitleBar);
        if (!onServer(windowManager))
            return;
        QVERIFY(front(Window1::instance()));
        item("AboutMenu")->trigger();
        wAbout *w = wAbout::existing();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w, XWait));
        QCOMPARE(frameOutside(w, windowManager), QString());
        const QRect area = server->workArea();
        const QRect before = XServer::frameOnScreen(w->winId());
        // The point the pointer takes hold of goes near the area's bottom right corner.
        const QPoint hold = before.topLeft() + QPoint(before.width() / 2, byTitleBar ? 8 : 40);
        const QPoint to = area.bottomRight() - QPoint(10, 10);
        if (byTitleBar) {
            const auto pointer = [](const QStringList &args) {
                return !XServer::tool(QStringLiteral("xdotool"), args).isNull();
            };
            QVERIFY(pointer({"mousemove", QString::number(hold.x()), QString::number(hold.y())}));
            QVERIFY(pointer({"mousedown", "1"}));
            for (int step = 1; step <= 8; ++step) {
                const QPoint p = hold + (to - hold) * step / 8;
                QVERIFY(pointer({"mousemove", QString::number(p.x()), QString::number(p.y())}));
            }
            QVERIFY(pointer({"mouseup", "1"}));
        } else {
            QVERIFY(MoveCompleteWindow::MouseDown(w, hold));
            MoveCompleteWindow::MouseDrag(w, to);
        }
        const auto moved = [&] {
            const QRect frame = XServer::frameOnScreen(w->winId());
            return frame.isValid() && !area.contains(frame) && frame.x() > before.x() &&
                   frame.y() > before.y();
        };
        QVERIFY2(QTest::qWaitFor(moved, XWait), "the drag moved the window past the edge");
        const QRect dropped = XServer::frameOnScreen(w->winId());
        // Far longer than a window manager's framing takes to settle.
        QTest::qWait(1500);
        QCOMPARE(XServer::frameOnScreen(w->winId()), dropped);
    }

    // Escape closes the help window, and the main window has the keyboard again (without a window
    // manager: keyboardComesBackWithoutWindowManager).
    void helpClosesBackToTheMainWindow()
    {
        if (!onServer(true))
            return;
        Window1 *w = Window1::instance();
        QVERIFY(front(w));
        Module1::ShowHelpBook();
        wHelp *help = wHelp::existing();
        QVERIFY(help);
        QTRY_VERIFY_WITH_TIMEOUT(help->isActiveWindow() && XServer::hasInputFocus(help), XWait);
        QVERIFY(XServer::keys({"Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!isOpen("help"), XWait);
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && XServer::hasInputFocus(w), XWait);
    }

    // Without a window manager nobody hands the keyboard on when a window goes: the window the user
    // comes back to takes it again, so keys and F10 work there at once.
    void keyboardComesBackWithoutWindowManager_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("about, closed by Escape") << "about";
        QTest::newRow("volume information, closed by Escape") << "volume information";
        QTest::newRow("settings, closed by Escape") << "settings";
        QTest::newRow("help, closed by Escape") << "help";
        QTest::newRow("folder dialog, cancelled") << "folder dialog";
    }
    void keyboardComesBackWithoutWindowManager()
    {
        QFETCH(QString, window);
        if (!onServer(false))
            return;
        Window1 *w = mainWithVolume();
        QVERIFY(w);
        if (window == "folder dialog") {
            // The dialog runs its own loop inside the key's handling: Escape is sent from there,
            // once the dialog has the keyboard.
            bool cancelled = false;
            QTimer poll;
            poll.setInterval(100);
            connect(&poll, &QTimer::timeout, this, [&] {
                auto *dialog = qobject_cast<FolderDialog *>(QApplication::activeModalWidget());
                if (!dialog || !dialog->isActiveWindow() || cancelled)
                    return;
                cancelled = true;
                XServer::keys({"Escape"});
            });
            poll.start();
            QVERIFY(XServer::keys({"ctrl+o"}));
            QTRY_VERIFY_WITH_TIMEOUT(cancelled, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), XWait);
        } else {
            QVERIFY(openWindow(window));
            QVERIFY(XServer::keys({"Escape"}));
            QTRY_VERIFY_WITH_TIMEOUT(!isOpen(window), XWait);
        }
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), XWait);
        QVERIFY(XServer::keys({"F10"}));
        QMenu *file = MenuBar1::instance()->menu(QStringLiteral("FileMenu"));
        QTRY_VERIFY_WITH_TIMEOUT(file->isVisible(), XWait);
        QVERIFY(XServer::keys({"Escape", "Escape"}));
        QTRY_VERIFY_WITH_TIMEOUT(!file->isVisible(), XWait);
    }
};

int main(int argc, char **argv)
{
    return runOnOwnXServer<App, TestDesktopWindows>(argc, argv);
}

#include "test_desktop_windows.moc"
