/*
 * Tests the window helpers of the shell: where a window goes beside the main window or inside the
 * screen, dragging a window by its background, saving window frames by title, the share and brand
 * addresses opened through the URL catcher, the help shortcuts, and the special file types. Each
 * test shows real widgets and waits until they are exposed or active before it checks where they
 * went. The configuration folder is pointed at a temporary directory once, before any test runs,
 * and the caught addresses are cleared before each test, so the tests do not depend on one
 * another's order.
 */
#include "common/UrlCatcher.h"
#include "core/FileTypesPX.h"
#include "core/Module1Links.h"
#include "core/Module1Windows.h"
#include "core/MoveCompleteWindow.h"
#include "core/WindowFrames.h"
#include "platform/Errors.h"
#include "platform/Guard.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

// A help window that records the pages asked of it.
class RecordingHelp : public QWidget, public HelpPages {
public:
    // Every page asked for, in order, so a test can check both which pages were shown and how many
    // times.
    QStringList pages;
    void HelpPageToShow(const QString &page) override { pages << page; }
};

// A window that counts the presses and moves that reach its own handlers.
class CountingWindow : public QWidget {
public:
    // Counted only when an event reaches this window's own handlers, so a count that stays
    // unchanged shows that an event filter took the event first.
    int presses = 0;
    int moves = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        ++moves;
        QWidget::mouseMoveEvent(event);
    }
};

// Most tests need a display that can show and activate windows; the placement rows use fixed
// numbers and need none.
class TestShellWindows : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    // Catches every address opened with the https or http scheme, so no browser is started and the
    // tests can compare the addresses themselves.
    UrlCatcher m_catcher{{"https", "http"}};

    // The primary screen's full width, not its available width, because that is what ReplaceWindow
    // is expected to pass to PlaceBeside.
    static int screenWidth() { return QGuiApplication::primaryScreen()->geometry().width(); }

