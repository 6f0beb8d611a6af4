// The main window's menu commands as the user meets them, inside the real application object: every
// item the window binds runs its action while the window is in front, the addresses handed to the
// browser, the windows placed beside the main window, the update check from the menu against a
// loopback server, the bindings' lifetime, the share button's menu and the posted quit key.
#include "app/App.h"
#include "cleaning/SharingServicePicker.h"
#include "cleaning/Window1.h"
#include "common/HttpTestServer.h"
#include "common/UrlCatcher.h"
#include "common/Windows.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Module1Windows.h"
#include "platform/Errors.h"
#include "settings/WindowSettings.h"
#include "support/ModuleErrorAndFeature.h"
#include "support/wAbout.h"
#include "support/wHelp.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"
#include "update/VersionsCheckWindow.h"
#include "volumeinfo/WindowVolumeInfo.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QtTest>

#include <functional>

namespace {

// Each test reaches a menu item by its object name through the one menu bar, so every name in the
// data rows must be a name the bar knows.
QAction *item(const QString &name)
{
    return MenuBar1::instance()->item(name);
}

// Counts the visible top-level widgets whose class is, or inherits from, the given class. A result
// of one means exactly one such window shows, and a hidden window of that kind does not count.
int openWindowsOfClass(const char *className)
{
    int open = 0;
    for (QWidget *t : QApplication::topLevelWidgets())
        open += t->inherits(className) && t->isVisible();
    return open;
}

} // namespace

class TestMainMenu : public QObject {
    Q_OBJECT

    UrlCatcher m_catcher{{"https", "http", "mailto"}};
    // One server serves the whole test object. The update URL variable points at it before any
    // main window exists, so every update check in these tests asks this loopback server.
    HttpServer m_server;

    // A new main window, shown and in front.
    Window1 *frontMainWindow()
    {
        // All windows are closed before instance() so each test gets a main window of its own. The
        // fixed position gives the placement test a known origin.
        closeAll();
        Window1 *w = Window1::instance();
        w->move(100, 100);
        w->show();
        w->activateWindow();
        // QVERIFY ends the function it stands in with a plain return, which a function returning a
        // pointer cannot do. In the lambda, a failure leaves only the lambda: the test is still
        // marked failed, and the helper still hands back the window.
        [&] { QVERIFY(QTest::qWaitForWindowActive(w)); }();
        return w;
    }

    // A failure here marks the test failed but returns only from this helper, so the calling loop
    // goes on to its next step.
    static void bringToFront(QWidget *w)
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }

    // The addresses handed to the desktop since the last call.
    QStringList takeAddresses()
    {
        QStringList out;
        // toEncoded gives the percent-encoded form, so the expected addresses in the data rows are
        // written in encoded form too.
        for (const QUrl &u : std::as_const(m_catcher.urls))
            out << QString::fromUtf8(u.toEncoded());
        // Clearing the list makes each call report only what arrived since the previous call.
        m_catcher.urls.clear();
        return out;
    }

