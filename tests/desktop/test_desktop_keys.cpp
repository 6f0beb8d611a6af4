// The application on a real X server, used as a keyboard user uses it: the Edit menu acts on the text
// that had the focus however the menu was opened.
// The test runs its own Xvfb, with and without a window manager; xdotool presses the keys and moves
// the real pointer, and xclip reads the clipboard back as another program would.
#include "app/App.h"
#include "cleaning/Window1.h"
#include "common/Preferences.h"
#include "common/Windows.h"
#include "common/XServer.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestDesktopKeys : public QObject {
    Q_OBJECT
public:
    XServer *server = nullptr;
    QString whyNoServer;

private:
    QTemporaryDir m_config;

    // Skips (or, under CI, fails) without a server; starts or stops the window manager as asked.
    bool onServer(bool windowManager)
    {
        if (!server) {
            if (qgetenv("CI") == "true")
                qFatal("no X server: %s", qPrintable(whyNoServer));
            return false;
        }
        QString why;
        if (!windowManager) {
            server->stopWindowManager();
        } else if (!server->startWindowManager(&why)) {
            if (qgetenv("CI") == "true")
                qFatal("%s", qPrintable(why));
            return false;
        }
        return true;
    }

    // Brings a window to the front with the keyboard focus of the X server.
    static bool front(QWidget *w)
    {
        w->show();
        w->raise();
        w->activateWindow();
        return QTest::qWaitForWindowActive(w, 20000);
    }

    static QAction *item(const char *name) { return MenuBar1::instance()->item(QLatin1String(name)); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        QStandardPaths::setTestModeEnabled(true);
        qputenv("PURVANEX_LANGUAGE", "en-us");
        qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit());
        // No notification service: nothing waits for one.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/px-no-bus");
    }

    void init()
    {
        resetPreferences();
        Module1::CheckForUpdateOnStartup = false;
    }

    void cleanup() { closeAll(); }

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
            QSKIP(qPrintable(whyNoServer.isEmpty() ? QStringLiteral("no window manager") : whyNoServer));

        Window1 *w = Window1::instance();
        w->move(60, 60);
        QVERIFY(front(w));
        // The log icon opens the pane, as the user does it.
        QVERIFY(XServer::click(w->cvShowProtocol, w->cvShowProtocol->rect().center()));
        TextArea *pane = w->ProtokollText;
        QTRY_VERIFY(pane->isVisible() && pane->visibleRegion().boundingRect().width() > 100);
        pane->AddText(QStringLiteral("\fDelete folder '.Trashes'...\n\fDelete Thumbs.db"));
        const QString all = pane->toPlainText();
        QVERIFY(all.contains(QStringLiteral("Thumbs.db")));

        QVERIFY(XServer::click(pane->viewport(), QPoint(20, 10)));
        QTRY_COMPARE(QApplication::focusWidget(), pane);
        if (command == "copy") {
            QVERIFY(XServer::keys({"ctrl+a"}));
            QTRY_COMPARE(pane->textCursor().selectedText().size(), all.size());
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
            QTRY_VERIFY(MenuBar1::instance()->menu(QStringLiteral("FileMenu"))->isVisible());
            QVERIFY(XServer::keys({"Right"}));
        }
        QTRY_VERIFY(edit->isVisible());
        QVERIFY(target->isEnabled());
        if (opening == "mouse")
            QVERIFY(XServer::click(edit, edit->actionGeometry(target).center()));
        else
            QVERIFY(XServer::keys({command == "copy" ? "c" : "s"}));
        QTRY_VERIFY(!edit->isVisible());

        if (command == "copy")
            QTRY_COMPARE_WITH_TIMEOUT(XServer::clipboard(), all, 20000);
        else
            QTRY_COMPARE(pane->textCursor().selectedText().size(), all.size());
        QTRY_COMPARE(QApplication::focusWidget(), pane);
    }
};

int main(int argc, char **argv)
{
    return runOnOwnXServer<App, TestDesktopKeys>(argc, argv);
}

#include "test_desktop_keys.moc"