private slots:
    // The temporary directory lives as long as the test object, so the path in the variable stays
    // valid for every test in this run.
    void initTestCase() { qputenv("PURVANEX_CONFIG_DIR", m_config.path().toLocal8Bit()); }
    // Each test counts and indexes the caught addresses from zero.
    void init() { m_catcher.urls.clear(); }

    void placementBesideTheMainWindow_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("screen");
        QTest::addColumn<int>("topOffset");
        QTest::addColumn<QPoint>("expected");
        // Right of the main window: 100 + 600 = 700, and 700 + 400 = 1100 fits within 1440.
        QTest::newRow("fits right") << QRect(100, 40, 600, 300) << 400 << 1440 << 0 << QPoint(700, 40);
        // 1500 + 400 does not fit on the right, but 900 is at least 400, so the window goes to 900
        // - 400 = 500.
        QTest::newRow("fits left") << QRect(900, 40, 600, 300) << 400 << 1440 << 0 << QPoint(500, 40);
        // There is no room on either side (1300 + 400 > 1440 and 300 < 400), so it is centred: 300
        // + (1000 - 400) / 2 = 600.
        QTest::newRow("centred") << QRect(300, 40, 1000, 300) << 400 << 1440 << 0 << QPoint(600, 40);
        // (1301 - 400) / 2 = 450.5, which is truncated to 450.
        QTest::newRow("centred, truncated") << QRect(0, 40, 1301, 300) << 400 << 1440 << 0 << QPoint(450, 40);
        // 11 + 60 > 50 and -30 < 60, so it is centred: -30 + (41 - 60) / 2 = -30 + (-9) = -39,
        // because integer division truncates toward zero.
        QTest::newRow("centred, negative truncated toward zero")
            << QRect(-30, 0, 41, 300) << 60 << 50 << 0 << QPoint(-39, 0);
        // 1040 + 400 equals the screen width exactly, and that still counts as fitting on the
        // right.
        QTest::newRow("sum equal to screen: right")
            << QRect(40, 0, 1000, 300) << 400 << 1440 << 0 << QPoint(1040, 0);
        // The free space on the left equals the window's width, so it goes to x = 400 - 400 = 0.
        QTest::newRow("width equal to left: left, at 0")
            << QRect(400, 0, 1000, 300) << 400 << 1440 << 0 << QPoint(0, 0);
        // 2100 + 400 is past the 1440 wide screen, so the window goes left to 1600 - 400 = 1200,
        // even though the main window itself is beyond that width.
        QTest::newRow("main window on a second screen")
            << QRect(1600, 10, 500, 300) << 400 << 1440 << 0 << QPoint(1200, 10);
        // The offset moves only the top: 40 + 50 = 90.
        QTest::newRow("settings: 50 lower")
            << QRect(100, 40, 600, 300) << 400 << 1440 << 50 << QPoint(700, 90);
    }
    void placementBesideTheMainWindow()
    {
        QFETCH(QRect, main);
        QFETCH(int, width);
        QFETCH(int, screen);
        QFETCH(int, topOffset);
        QFETCH(QPoint, expected);
        QCOMPARE(Module1::PlaceBeside(main, width, screen, topOffset), expected);
    }

    void replaceWindowMovesAndActivatesTheWindow()
    {
        QWidget main, about, settings;
        main.setGeometry(20, 60, 200, 150);
        about.resize(100, 80);
        settings.resize(120, 80);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        Module1::ReplaceWindow(&main, &about);
        // Main spans x = 20 to 220, so the 100 wide about window is expected at (220, 60), the
        // same place PlaceBeside gives.
        QCOMPARE(about.geometry().topLeft(), Module1::PlaceBeside(main.geometry(), 100, screenWidth(), 0));
        QCOMPARE(about.geometry().topLeft(), QPoint(220, 60));
        QVERIFY(QTest::qWaitForWindowActive(&about));
        Module1::ReplaceWindowSettings(&main, &settings);
        // The settings variant adds 50 to the top: 60 + 50 = 110.
        QCOMPARE(settings.geometry().topLeft(), QPoint(220, 110));
        QVERIFY(QTest::qWaitForWindowActive(&settings));
        // Asked again for an open window: it moves back beside the main window.
        about.move(500, 500);
        Module1::ReplaceWindow(&main, &about);
        QCOMPARE(about.geometry().topLeft(), QPoint(220, 60));
        QVERIFY_THROWS_EXCEPTION(NilObjectException, Module1::ReplaceWindow(nullptr, &about));
        // Centred over a main window at the screen's left edge, a wide window would start left of the
        // screen: it moves inside.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget wide;
        // This is wider than half the area, so centring it over a main window at the left edge
        // would give a negative left.
        wide.resize(area.width() - 100, 80);
        wide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&wide));
        main.move(area.topLeft());
        Module1::ReplaceWindow(&main, &wide);
        // The frame, not the client geometry, is compared with the area, so window decorations
        // also stay on the screen.
        QCOMPARE(wide.frameGeometry().left(), area.left());
        QCOMPARE(wide.geometry().top(), main.geometry().top());
    }

    // A window is moved inside the screen's area for windows, and shrunk to it where it is larger; one
    // that cannot shrink so far has its top left corner in the area's.
    void fitIntoScreen_data()
    {
        const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside: stays")
            << QRect(a.x() + 10, a.y() + 20, 200, 100) << false << QRect(a.x() + 10, a.y() + 20, 200, 100);
        QTest::newRow("off right and bottom") << QRect(a.right() - 50, a.bottom() - 40, 200, 100) << false
                                              << QRect(a.right() + 1 - 200, a.bottom() + 1 - 100, 200, 100);
        QTest::newRow("off left and top")
            << QRect(a.x() - 300, a.y() - 40, 200, 100) << false << QRect(a.topLeft(), QSize(200, 100));
        QTest::newRow("larger: shrinks")
            << QRect(a.x() + 100, a.y() + 50, a.width() + 300, a.height() + 200) << false << a;
        QTest::newRow("larger, fixed size: top left corner")
            << QRect(a.x() + 100, a.y() - 50, a.width() + 100, a.height() + 50) << true
            << QRect(a.topLeft(), a.size() + QSize(100, 50));
    }
    void fitIntoScreen()
    {
        QFETCH(QRect, geometry);
        QFETCH(bool, fixedSize);
        QFETCH(QRect, expected);
        QWidget w;
        w.setMinimumSize(64, 64);
        w.setGeometry(geometry);
        if (fixedSize)
            w.setFixedSize(geometry.size());
        Module1::FitIntoScreen(&w);
        QCOMPARE(w.geometry(), expected);
        QVERIFY_THROWS_EXCEPTION(NilObjectException, Module1::FitIntoScreen(nullptr));
    }

    void dragKeepsThePointUnderTheCursor()
    {
        QWidget w;
        w.setGeometry(100, 100, 200, 150);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        MoveCompleteWindow::Prepare(&w);
        const QPoint start = w.frameGeometry().topLeft();
        // The grab point is 30 by 20 into the frame; the drag keeps that offset, so the frame
        // moves by (80, 60) - (30, 20) = (50, 40).
        QVERIFY(MoveCompleteWindow::MouseDown(&w, start + QPointF(30, 20)));
        MoveCompleteWindow::MouseDrag(&w, start + QPointF(80, 60));
        QCOMPARE(w.frameGeometry().topLeft(), start + QPoint(50, 40));
        // Off every screen is allowed.
        MoveCompleteWindow::MouseDrag(&w, QPointF(-5000, -3000));
        // The cursor is at (-5000, -3000), minus the grab offset (30, 20), giving (-5030, -3020).
        // No clamping to the screen is expected.
        QCOMPARE(w.frameGeometry().topLeft(), QPoint(-5030, -3020));
        // A fresh press starts from the window's new place.
        QVERIFY(MoveCompleteWindow::MouseDown(&w, QPointF(-5000, -3000)));
        MoveCompleteWindow::MouseDrag(&w, QPointF(-4990, -2990));
        // The new press is again 30 by 20 into the moved frame, so moving by (10, 10) gives
        // (-5020, -3010).
        QCOMPARE(w.frameGeometry().topLeft(), QPoint(-5020, -3010));
    }

    void aPressOnAControlIsNoBackgroundPress()
    {
        QWidget w;
        auto *layout = new QVBoxLayout(&w);
        auto *panel = new QWidget;
        auto *button = new QPushButton("Clean");
        auto *label = new QLabel("info");
        layout->addWidget(button);
        layout->addWidget(label);
        layout->addWidget(panel);
        panel->setMinimumHeight(40);
        w.resize(200, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto pressAt = [&](QWidget *target) {
            // The target's centre is mapped to global coordinates and then into w's coordinates,
            // because isBackgroundPress is asked about w's event and not the child's.
            const QPoint global = target->mapToGlobal(target->rect().center());
            const QMouseEvent e(QEvent::MouseButtonPress, w.mapFromGlobal(global), global, Qt::LeftButton,
                                Qt::LeftButton, Qt::NoModifier);
            return MoveCompleteWindow::isBackgroundPress(&w, &e);
        };
        QVERIFY(!pressAt(button));
        QVERIFY(!pressAt(label));
        QVERIFY(pressAt(panel));
        // The property turns a control into background, so a press on the label then counts as a
        // background press.
        label->setProperty("pxBackground", true);
        QVERIFY(pressAt(label));
    }

    void backgroundDragTakesTheWindowsMouseEvents()
    {
        CountingWindow w;
        auto *button = new QPushButton("Clean", &w);
        button->setGeometry(10, 10, 80, 30);
        w.resize(200, 150);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QList<QPoint> presses, drags;
        bool answer = true;
        bool throwing = false;
        // The handlers take window coordinates. A press handler returning false declines the drag,
        // and the last argument is a name passed along with the handlers.
        MoveCompleteWindow::BackgroundDrag drag(
            &w,
            [&](int x, int y) {
                presses << QPoint(x, y);
                return answer;
            },
            [&](int x, int y) {
                if (throwing)
                    throw std::runtime_error("drag step failed");
                drags << QPoint(x, y);
            },
            "CountingWindow");
        // Events are sent straight to w and not to the child under the point, so deciding between
        // background and control depends only on the position.
        const auto send = [&w](QEvent::Type type, const QPoint &at, Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), Qt::LeftButton, held,
                          Qt::NoModifier);
            QApplication::sendEvent(&w, &e);
        };

        // A press on the background and a move with the button held go to the handlers, not the window.
        send(QEvent::MouseButtonPress, {150, 100}, Qt::LeftButton);
        send(QEvent::MouseMove, {160, 110}, Qt::LeftButton);
        QCOMPARE(presses, QList<QPoint>{QPoint(150, 100)});
        QCOMPARE(drags, QList<QPoint>{QPoint(160, 110)});
        QCOMPARE(w.presses + w.moves, 0);
        // The release ends the drag.
        send(QEvent::MouseButtonRelease, {160, 110}, Qt::NoButton);
        send(QEvent::MouseMove, {170, 120}, Qt::LeftButton);
        QCOMPARE(drags.size(), 1);
        // With no drag in progress, the move reaches the window itself: its first counted move.
        QCOMPARE(w.moves, 1);

        // A press over a control is the window's own.
        send(QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton);
        QCOMPARE(presses.size(), 1);
        // A press over the button is not given to the press handler and passes on to the window.
        QCOMPARE(w.presses, 1);

        // A press handler that answers false starts no drag.
        answer = false;
        send(QEvent::MouseButtonPress, {150, 100}, Qt::LeftButton);
        send(QEvent::MouseMove, {160, 110}, Qt::LeftButton);
        QCOMPARE(presses.size(), 2);
        // A declined press is still kept from the window, since w.presses stays at 1; only the
        // move afterwards reaches it.
        QCOMPARE(w.presses, 1);
        QCOMPARE(drags.size(), 1);
        QCOMPARE(w.moves, 2);

        // The second press of a double click starts a drag as a press does.
        answer = true;
        // No release comes first: a double click alone starts the drag.
        send(QEvent::MouseButtonDblClick, {150, 100}, Qt::LeftButton);
        send(QEvent::MouseMove, {155, 105}, Qt::LeftButton);
        QCOMPARE(presses.size(), 3);
        QCOMPARE(drags.size(), 2);

        // A drag step that throws is handled and ends the drag.
        throwing = true;
        const int handled = Guard::handledCount();
        send(QEvent::MouseMove, {158, 108}, Qt::LeftButton);
        // The exception is counted by Guard once and does not propagate out of sendEvent.
        QCOMPARE(Guard::handledCount(), handled + 1);
        send(QEvent::MouseMove, {159, 109}, Qt::LeftButton);
        // The drag has ended, so the next move neither calls the step again nor counts another
        // handled exception; it reaches the window as its third move.
        QCOMPARE(Guard::handledCount(), handled + 1);
        QCOMPARE(w.moves, 3);
    }

    void framesAreSavedByTitle()
    {
        // Frames left over from an earlier run would make the restored geometry pass without this
        // test saving it.
        QFile::remove(WindowFrames::filePath());
        {
            QWidget w;
            WindowFrames::autosave(&w, "Protokoll");
            w.setGeometry(130, 140, 310, 190);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The frame is expected to be saved by the time of the close or before; the widget is
            // then destroyed at the end of the block.
            w.close();
        }
        QWidget again, other;
        // A new widget under the same title gets the saved geometry from autosave alone, with no
        // explicit restore call.
        WindowFrames::autosave(&again, "Protokoll");
        QCOMPARE(again.geometry(), QRect(130, 140, 310, 190));
        other.resize(50, 60);
        // An unknown title returns false and leaves the size untouched.
        QVERIFY(!WindowFrames::restore(&other, "Purvanex Help"));
        QCOMPARE(other.size(), QSize(50, 60));
    }

    void fixAutoSaveAndRestoreEndsWhereItStarted()
    {
        QWidget w;
        auto *toolbar = new QWidget(&w);
        w.resize(402, 290);
        w.show();
        Module1::FixAutoSaveAndRestore(&w, toolbar);
        // The window ends at its starting height, with the toolbar shown and the fix marked as no
        // longer needed.
        QCOMPARE(w.height(), 290);
        QVERIFY(toolbar->isVisible());
        QVERIFY(!Module1::NeedsFixAutoSaveAndRestore());
    }

    void shareAddressesKeepTheirEncodedBytes()
    {
        const QString s = "https://zindrel.example/px";
        Module1::ShareOnTwitter();
        Module1::ShareOnFacebook();
        // Both share calls open their address through the catcher and not a browser, so exactly
        // two are caught.
        QCOMPARE(m_catcher.urls.size(), 2);
        // The addresses are compared as encoded bytes, so any re-encoding of the percent escapes
        // would fail the check.
        QCOMPARE(m_catcher.urls[0].toEncoded(),
                 ("https://twitter.com/intent/tweet?original_referer=" + s +
                  "%2F&ref_src=twsrc%5Etfw&text=Purvanex&tw_p=tweetbutton&url=" + s)
                     .toUtf8());
        QCOMPARE(m_catcher.urls[1].toEncoded(),
                 ("https://www.facebook.com/sharer/sharer.php%3Fu%3Dhttp%253A%252F%252F" + s +
                  "%252F%26ret%3Dlogin&display=popup?u=" + s)
                     .toUtf8());
        // An empty link: both markers vanish and the address still opens.
        QVERIFY(Module1::ShareOnTwitterAddress(QString()).endsWith("&url="));
        QVERIFY(Module1::ShareOnFacebookAddress(QString()).endsWith("display=popup?u="));
        // This shows that the address produced for an empty link can still be opened and is caught
        // as built.
        ShowURL(Module1::ShareOnFacebookAddress(QString()));
        QCOMPARE(m_catcher.urls.last().toEncoded(),
                 QByteArray(
                     "https://www.facebook.com/sharer/sharer.php%3Fu%3Dhttp%253A%252F%252F%252F%26ret%3Dlogin"
                     "&display=popup?u="));
    }

    void brandPages()
    {
        Module1::FollowOnTwitter();
        Module1::LikeOnFacebook();
        QCOMPARE(m_catcher.urls.size(), 2);
        QCOMPARE(m_catcher.urls[0].host(), QString("twitter.com"));
        QCOMPARE(m_catcher.urls[1].host(), QString("www.facebook.com"));
        for (const QUrl &u : m_catcher.urls) {
            QCOMPARE(u.scheme(), QString("https"));
            // A single slash and a name after it: each page is one path segment below the host.
            QCOMPARE(u.path().count('/'), 1);
            QVERIFY(u.path().size() > 1);
        }
    }

    void helpShortcutsShowTheHelpWindowOnItsPage()
    {
        QPointer<RecordingHelp> help;
        int asked = 0;
        // The window is created on the first ask and reused afterwards; QPointer becomes null if
        // it is deleted, so a later ask would create a new one.
        Module1::HelpWindow = [&]() -> QWidget * {
            ++asked;
            if (!help)
                help = new RecordingHelp;
            return help;
        };
        Module1::ShowHelpNews();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->pages, QStringList{"News"});
        Module1::ShowHelpBook();
        QCOMPARE(help->pages, (QStringList{"News", "Help"}));
        QCOMPARE(asked, 4); // the accessor is asked again for the page
        delete help;
        // With the accessor empty, the shortcut throws NilObjectException; there is no window to
        // fall back on.
        Module1::HelpWindow = {};
        QVERIFY_THROWS_EXCEPTION(NilObjectException, Module1::ShowHelpBook());
    }

    // Every way of bringing a window to the front first restores one the user had minimised.
    void minimisedWindowComesBack_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("ReplaceWindow") << 0;
        QTest::newRow("ReplaceWindowSettings") << 1;
        QTest::newRow("ShowHelpBook") << 2;
        QTest::newRow("ShowHelpNews") << 3;
        QTest::newRow("ShowInFront") << 4;
    }
    void minimisedWindowComesBack()
    {
        QFETCH(int, way);
        QWidget main;
        main.setGeometry(20, 60, 200, 150);
        main.show();
        RecordingHelp window;
        window.resize(100, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showMinimized();
        QVERIFY(window.windowState() & Qt::WindowMinimized);
        // The help shortcuts then reach the same minimised window that ReplaceWindow and
        // ShowInFront are given directly.
        Module1::HelpWindow = [&]() -> QWidget * { return &window; };
        // The guard clears the accessor even when a check fails, so it never points at this stack
        // window after the test.
        const auto forget = qScopeGuard([] { Module1::HelpWindow = {}; });
        switch (way) {
        case 0:
            Module1::ReplaceWindow(&main, &window);
            break;
        case 1:
            Module1::ReplaceWindowSettings(&main, &window);
            break;
        case 2:
            Module1::ShowHelpBook();
            break;
        case 3:
            Module1::ShowHelpNews();
            break;
        default:
            Module1::ShowInFront(&window);
        }
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QVERIFY(window.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

    void fileTypes()
    {
        // The list is available before Create, while the two accessors are still null.
        QCOMPARE(FileTypesPX::All(), QString("special/folder;special/disk"));
        QVERIFY(!FileTypesPX::SpecialFolder());
        QVERIFY(!FileTypesPX::SpecialDisk());
        FileTypesPX::Create();
        const FileType *folder = FileTypesPX::SpecialFolder();
        const FileType *disk = FileTypesPX::SpecialDisk();
        QVERIFY(folder && disk);
        QCOMPARE(folder->Name, QString("special/folder"));
        QCOMPARE(folder->MacType, QString("fold"));
        QCOMPARE(disk->Name, QString("special/disk"));
        QCOMPARE(disk->MacType, QString("disk"));
        QVERIFY(folder->Imported && disk->Imported);
        FileTypesPX::Create();
        // A second Create keeps the first objects: the same pointers come back.
        QCOMPARE(FileTypesPX::SpecialFolder(), folder);
        QCOMPARE(FileTypesPX::SpecialDisk(), disk);
    }
};

QTEST_MAIN(TestShellWindows)
#include "test_shell_windows.moc"