private slots:
    void initTestCase()
    {
        // Test mode sends the application's standard paths, and so its stored settings, to Qt's
        // test locations instead of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        qputenv("PURVANEX_UPDATE_URL", m_server.url().toUtf8());
    }

    void init()
    {
        Module1::CheckForUpdateOnStartup = false;
        // init resets the shared statics before every test function and every data row. The
        // startup update check stays off so that opening a window sends no request of its own, no
        // folder counts as taken, the update window counts as not yet shown, and no earlier test's
        // caught addresses are left over.
        Module1::HDDFolder = FolderItem();
        ModuleUpdater::UpdateWindowShown = false;
        m_catcher.urls.clear();
    }

    // Closing everything after each test, also after a failed one, lets the next test's helper
    // start from nothing.
    void cleanup() { closeAll(); }

    void webItemsOpenTheirExactAddresses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        // Both share rows build on this value, and the test first checks that the language module
        // returns exactly this short link, so a changed link fails there and not in the address
        // comparison.
        const QString s = QStringLiteral("https://zindrel.example/px"); // the short link
        QTest::newRow("report problem: the maker's homepage")
            << "MnuGetSupport" << QStringLiteral("https://www.zindrel.example/");
        QTest::newRow("product page")
            << "MnuProductPage" << QStringLiteral("https://www.zindrel.example/apps/purvanex.html");
        QTest::newRow("privacy policy")
            << "MnuPrivacyPolicy" << QStringLiteral("https://www.zindrel.example/security.html");
        QTest::newRow("follow") << "MnuFollowOnTwitter" << QStringLiteral("https://twitter.com/zindrel");
        QTest::newRow("like") << "MnuLikeOnFacebook" << QStringLiteral("https://www.facebook.com/zindrel");
        QTest::newRow("share on the microblog")
            << "MnuShareTwitter"
            << "https://twitter.com/intent/tweet?original_referer=" + s +
                   "%2F&ref_src=twsrc%5Etfw&text=Purvanex&tw_p=tweetbutton&url=" + s;
        QTest::newRow("share on the social network")
            << "MnuShareFacebook"
            << "https://www.facebook.com/sharer/sharer.php%3Fu%3Dhttp%253A%252F%252F" + s +
                   "%252F%26ret%3Dlogin&display=popup?u=" + s;
    }

    void webItemsOpenTheirExactAddresses()
    {
        QFETCH(QString, name);
        QFETCH(QString, address);
        frontMainWindow();
        QCOMPARE(Language::langAppURLShort(), QString("https://zindrel.example/px"));
        // Checking enabled before triggering proves the item is offered to the user, not only
        // bound to an action.
        QVERIFY(item(name)->isEnabled());
        item(name)->trigger();
        // Exactly one address must arrive, and it must match character for character in encoded
        // form.
        QCOMPARE(takeAddresses(), QStringList{address});
        // No window is opened on the way.
        QCOMPARE(QApplication::activeWindow(), Window1::existing());
    }

    void featureRequestItemComposesTheEmail()
    {
        frontMainWindow();
        item("MnuRequestFeature")->trigger();
        // The whole address is compared with the one the module builds itself, so this test fixes
        // only that one mailto address is handed over, not its text.
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first().scheme(), QString("mailto"));
        QCOMPARE(m_catcher.urls.first(), ModuleErrorAndFeature::featureRequestAddress());
    }

    void windowItemsPlaceOneWindowBesideTheMainWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("topOffset");
        QTest::addColumn<std::function<QWidget *()>>("existing");
        QTest::newRow("about") << "AboutMenu" << 0
                               << std::function<QWidget *()>([] { return wAbout::existing(); });
        QTest::newRow("settings, 50 points lower")
            << "SettingsMenu" << 50 << std::function<QWidget *()>([] { return WindowSettings::existing(); });
        QTest::newRow("volume information")
            << "MnuVolumeInfo" << 0
            << std::function<QWidget *()>([] { return WindowVolumeInfo::existing(); });
    }

    void windowItemsPlaceOneWindowBesideTheMainWindow()
    {
        QFETCH(QString, name);
        QFETCH(int, topOffset);
        // The lookup is a function so that existing() is asked only while the row runs, each time
        // after a trigger.
        QFETCH(std::function<QWidget *()>, existing);
        Window1 *w = frontMainWindow();
        // The volume information item starts hidden in a new window, and this row's trigger needs
        // it shown.
        w->MnuVolumeInfo()->setVisible(true); // as when a volume has been taken
        QVERIFY(!existing());

        // The first round makes the window. The second round, run after that window was moved away
        // and covered, must reuse the same window: the class count stays at one in both rounds.
        for (int round = 0; round < 2; ++round) {
            item(name)->trigger();
            QWidget *placed = existing();
            QVERIFY(placed);
            QVERIFY(placed->isVisible());
            // Beside the main window (the side is the placement rule's), at its top plus the offset,
            // along each axis where that place keeps the window's frame on the screen; inside the
            // screen in any case.
            const QPoint beside =
                Module1::PlaceBeside(w->geometry(), placed->width(),
                                     QGuiApplication::primaryScreen()->geometry().width(), topOffset);
            // The expected point comes from the same placement rule with the same inputs: the main
            // window's geometry, the placed width, the primary screen's width and the row's
            // offset. Only the vertical result is fixed here. For the settings row, a main window
            // with top T gives y = T + 50.
            QCOMPARE(beside.y(), w->geometry().top() + topOffset);
            const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
            const QRect frame = placed->frameGeometry();
            // This is the frame as it would lie if the window sat exactly at the computed point:
            // the current frame, shifted by the distance from the client top-left to that point.
            const QRect besideFrame = frame.translated(beside - placed->geometry().topLeft());
            QVERIFY(area.contains(frame));
            // The window system may push a window back onto the screen, so the exact position is
            // required only along an axis where the computed place already fits.
            if (besideFrame.left() >= area.left() && besideFrame.right() <= area.right())
                QCOMPARE(placed->geometry().left(), beside.x());
            if (besideFrame.top() >= area.top() && besideFrame.bottom() <= area.bottom())
                QCOMPARE(placed->geometry().top(), beside.y());
            // Activation reaches the application asynchronously, hence the retrying compare.
            QTRY_COMPARE(QApplication::activeWindow(), placed);
            QCOMPARE(openWindowsOfClass(placed->metaObject()->className()), 1);
            // Moved away and covered by the main window: the item puts the same window back beside it.
            placed->move(0, 420);
            bringToFront(w);
        }
    }

    void windowItemBringsTheMainWindowBack()
    {
        Window1 *w = frontMainWindow();
        w->showMinimized();
        QVERIFY(w->isMinimized());
        // Comparing existing() with the old pointer afterwards shows the item restores and
        // activates the same main window rather than making a new one.
        item("MnuWindow1")->trigger();
        QVERIFY(!w->isMinimized());
        QVERIFY(w->isVisible());
        QCOMPARE(Window1::existing(), w);
        QTRY_COMPARE(QApplication::activeWindow(), w);
    }

    void helpItemsShowTheHelpWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("help book") << "MnuHelpBook";
        QTest::newRow("new in this release") << "MnuNewInThisRelease";
    }

    void helpItemsShowTheHelpWindow()
    {
        QFETCH(QString, name);
        frontMainWindow();
        item(name)->trigger();
        // Both rows expect the same single help window, shown and in front.
        wHelp *help = wHelp::existing();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), help);
    }

    void updateItemShowsTheUpdateWindowAtOnceAndChecksOnTheMainWindowsSocket_data()
    {
        QTest::addColumn<QByteArray>("served");
        QTest::addColumn<int>("code");
        // The version served equal to the running version, which the test checks is 2.6.0,
        // finishes with code 0. The higher version finishes with code 5, and only that code brings
        // the update window back.
        QTest::newRow("no newer version") << QByteArray("2.6.0") << 0;
        QTest::newRow("newer version") << QByteArray("9.0.0") << 5;
    }

    void updateItemShowsTheUpdateWindowAtOnceAndChecksOnTheMainWindowsSocket()
    {
        QFETCH(QByteArray, served);
        QFETCH(int, code);
        // The answer is in place before the window opens. The request list is then emptied, so a
        // non-empty list at the end proves this check reached the server.
        m_server.set(QStringLiteral("/updates/purvanex.plist"), HttpServer::Answer,
                     http(200, plist(versionEntry(served))));
        m_server.requests.clear();
        Window1 *w = frontMainWindow();
        QVERIFY(!VersionsCheckWindow::existing());
        // The spy watches the main window's own check socket, not the update window, which is why
        // closing the update window below does not stop the check.
        QSignalSpy finished(w->AppVersionsCheck, &MacPADVersionCheckSocket::Finished);

        item("MnuCheckForUpdate")->trigger();
        // Shown before any answer, whatever the answer will be.
        QPointer<VersionsCheckWindow> first = VersionsCheckWindow::existing();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        QCOMPARE(ModuleUpdater::AppUpdateURL, m_server.url());
        QCOMPARE(ModuleUpdater::CurAppVersion, QString("2.6.0"));
        QVERIFY(finished.isEmpty()); // the action does not wait

        // The user closes the update window before the main window's check answers.
        first->close();
        // Delivering the deferred deletions at once lets the guarded pointer show that the update
        // window was destroyed, not merely hidden.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(finished.wait(5000));
        // The first argument of the first emission is the result code of the check.
        QCOMPARE(finished.first().first().toInt(), code);
        QVERIFY(!m_server.requests.isEmpty());
        // Only a newer version opens the update window again.
        VersionsCheckWindow *again = VersionsCheckWindow::existing();
        // With code 0 no visible update window may exist; with code 5 one must show.
        QCOMPARE(again != nullptr && again->isVisible(), code == 5);
    }

    void bindingsLiveAsLongAsTheMainWindow()
    {
        // Items that only the main window serves, and items the application object serves as well.
        const QStringList mainOnly = {"SettingsMenu",        "MnuWindow1",        "MnuGetSupport",
                                      "MnuProductPage",      "MnuVolumeInfo",     "MnuFollowOnTwitter",
                                      "MnuNewInThisRelease", "MnuShareFacebook",  "MnuShareTwitter",
                                      "MnuLikeOnFacebook",   "MnuCheckForUpdate", "MnuPrivacyPolicy"};
        const QStringList shared = {"AboutMenu", "MnuHelpBook"};

        QPointer<Window1> w = frontMainWindow();
        w->MnuVolumeInfo()->setVisible(true); // as when a volume has been taken
        // The enabled states are recomputed explicitly before reading them, once while the main
        // window lives and once after it is gone.
        MenuBar1::instance()->updateEnabled();
        for (const QString &name : mainOnly + shared)
            QVERIFY2(item(name)->isEnabled(), qPrintable(name));

        w->close();
        // After the deferred deletion runs, the null guarded pointer proves the main window no
        // longer exists when the states are computed again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        MenuBar1::instance()->updateEnabled();
        for (const QString &name : mainOnly)
            QVERIFY2(!item(name)->isEnabled(), qPrintable(name));
        for (const QString &name : shared)
            QVERIFY2(item(name)->isEnabled(), qPrintable(name));
        // Triggering by name returns false when no action ran, and the empty address list confirms
        // that nothing reached the desktop.
        QVERIFY(!MenuBar1::instance()->trigger(QStringLiteral("MnuProductPage")));
        QVERIFY(takeAddresses().isEmpty());

        // A new main window binds its actions again.
        frontMainWindow();
        QVERIFY(item("MnuProductPage")->isEnabled());
        // A new main window binds its actions again, so triggering by name succeeds and exactly
        // one address arrives.
        QVERIFY(MenuBar1::instance()->trigger(QStringLiteral("MnuProductPage")));
        QCOMPARE(takeAddresses().size(), 1);
    }

    void shareButtonShowsTheDesktopsServicesForTheShortLink()
    {
        Window1 *w = frontMainWindow();
        // The window sits at the screen's corner, so the screen can hold the menu below the
        // button; the check below makes a failure point at the screen and not at the anchoring.
        w->move(0, 0);
        QTest::mouseClick(w->cvShare, Qt::LeftButton);
        QPointer<SharingServicePicker> picker = qobject_cast<SharingServicePicker *>(w->picker.data());
        QVERIFY(picker);
        QVERIFY(picker->isVisible());

        // Hangs from the share button itself, just below it, so it stays with the window.
        QCOMPARE(picker->anchorView(), w->cvShare);
        // The anchor is the button's whole 24 × 24 area in its own coordinates, and edge 3 is the
        // side below, as the side rows at the end show.
        QCOMPARE(picker->anchorRect(), QRectF(0, 0, 24, 24));
        QCOMPARE(picker->anchorEdge(), 3);
        // The menu's top-left is the button's bottom-left corner in global coordinates, 24 points
        // below its top, which is the anchor's height.
        const QPoint expected = w->cvShare->mapToGlobal(QPoint(0, 24));
        QVERIFY2(w->screen()->geometry().contains(QRect(expected, picker->size())),
                 "the screen must hold the menu where it is anchored");
        QCOMPARE(picker->pos(), expected);

        QStringList services;
        for (QAction *a : picker->actions())
            services << a->text();
        QCOMPARE(services, (QStringList{"Mail", "Copy"}));

        // The services get the one item: the short link, as text.
        picker->actions().at(1)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), Language::langAppURLShort());
        picker->actions().at(0)->trigger();
        QCOMPARE(takeAddresses(), QStringList{"mailto:?body=https%3A%2F%2Fzindrel.example%2Fpx"});

        // Every press makes a new picker; the last one is released.
        QTest::mouseClick(w->cvShare, Qt::LeftButton);
        QVERIFY(w->picker && w->picker != picker.data());
        QVERIFY(w->picker->isVisible());
        // Delivering deferred deletions frees the earlier picker; the new one made by the second
        // press stays shown.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!picker);
    }

    void shareWithoutAViewFailsAfterMakingThePicker()
    {
        Window1 *w = frontMainWindow();
        QTest::mouseClick(w->cvShare, Qt::LeftButton);
        QPointer<QMenu> before = w->picker;
        // Sharing with no view throws, but only after a new picker has been made; that picker is
        // held and never shown.
        QVERIFY_THROWS_EXCEPTION(NilObjectException, w->Share(nullptr, w->texts));
        QVERIFY(w->picker);
        QVERIFY(w->picker != before);
        QVERIFY(!w->picker->isVisible());
    }

    void servicesFollowTheItems_data()
    {
        QTest::addColumn<std::shared_ptr<SharingServiceItems>>("items");
        QTest::addColumn<QStringList>("services");
        auto texts = std::make_shared<SharingServiceItems>();
        texts->AddText(QStringLiteral("link"));
        auto urls = std::make_shared<SharingServiceItems>();
        urls->AddURL(QUrl(QStringLiteral("https://zindrel.example/px")));
        auto images = std::make_shared<SharingServiceItems>();
        images->AddImage(QImage(4, 4, QImage::Format_ARGB32));
        // Text and an address both offer mail and copying, a picture offers only copying, and an
        // empty list or no list at all offers no service.
        QTest::newRow("text") << texts << QStringList{"Mail", "Copy"};
        QTest::newRow("address") << urls << QStringList{"Mail", "Copy"};
        QTest::newRow("picture: no mail") << images << QStringList{"Copy"};
        QTest::newRow("nothing") << std::make_shared<SharingServiceItems>() << QStringList{};
        QTest::newRow("no list") << std::shared_ptr<SharingServiceItems>() << QStringList{};
    }

    void servicesFollowTheItems()
    {
        QFETCH(std::shared_ptr<SharingServiceItems>, items);
        QFETCH(QStringList, services);
        // The picker is built here without any window, so only its actions are checked.
        SharingServicePicker picker(items);
        QStringList offered;
        for (QAction *a : picker.actions())
            offered << a->text();
        QCOMPARE(offered, services);
    }

    void serviceNamesAreInTheUsersLanguage()
    {
        auto items = std::make_shared<SharingServiceItems>();
        items->AddText(QStringLiteral("link"));
        // The language is switched only around the construction and set back to English at once,
        // so the names read afterwards show the language in force when the picker was made, and
        // later tests keep English.
        qputenv("PURVANEX_LANGUAGE", "de-at");
        SharingServicePicker german(items);
        qputenv("PURVANEX_LANGUAGE", "en-us");
        QStringList offered;
        for (QAction *a : german.actions())
            offered << a->text();
        QCOMPARE(offered, (QStringList{"E-Mail", "Link kopieren"}));
    }

    void servicesCarryEveryItemUnchanged()
    {
        auto items = std::make_shared<SharingServiceItems>();
        // The text holds &, %, #, = and ? so the test sees whether any of them is escaped, dropped
        // or read as markup or a shortcut on the way.
        const QString text = QStringLiteral("R&D: 100% + more #1 =?");
        const QUrl url(QStringLiteral("https://zindrel.example/a?b=c&d=e"));
        const QImage picture(3, 2, QImage::Format_ARGB32);
        items->AddText(text);
        items->AddURL(url);
        items->AddImage(picture);
        SharingServicePicker picker(items);

        // Actions are found by their object names, which do not depend on the translated text or
        // on the order.
        picker.findChild<QAction *>(QStringLiteral("ShareMail"))->trigger();
        QCOMPARE(m_catcher.urls.size(), 1);
        const QUrl mail = m_catcher.urls.takeFirst();
        QCOMPARE(mail.scheme(), QString("mailto"));
        // An empty path means the mail has no recipient. Exactly one query item, the body, carries
        // the text and the address joined by CR LF, and the picture does not appear in it.
        QVERIFY(mail.path().isEmpty());
        const QUrlQuery query(mail);
        QCOMPARE(query.queryItems().size(), 1);
        QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
                 text + "\r\n" + url.toString());

        picker.findChild<QAction *>(QStringLiteral("ShareCopy"))->trigger();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        QVERIFY(copied);
        // On the clipboard, the text and the address are joined by a plain LF. The address also
        // arrives as a URL list, and the picture as image data of the same size.
        QCOMPARE(copied->text(), text + "\n" + url.toString());
        QCOMPARE(copied->urls(), QList<QUrl>{url});
        QVERIFY(copied->hasImage());
        QCOMPARE(qvariant_cast<QImage>(copied->imageData()).size(), picture.size());
    }

    void menuSidesOfTheAnchor_data()
    {
        QTest::addColumn<int>("edge");
        QTest::addColumn<QPoint>("topLeft");
        // Anchor 100,200 24x24; menu 80x50.
        QTest::newRow("0: left of the minimum-x edge") << 0 << QPoint(20, 200);
        QTest::newRow("1: above the minimum-y edge") << 1 << QPoint(100, 150);
        QTest::newRow("2: right of the maximum-x edge") << 2 << QPoint(124, 200);
        QTest::newRow("3: below the maximum-y edge") << 3 << QPoint(100, 224);
    }

    void menuSidesOfTheAnchor()
    {
        QFETCH(int, edge);
        QFETCH(QPoint, topLeft);
        QCOMPARE(SharingServicePicker::popupPosition(QRect(100, 200, 24, 24), QSize(80, 50), edge), topLeft);
    }

    // Last: the quit key ends the application's windows.
    void exitProgrammPostsTheQuitKey()
    {
        QPointer<Window1> w = frontMainWindow();
        // The spy counts each time the Quit item fires.
        QSignalSpy quit(item("FileQuit"), &QAction::triggered);
        w->ExitProgramm();
        // Nothing has fired right after the call, which shows the quit was posted. The retrying
        // compare then lets the event loop deliver it once, and the deferred deletion shows that
        // the main window was destroyed.
        QCOMPARE(quit.count(), 0); // posted, not yet delivered
        QTRY_COMPARE(quit.count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
    }
};

int main(int argc, char **argv)
{
    // The application object must exist before the test object and any widget; qExec then runs the
    // private slots in the order they are declared.
    App app(argc, argv);
    TestMainMenu test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainmenu.moc"
