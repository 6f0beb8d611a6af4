// The update window as the user meets it: built in its start state, checking against a real version
// file on a loopback HTTP server, showing each result in the light and the dark appearance, choosing
// the release notes by language, opening the download and product pages, Return, the single window,
// a check abandoned by another or by closing, and dragging by the background.
#include "common/Appearances.h"
#include "common/FocusFrame.h"
#include "common/HttpTestServer.h"
#include "common/OwnBundle.h"
#include "common/UrlCatcher.h"
#include "common/Windows.h"
#include "core/Language.h"
#include "core/Module1.h"
#include "core/Pictures.h"
#include "platform/Bundle.h"
#include "platform/Localization.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"
#include "update/VersionsCheckWindow.h"
#include "widgets/ProgressWheel.h"

#include <QClipboard>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The path the window requests. initTestCase points the update address at this path on the local
// server, and each test sets what the server answers for it.
const QString VersionPath = QStringLiteral("/updates/purvanex.plist");
// Expected text colours. Red marks the message and a newer version in the light appearance, Blue
// marks them in the dark appearance, and Black is the plain version colour in light and the notes'
// fixed text colour.
const QColor Red(0xFF, 0x00, 0x00);
const QColor Blue(0x2C, 0xAA, 0xE7);
const QColor Black(0x00, 0x00, 0x00);

// Builds the German and English release-notes entries. The bytes go into the file unescaped, so
// callers pass entities or bare ampersands exactly as the file should contain them.
QByteArray notes(const QByteArray &de, const QByteArray &en)
{
    return "<key>productReleaseNotesDE</key>\n<string>" + de +
           "</string>\n<key>productReleaseNotesEN</key>\n<string>" + en + "</string>\n";
}

// The address under test is the first string of the array. Every expected opened address in
// downloadOpensTheZipAddress derives from that first string, never from the second.
QByteArray downloadEntry(const QByteArray &address)
{
    return "<key>productDownloadURL</key>\n<array>\n<string>" + address +
           "</string>\n<string>https://mirror.example/Purvanex.pkg</string>\n</array>\n";
}

// A version file naming version, with German and English notes and a download address.
QByteArray versionFile(const QByteArray &version,
                       const QByteArray &download = "https://zindrel.example/dl/Purvanex.pkg")
{
    // A null download address leaves the entry out entirely, while an empty one writes an empty
    // string. The German notes hold entities and UTF-8 bytes, so a test can check that they arrive
    // decoded as NotesDE.
    return http(200, plist(versionEntry(version) +
                           notes("Schneller &amp; gr\xc3\xb6\xc3\x9f"
                                 "er, &lt;b&gt;ohne&lt;/b&gt; Fett",
                                 "Faster and safer") +
                           "<key>productPageURL</key>\n<string>https://other.example/page.html</string>\n" +
                           (download.isNull() ? QByteArray() : downloadEntry(download))));
}

// This is the German text above after its entities are decoded: "&" and the bold tags appear as
// literal characters, not as markup.
const QString NotesDE = QString::fromUtf8("Schneller & gr\xc3\xb6\xc3\x9f"
                                          "er, <b>ohne</b> Fett");
const QString NotesEN = QStringLiteral("Faster and safer");

// The tests compare the WindowText role of a label's palette, so every colour check in this file
// depends on the window setting that role.
QColor textColour(const QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

// Waits for the window's own check to report; true when it did.
bool waitForResult(VersionsCheckWindow *w, int timeout = 30000)
{
    // The spy watches the Finished signal of the window's own socket, so a result from any other
    // source is not counted.
    QSignalSpy spy(w->VersionSocket, &MacPADVersionCheckSocket::Finished);
    // Returns false if no result arrives within the timeout; callers turn that into a failed
    // QVERIFY.
    return spy.wait(timeout);
}

} // namespace

// The bundle, URL catcher and server live for the whole run, and init resets their per-test state
// before each slot.
class TestUpdateWindow : public QObject {
    Q_OBJECT

    OwnBundle m_bundle; // with a language of the test's own
    // The tests read urls as the list of addresses the window handed to the desktop. Schemes that
    // must never be opened are listed too, so a wrong open shows up as an entry.
    UrlCatcher m_catcher{{"http", "https", "file", "javascript", "smb"}};
    // Created in initTestCase and deleted in cleanupTestCase.
    HttpServer *m_server = nullptr;

    // A new update window whose check of the served reply has been shown.
    VersionsCheckWindow *openWithResult(const QByteArray &reply)
    {
        // Closing first makes instance() build a new window, which starts its check as it is
        // created. The reply is therefore set before the call, so that first request already gets
        // it.
        closeAll();
        m_server->set(VersionPath, HttpServer::Answer, reply);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        // A timeout gives nullptr, which each caller checks with QVERIFY.
        if (!waitForResult(w))
            return nullptr;
        return w;
    }

    // Serves reply and presses the window's check button; true when the result came.
    bool checkAgain(VersionsCheckWindow *w, const QByteArray &reply)
    {
        m_server->set(VersionPath, HttpServer::Answer, reply);
        // The spy exists before the click, so a result that arrives quickly is still counted.
        QSignalSpy spy(w->VersionSocket, &MacPADVersionCheckSocket::Finished);
        QTest::mouseClick(w->CheckButton, Qt::LeftButton);
        return spy.wait(30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bundle.make());
        // Adds a language "xx" whose strings override only these keys;
        // textsComeFromTheUsersLanguage relies on the others falling back to English.
        QVERIFY(m_bundle.addStrings("xx", R"({"UpdateLanguage.langCheckForUpdate": "Aktualisierung",
                    "UpdateLanguage.langAppUpdate": "Jetzt suchen",
                    "UpdateLanguage.langVinfoProductInfoHelpTag": "Neuigkeiten zeigen",
                    "UpdateLanguage.langError": "Fehler:",
                    "UpdateLanguage.langVersionsCheck2": " Server nicht erreichbar",
                    "Language.langAppName": "Purvanex X"})"));
        // Confirms the app reads its resources from the test bundle, so the strings and pictures
        // used below come from there.
        QCOMPARE(Bundle::contentsDir(), m_bundle.contents());
        QVERIFY2(!PurvanexIconAbout128().isNull(), "the bundle's pictures are needed");

        m_server = new HttpServer;
        // Set before any window exists, so every check goes to the local server.
        qputenv("PURVANEX_UPDATE_URL", m_server->url(VersionPath).toUtf8());
    }

    void cleanupTestCase()
    {
        closeAll();
        delete m_server;
    }

    void init()
    {
        // Each test starts in English with the light palette, the en-us country, the shown flag
        // cleared and empty logs of opened addresses, requests and held connections.
        qputenv("PURVANEX_LANGUAGE", "en");
        Localization::reset();
        QApplication::setPalette(lightPalette());
        Module1::CurrentCountry = QStringLiteral("en-us");
        // Cleared here so newWindowIsTheDesignedWindow can see that opening the window sets the
        // flag.
        ModuleUpdater::UpdateWindowShown = false;
        m_catcher.urls.clear();
        m_server->requests.clear();
        m_server->held.clear();
    }

    // Closing every window makes the next instance() build a fresh window in its start state.
    void cleanup() { closeAll(); }

    void newWindowIsBuiltAsDesigned_data()
    {
        // Each row names a control by object name, gives its geometry in window coordinates, and
        // says whether it is shown while the first check is still running.
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");  // a label's text or a button's caption
        QTest::addColumn<QString>("style"); // plain, bold or underlined
        QTest::newRow("current release label")
            << "AktuelleVersionText" << QRect(430, 43, 100, 20) << false << "Current release:"
            << "plain";
        QTest::newRow("check button")
            << "CheckButton" << QRect(430, 65, 174, 20) << true << "Check for update"
            << "plain";
        // The running version is filled in before any result arrives.
        QTest::newRow("running version") << "CurVersionsText" << QRect(221, 43, 100, 20) << true << "2.6.0"
                                         << "plain";
        QTest::newRow("download button")
            << "DownloadBevelButton" << QRect(431, 400, 174, 20) << false << "Download new release"
            << "plain";
        QTest::newRow("release notes") << "InformationField" << QRect(20, 161, 586, 227) << true << ""
                                       << "plain";
        // "Info:" is the message's start text; the label stays hidden until a result replaces the
        // text.
        QTest::newRow("result") << "InfoText" << QRect(141, 65, 277, 20) << false << "Info:"
                                << "plain";
        QTest::newRow("name") << "LabelAppname" << QRect(141, 11, 465, 31) << true << "Purvanex"
                              << "bold";
        QTest::newRow("new version") << "NewVersionText" << QRect(537, 43, 83, 20) << false << "Version"
                                     << "plain";
        QTest::newRow("product link")
            << "ProduktInfoText" << QRect(141, 90, 164, 20) << false << "Information about the app"
            << "underlined";
        // The wheel is shown because the held check is still running.
        QTest::newRow("wheel") << "Progress" << QRect(607, 67, 16, 16) << true << ""
                               << "";
        QTest::newRow("close button") << "PushButton1" << QRect(20, 400, 109, 20) << true << "Close"
                                      << "plain";
        QTest::newRow("separator") << "Separator1" << QRect(0, 122, 626, 4) << true << ""
                                   << "";
        QTest::newRow("your version") << "StaticText2" << QRect(141, 43, 77, 20) << true << "Your version:"
                                      << "plain";
        QTest::newRow("notes title") << "StaticText4" << QRect(20, 138, 476, 20) << true
                                     << "Information about the new release:"
                                     << "plain";
    }
    void newWindowIsBuiltAsDesigned()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        QFETCH(QString, style);
        closeAll();
        // The check is held, so the window is seen as it opens.
        m_server->set(VersionPath, HttpServer::Hold);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        QVERIFY(w->isVisible());
        auto *c = w->findChild<QWidget *>(control);
        QVERIFY(c);
        QCOMPARE(c->geometry(), geometry);
        // isVisibleTo(w) asks whether the control would show within the window, independent of the
        // window's own state.
        QCOMPARE(c->isVisibleTo(w), shown);
        // Only labels, push buttons and the notes area carry text; the wheel and the separator
        // fall through all three branches.
        if (auto *label = qobject_cast<QLabel *>(c))
            QCOMPARE(label->text(), text);
        else if (auto *button = qobject_cast<QPushButton *>(c))
            QCOMPARE(button->text(), text);
        else if (auto *area = qobject_cast<QPlainTextEdit *>(c))
            QCOMPARE(area->toPlainText(), text);
        // An empty style skips the font checks, which only apply to controls that show text.
        if (!style.isEmpty()) {
            QCOMPARE(c->font().bold(), style == "bold");
            QCOMPARE(c->font().underline(), style == "underlined");
            QVERIFY(!c->font().italic());
        }
    }

    void newWindowIsTheDesignedWindow()
    {
        closeAll();
        m_server->set(VersionPath, HttpServer::Hold);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        QCOMPARE(w->windowTitle(), QString("Check for update"));
        QCOMPARE(w->size(), QSize(626, 429));
        QCOMPARE(w->minimumSize(), QSize(64, 64));
        QCOMPARE(w->maximumSize(), QSize(32000, 32000));
        QVERIFY(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        QVERIFY(!w->isModal());
        QCOMPARE(w->ProduktInfoText->toolTip(), QString("Show release notes"));
        // Both buttons are defaults, but only one is in view at a time; resultIsShown checks that
        // CheckButton stays default only while the download button is hidden.
        QVERIFY(w->CheckButton->isDefault());
        QVERIFY(w->DownloadBevelButton->isDefault());
        QVERIFY(!w->PushButton1->isDefault());
        QVERIFY(w->Progress->isSpinning());
        QVERIFY(w->InformationField->isReadOnly());
        // Opening the window is what counts as having shown it, and it asked the server once.
        QVERIFY(ModuleUpdater::UpdateWindowShown);
        // QTRY because the request reaches the server asynchronously, after instance() has
        // returned.
        QTRY_COMPARE(m_server->requests, QStringList{VersionPath});

        // Centred on the main screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // One pixel of tolerance allows for rounding when the free space on either side is odd.
        QVERIFY(qAbs(w->frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(w->frameGeometry().center().y() - screen.center().y()) <= 1);

        // The product icon has the top-left corner to itself, above the separator.
        QImage expected(128, 120, QImage::Format_ARGB32_Premultiplied);
        expected.fill(w->palette().color(QPalette::Window));
        {
            QPainter p(&expected);
            p.drawPixmap(0, 0, PurvanexIconAbout128());
        }
        const QImage shot = w->grab(QRect(0, 0, 128, 120)).toImage().convertToFormat(expected.format());
        QCOMPARE(shot, expected);

        // Black text on white in the release notes, in the dark appearance too.
        QApplication::setPalette(darkPalette());
        QCOMPARE(w->InformationField->palette().color(QPalette::Text), Black);
        QCOMPARE(w->InformationField->palette().color(QPalette::Base), QColor(Qt::white));
    }

    void textsComeFromTheUsersLanguage()
    {
        // "xx" is the language added in initTestCase.
        qputenv("PURVANEX_LANGUAGE", "xx");
        Localization::reset();
        closeAll();
        // A failing check makes the window show the translated error text.
        m_server->set(VersionPath, HttpServer::CloseAtOnce);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        // The window's title and the check button have keys of their own.
        QCOMPARE(w->windowTitle(), QString("Aktualisierung"));
        QCOMPARE(w->CheckButton->text(), QString("Jetzt suchen"));
        QCOMPARE(w->LabelAppname->text(), QString("Purvanex X"));
        QCOMPARE(w->ProduktInfoText->toolTip(), QString("Neuigkeiten zeigen"));
        // Untranslated texts fall back to English.
        QCOMPARE(w->PushButton1->text(), QString("Close"));
        QVERIFY(waitForResult(w));
        // The message joins "Fehler:" with " Server nicht erreichbar", and the second string
        // supplies the space between the two words.
        QCOMPARE(w->InfoText->text(), QString("Fehler: Server nicht erreichbar"));
    }

    void resizingKeepsTheLockedEdges()
    {
        closeAll();
        m_server->set(VersionPath, HttpServer::Hold);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        // Records each direct child's geometry before the window grows by 200 horizontally and 100
        // vertically.
        QHash<QWidget *, QRect> before;
        for (QWidget *c : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            before.insert(c, c->geometry());
        w->resize(826, 529);
        // Only these four follow the resize. The notes grow from 586×227 to 786×327, and the
        // separator widens from 626 to 826. Both bottom buttons move down from y 400 to 500, and
        // the download button also moves right from x 431 to 631. The close button keeps its left
        // edge.
        const QHash<QWidget *, QRect> moved{
            {w->InformationField, QRect(20, 161, 786, 327)},
            {w->Separator1, QRect(0, 122, 826, 4)},
            {w->DownloadBevelButton, QRect(631, 500, 174, 20)},
            {w->PushButton1, QRect(20, 500, 109, 20)},
        };
        // Controls not in moved must keep exactly their old geometry.
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            QCOMPARE(it.key()->geometry(), moved.value(it.key(), it.value()));

        // Far below the layout's size nothing gets a negative size.
        w->resize(64, 64);
        for (QWidget *c : w->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(c->width() >= 0 && c->height() >= 0,
                     qPrintable(c->objectName() + QString(" %1x%2").arg(c->width()).arg(c->height())));
    }

    void resultIsShown_data()
    {
        QTest::addColumn<QByteArray>("reply"); // empty: the connection closes without a reply
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QColor>("infoColour"); // invalid: the appearance's text colour
        QTest::addColumn<QString>("version");   // empty: not shown
        QTest::addColumn<QColor>("versionColour");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("download");
        QTest::addColumn<bool>("linkShown"); // the product link and "Current release:"

        // Expected messages for a newer version and for an equal or older one. The older row below
        // also shows that the version is displayed lower-cased: 1.9.4B appears as 1.9.4b.
        const QString newer = "Your app needs to be updated";
        const QString current = "You have the current release";
        // For a newer version, the message and the version both take the appearance's highlight
        // colour.
        QTest::newRow("newer, light")
            << versionFile("2.7.0") << false << newer << Red << "2.7.0" << Red << NotesEN << true << true;
        QTest::newRow("newer, dark") << versionFile("2.7.0") << true << newer << Blue << "2.7.0" << Blue
                                     << NotesEN << true << true;
        // A file that an XML reader would refuse, as the maker writes them.
        QTest::newRow("newer, bare ampersand in the notes")
            << http(200, plist(versionEntry("2.7.0") +
                               notes("Fehlerbehebungen & Verbesserungen", "Fixes & improvements")))
            << false << newer << Red << "2.7.0" << Red << "Fixes & improvements" << true << true;
        // For the same version, the message is red but the version is plain black. No notes and no
        // download button appear, while the link and "Current release:" still show.
        QTest::newRow("same, light") << versionFile("2.6.0") << false << current << Red << "2.6.0" << Black
                                     << "" << false << true;
        // The version file's version is shown even when it is older than the running one; black would
        // not read on the dark background, so it takes the appearance's text colour there.
        QTest::newRow("older, dark") << versionFile("1.9.4B") << true << current << Blue << "1.9.4b"
                                     << darkPalette().color(QPalette::WindowText) << "" << false << true;
        // An empty reply makes the server close the connection at once. The message text,
        // including "ULR", is compared exactly as the window writes it.
        QTest::newRow("connection closed")
            << QByteArray() << false << "Error: CheckVersion(): incorrect ULR or server not available"
            << QColor() << "" << QColor() << "" << false << false;
        // A 404 counts as an unreadable version file. The link stays hidden, as it does for every
        // error.
        QTest::newRow("404")
            << http(404, "gone") << true
            << "Error: ReadVersionFile(): the XML format of vc.plist is incorrect or the file is "
               "not available"
            << QColor() << "" << QColor() << "" << false << false;
        // A well-formed file without a version entry gives the syntax-error message instead.
        QTest::newRow("no version entry")
            << http(200, plist(notes("a", "b"))) << false
            << "Error: ReadVersionFile(): syntax error in vc.plist, the file cannot be read or the version "
               "information is not available"
            << QColor() << "" << QColor() << "" << false << false;
    }
    void resultIsShown()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, dark);
        QFETCH(QString, info);
        QFETCH(QColor, infoColour);
        QFETCH(QString, version);
        QFETCH(QColor, versionColour);
        QFETCH(QString, notes);
        QFETCH(bool, download);
        QFETCH(bool, linkShown);

        // The palette is set before the window is created, so the first result is coloured for
        // that appearance.
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        closeAll();
        // An empty reply selects CloseAtOnce, which is how the "connection closed" row is served.
        m_server->set(VersionPath, reply.isEmpty() ? HttpServer::CloseAtOnce : HttpServer::Answer, reply);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        QVERIFY(w->Progress->isVisible());
        QVERIFY(waitForResult(w));

        QVERIFY(!w->Progress->isVisible());
        QVERIFY(w->InfoText->isVisible());
        QCOMPARE(w->InfoText->text(), info);
        // An invalid expected colour means the plain text colour, taken from StaticText2, a label
        // the window never colours.
        QCOMPARE(textColour(w->InfoText), infoColour.isValid() ? infoColour : textColour(w->StaticText2));
        QCOMPARE(w->NewVersionText->isVisible(), !version.isEmpty());
        if (!version.isEmpty()) {
            QCOMPARE(w->NewVersionText->text(), version);
            QCOMPARE(textColour(w->NewVersionText), versionColour);
        }
        QCOMPARE(w->InformationField->toPlainText(), notes);
        QCOMPARE(w->DownloadBevelButton->isVisible(), download);
        // Never two default buttons in view.
        QCOMPARE(w->CheckButton->isDefault(), !download);
        QCOMPARE(w->ProduktInfoText->isVisible(), linkShown);
        QCOMPARE(w->AktuelleVersionText->isVisible(), linkShown);
        // No result, not even an error, changes the running version.
        QCOMPARE(w->CurVersionsText->text(), QString("2.6.0"));
    }

    void longReleaseNotesAreShownCut_data()
    {
        QTest::addColumn<QString>("served");
        QTest::addColumn<QString>("shown");
        // The notes field shows at most this many characters of the served notes.
        const qsizetype limit = VersionsCheckWindow::MaxNotesShown;
        QString line;
        // Repeats one phrase until the text has at least a million characters, all in one line.
        while (line.size() < 1000 * 1000)
            line += QStringLiteral("Fixes-and-improvements,");
        const QString ellipsis = QString(QChar(0x2026));
        // A text exactly at the limit is shown whole, with no ellipsis.
        QTest::newRow("as long as shown") << line.left(limit) << line.left(limit);
        // One character over the limit cuts to the limit and adds the ellipsis.
        QTest::newRow("one character longer") << line.left(limit + 1) << line.left(limit) + ellipsis;
        QTest::newRow("a megabyte in one line") << line << line.left(limit) + ellipsis;
        // A character outside the basic plane is never cut in half.
        const QString wide = line.left(limit - 1) + QString::fromUtf8("\xf0\x9f\x98\x80") + "more";
        QTest::newRow("wide character at the cut") << wide << line.left(limit - 1) + ellipsis;
    }
    void longReleaseNotesAreShownCut()
    {
        QFETCH(QString, served);
        QFETCH(QString, shown);
        // The German notes are empty, and the en-us country from init selects the English notes.
        VersionsCheckWindow *w =
            openWithResult(http(200, plist(versionEntry("2.7.0") + notes("", served.toUtf8()))));
        QVERIFY(w);
        // The socket keeps the notes in full; only the display is cut.
        QCOMPARE(w->VersionSocket->ReleaseNotesEN(), served);
        QCOMPARE(w->InformationField->toPlainText(), shown);
        QCOMPARE(w->NewVersionText->text(), QString("2.7.0"));
    }

    void noNewerVersionAfterANewerOneClearsIt()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        // The appearance changed since the first result: the new message takes the colour of now.
        QApplication::setPalette(darkPalette());
        QVERIFY(checkAgain(w, versionFile("2.6.0")));
        QVERIFY(!w->DownloadBevelButton->isVisible());
        QVERIFY(w->InformationField->toPlainText().isEmpty());
        QVERIFY(w->CheckButton->isDefault());
        QCOMPARE(w->InfoText->text(), QString("You have the current release"));
        // Blue is the dark appearance's message colour for the second result, not the light one
        // that was current at the first result.
        QCOMPARE(textColour(w->InfoText), Blue);
        QCOMPARE(w->NewVersionText->text(), QString("2.6.0"));
        QCOMPARE(textColour(w->NewVersionText), darkPalette().color(QPalette::WindowText));
        // Black again once the appearance is light.
        QApplication::setPalette(lightPalette());
        // Switching back without a new check recolours the version to Black, so that colour
        // follows the palette instead of being fixed when the result was shown.
        QCOMPARE(textColour(w->NewVersionText), Black);
    }

    void failureAfterANewerVersionReplacesOnlyTheMessage()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        // Holding the request keeps the check running, so the display can be inspected mid-check.
        m_server->set(VersionPath, HttpServer::Hold);
        QTest::mouseClick(w->CheckButton, Qt::LeftButton);
        // The last result stays on screen while the check runs.
        QVERIFY(w->Progress->isVisible());
        QCOMPARE(w->InfoText->text(), QString("Your app needs to be updated"));
        QCOMPARE(w->InformationField->toPlainText(), NotesEN);
        // The connection can only be aborted once the server holds it.
        QTRY_COMPARE(m_server->held.size(), 1);
        QSignalSpy spy(w->VersionSocket, &MacPADVersionCheckSocket::Finished);
        // The connection breaks, and so does the one retry the HTTP client makes.
        m_server->set(VersionPath, HttpServer::CloseAtOnce);
        m_server->held.first()->abort();
        QVERIFY(spy.wait(30000));

        QVERIFY(!w->Progress->isVisible());
        QCOMPARE(w->InfoText->text(),
                 QString("Error: CheckVersion(): incorrect ULR or server not available"));
        QCOMPARE(textColour(w->InfoText), Red);
        // The earlier newer result keeps its version, notes, download button and link; only the
        // message changes.
        QCOMPARE(w->NewVersionText->text(), QString("2.7.0"));
        QVERIFY(w->NewVersionText->isVisible());
        QCOMPARE(w->InformationField->toPlainText(), NotesEN);
        QVERIFY(w->DownloadBevelButton->isVisible());
        QVERIFY(!w->CheckButton->isDefault());
        QVERIFY(w->ProduktInfoText->isVisible());
    }

    void releaseNotesFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("notes");
        // German notes go to "de" and the three listed regional forms; "de-li" and every other
        // country get English.
        for (const char *german : {"de", "de-de", "de-at", "de-ch"})
            QTest::newRow(german) << german << NotesDE;
        for (const char *other : {"de-li", "en-us", "fr", ""})
            QTest::newRow(*other ? other : "empty") << other << NotesEN;
    }
    void releaseNotesFollowTheLanguage()
    {
        QFETCH(QString, country);
        QFETCH(QString, notes);
        Module1::CurrentCountry = country;
        VersionsCheckWindow *w = openWithResult(versionFile("3.0"));
        QVERIFY(w);
        // UTF-8 and the translated entities arrive as text; markup is shown as it stands.
        QCOMPARE(w->InformationField->toPlainText(), notes);
    }

    void releaseNotesCanBeSelectedButNotEdited()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        // Typed keys and Backspace leave the text unchanged, because the field is read-only.
        w->InformationField->setFocus();
        QTest::keyClicks(w->InformationField, "typed");
        QTest::keyClick(w->InformationField, Qt::Key_Backspace);
        QCOMPARE(w->InformationField->toPlainText(), NotesEN);
        // Ctrl+A then Ctrl+C must still copy all of the notes.
        QTest::keyClick(w->InformationField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(w->InformationField, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), NotesEN);
    }

    void downloadOpensTheZipAddress_data()
    {
        QTest::addColumn<QByteArray>("address"); // in the version file; null: no download entry
        QTest::addColumn<QString>("opened");     // empty: nothing is opened
        // The .pkg ending becomes .zip before the address is opened.
        QTest::newRow("pkg") << QByteArray("https://zindrel.example/dl/Purvanex.pkg")
                             << "https://zindrel.example/dl/Purvanex.zip";
        // Only the path's .pkg changes here; the .pkg inside the query is kept.
        QTest::newRow("pkg twice") << QByteArray("https://zindrel.example/Purvanex.pkg?from=a.pkg")
                                   << "https://zindrel.example/Purvanex.zip?from=a.pkg";
        // The ending matches regardless of case, and the replacement is always a lower-case .zip.
        QTest::newRow("upper-case PKG")
            << QByteArray("http://zindrel.example/Purvanex.PKG") << "http://zindrel.example/Purvanex.zip";
        // Addresses without .pkg are opened unchanged.
        QTest::newRow("no pkg") << QByteArray("https://zindrel.example/dl/Purvanex.dmg")
                                << "https://zindrel.example/dl/Purvanex.dmg";
        // The &amp; entity is decoded to "&". The only .pkg, inside the query, is replaced as
        // well.
        QTest::newRow("entity") << QByteArray("https://zindrel.example/get?v=2&amp;f=Purvanex.pkg")
                                << "https://zindrel.example/get?v=2&f=Purvanex.zip";
        // Addresses that are no web pages are never handed to the desktop.
        QTest::newRow("local file") << QByteArray("file:///etc/passwd.pkg") << "";
        QTest::newRow("script") << QByteArray("javascript:alert(1)") << "";
        QTest::newRow("share") << QByteArray("smb://server/share/Purvanex.pkg") << "";
        // An https address without a host is refused like the other schemes.
        QTest::newRow("no host") << QByteArray("https:///Purvanex.pkg") << "";
        QTest::newRow("empty") << QByteArray("") << "";
        // A null address makes versionFile leave the download entry out.
        QTest::newRow("no download entry") << QByteArray() << "";
    }
    void downloadOpensTheZipAddress()
    {
        QFETCH(QByteArray, address);
        QFETCH(QString, opened);
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0", address));
        QVERIFY(w);
        // The button shows because 2.7.0 is newer, even when its address will be refused.
        QVERIFY(w->DownloadBevelButton->isVisible());
        QTest::mouseClick(w->DownloadBevelButton, Qt::LeftButton);
        // Exactly one opened address, or none when the address is refused.
        QCOMPARE(m_catcher.urls.size(), opened.isEmpty() ? 0 : 1);
        if (!opened.isEmpty())
            QCOMPARE(m_catcher.urls.first().toString(QUrl::FullyEncoded), opened);
        // The button hides after the click, whether or not anything was opened.
        QVERIFY(!w->DownloadBevelButton->isVisible());
    }

    void downloadButtonStaysHiddenUntilTheNextNewerVersion()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        QTest::mouseClick(w->DownloadBevelButton, Qt::LeftButton);
        QVERIFY(!w->DownloadBevelButton->isVisible());
        // Neither a server error nor an equal version brings the button back; only the next newer
        // version does.
        QVERIFY(checkAgain(w, http(500, "no")));
        QVERIFY(!w->DownloadBevelButton->isVisible());
        QVERIFY(checkAgain(w, versionFile("2.6.0")));
        QVERIFY(!w->DownloadBevelButton->isVisible());
        QVERIFY(checkAgain(w, versionFile("2.7.1")));
        QVERIFY(w->DownloadBevelButton->isVisible());
    }

    void productLinkOpensTheProductPage()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        const QPoint before = w->pos();
        // A press, a move of 50 by 30, and a release on the link still count as a click, and the
        // window does not move.
        QTest::mousePress(w->ProduktInfoText, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(w->ProduktInfoText, QPoint(60, 40));
        QTest::mouseRelease(w->ProduktInfoText, Qt::LeftButton, {}, QPoint(60, 40));
        // The fixed page of the product, not the page the version file names.
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(Language::langAppInfoURL())});
        // The product page is a fixed address whose path is checked here; the page named in the
        // version file is ignored.
        QCOMPARE(QUrl(Language::langAppInfoURL()).path(), QString("/apps/purvanex.html"));
        QCOMPARE(w->pos(), before);
    }

    void returnPressesTheShownDefaultButton()
    {
        closeAll();
        m_server->set(VersionPath, HttpServer::Hold);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        // The window must be active so key presses reach it and its default button.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Waits until the held first request has arrived, so the count of 2 below means exactly
        // one new check.
        QTRY_COMPARE(m_server->requests.size(), 1);

        // Right after opening Return checks again, never downloads.
        m_server->set(VersionPath, HttpServer::Answer, versionFile("2.7.0"));
        QSignalSpy spy(w->VersionSocket, &MacPADVersionCheckSocket::Finished);
        // The download button is hidden, so Return goes to the default check button.
        QTest::keyClick(w, Qt::Key_Return);
        QVERIFY(spy.wait(30000));
        QCOMPARE(m_server->requests.size(), 2);
        QVERIFY(m_catcher.urls.isEmpty());

        // With a newer version shown, Return downloads it.
        QTest::keyClick(w->InformationField, Qt::Key_Return);
        // The opened address is the .zip form of versionFile's default download address.
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl("https://zindrel.example/dl/Purvanex.zip")});
        QTest::qWait(1000); // long enough for a request that was sent to have arrived
        // Still two requests, so Return downloaded without also checking.
        QCOMPARE(m_server->requests.size(), 2);
    }

    void tabMovesThroughTheControlsInOrder()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Starts at the check button and records five focus stops, pressing Tab after each one.
        const auto order = [w] {
            QList<QWidget *> seen;
            w->CheckButton->setFocus();
            for (int i = 0; i < 5; ++i) {
                seen << QApplication::focusWidget();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return seen;
        };
        // As the eye reads: the check button at the top, the link below it, the notes, then the bottom
        // row from left to right.
        QCOMPARE(order(), (QList<QWidget *>{w->CheckButton, w->ProduktInfoText, w->InformationField,
                                            w->PushButton1, w->DownloadBevelButton}));
        // Once download hides the button, Tab wraps from the close button back to the check
        // button.
        QTest::mouseClick(w->DownloadBevelButton, Qt::LeftButton);
        QCOMPARE(order(), (QList<QWidget *>{w->CheckButton, w->ProduktInfoText, w->InformationField,
                                            w->PushButton1, w->CheckButton}));
    }

    // Every control that Tab reaches shows that it has the keyboard: its picture with the focus differs
    // from its picture without, the download button's from its look as the merely default button; the
    // link's frame leaves its text whole. Space on the link opens the product page.
    void focusShowsOnEveryControl_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void focusShowsOnEveryControl()
    {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        const auto light = qScopeGuard([] { QApplication::setPalette(lightPalette()); });
        VersionsCheckWindow *w = openWithResult(versionFile("2.7.0"));
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(w->DownloadBevelButton->isDefault());
        // Frames show once the keyboard is in use: the first stop is reached by Tab too.
        w->DownloadBevelButton->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w->DownloadBevelButton, Qt::Key_Tab);
        for (QWidget *control :
             {static_cast<QWidget *>(w->CheckButton), static_cast<QWidget *>(w->ProduktInfoText),
              static_cast<QWidget *>(w->InformationField), static_cast<QWidget *>(w->PushButton1),
              static_cast<QWidget *>(w->DownloadBevelButton)}) {
            const char *name = qPrintable(control->objectName());
            QVERIFY2(QApplication::focusWidget() == control, name);
            // The picture with focus is taken before Tab moves focus away, so the two pictures
            // differ only by focus.
            const QImage with = FocusFrame::pictureOf(control);
            QTest::keyClick(control, Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() != control, name);
            const QImage without = FocusFrame::pictureOf(control);
            QVERIFY2(with != without, name);
            // For the link, the test requires coversText to return an empty string when comparing
            // the two pictures.
            if (control == w->ProduktInfoText)
                QCOMPARE(FocusFrame::coversText(without, with), QString());
        }
        // Tabbing through every control opens nothing.
        QVERIFY(m_catcher.urls.isEmpty());

        // The download button was the last stop, so Tab wrapped to the check button.
        QCOMPARE(QApplication::focusWidget(), w->CheckButton);
        QTest::keyClick(w->CheckButton, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w->ProduktInfoText);
        // Space on the link opens the fixed product page, just as a click does.
        QTest::keyClick(w->ProduktInfoText, Qt::Key_Space);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(Language::langAppInfoURL())});
    }

    void oneWindowThatChecksWhenItIsCreated()
    {
        VersionsCheckWindow *w = openWithResult(versionFile("2.6.0"));
        QVERIFY(w);
        QCOMPARE(m_server->requests.size(), 1);

        // Asked for again while it is open: the same window, no check of its own, its display kept.
        w->InformationField->setPlainText(QStringLiteral("kept"));
        QCOMPARE(VersionsCheckWindow::instance(), w);
        QTest::qWait(1000); // long enough for a request that was sent to have arrived
        QCOMPARE(m_server->requests.size(), 1);
        QCOMPARE(w->InformationField->toPlainText(), QString("kept"));

        QPointer<VersionsCheckWindow> closed = w;
        QTest::mouseClick(w->PushButton1, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        // Running the pending deferred deletes destroys the closed window, which the QPointer then
        // reports as null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!closed);
        QVERIFY(!VersionsCheckWindow::existing());
        QVERIFY(ModuleUpdater::UpdateWindowShown); // stays set after the window closed

        // Asked for after closing: a new window, in its start state, that checks again.
        VersionsCheckWindow *again = VersionsCheckWindow::instance();
        // The new window hides the message until its own result arrives.
        QVERIFY(!again->InfoText->isVisibleTo(again));
        QVERIFY(again->Progress->isVisible());
        QVERIFY(waitForResult(again));
        QCOMPARE(m_server->requests.size(), 2);
    }

    void checkAgainWhileCheckingShowsOneResult()
    {
        closeAll();
        m_server->set(VersionPath, HttpServer::Hold);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        // Waits until the first request is held open before checking again.
        QTRY_COMPARE(m_server->held.size(), 1);
        // A QPointer, because the socket may be deleted once it is given up.
        QPointer<QTcpSocket> first = m_server->held.first();

        m_server->set(VersionPath, HttpServer::Answer, versionFile("2.7.0"));
        QSignalSpy spy(w->VersionSocket, &MacPADVersionCheckSocket::Finished);
        QTest::mouseClick(w->CheckButton, Qt::LeftButton);
        QVERIFY(spy.wait(30000));
        QTest::qWait(1000); // a second result would follow the first at once
        // Only one Finished arrives, even though two requests were made.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(w->InfoText->text(), QString("Your app needs to be updated"));
        // The second request reached the server, so the first one was not simply reused.
        QCOMPARE(m_server->requests.size(), 2);
        // The first request was given up.
        QTRY_VERIFY(!first || first->state() == QAbstractSocket::UnconnectedState);
    }

    void closedWindowShowsNoLateResult()
    {
        closeAll();
        m_server->set(VersionPath, HttpServer::Hold);
        VersionsCheckWindow *w = VersionsCheckWindow::instance();
        QTRY_COMPARE(m_server->held.size(), 1);
        // The held connection for this window's request.
        QPointer<QTcpSocket> held = m_server->held.last();
        QPointer<VersionsCheckWindow> closed = w;
        // The close comes first, and then a result is emitted before the window is deleted.
        w->close();
        // A result that arrives between the close and the window's end is not shown.
        emit w->VersionSocket->Finished(5);
        QVERIFY(!w->InfoText->isVisibleTo(w));
        QVERIFY(!w->DownloadBevelButton->isVisibleTo(w));
        // Runs the deferred delete that the close scheduled.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!closed);
        // Its request ends with it.
        QTRY_VERIFY(!held || held->state() == QAbstractSocket::UnconnectedState);
    }

    void windowIsDraggedByItsBackground_data()
    {
        QTest::addColumn<QString>("where"); // a control's name, or empty for the window itself
        QTest::addColumn<QPoint>("press");  // in that widget
        QTest::addColumn<bool>("drags");
        // A press on the window itself, inside the icon corner, starts a drag.
        QTest::newRow("picture corner") << "" << QPoint(30, 30) << true;
        QTest::newRow("label") << "StaticText2" << QPoint(5, 5) << true;
        QTest::newRow("separator") << "Separator1" << QPoint(300, 2) << true;
        // A press in the notes field does not drag, so text can still be selected there.
        QTest::newRow("release notes") << "InformationField" << QPoint(50, 50) << false;
    }
    void windowIsDraggedByItsBackground()
    {
        QFETCH(QString, where);
        QFETCH(QPoint, press);
        QFETCH(bool, drags);
        VersionsCheckWindow *w = openWithResult(versionFile("2.6.0"));
        QVERIFY(w);
        // Moved to a known position so the expected offset is exact.
        w->move(100, 80);
        const QPoint start = w->pos();
        QWidget *target = where.isEmpty() ? w : w->findChild<QWidget *>(where);
        QVERIFY(target);
        // A QPlainTextEdit takes mouse events on its viewport, so the press goes there.
        if (auto *area = qobject_cast<QPlainTextEdit *>(target))
            target = area->viewport();
        QTest::mousePress(target, Qt::LeftButton, {}, press);
        QTest::mouseMove(target, press + QPoint(40, 25));
        QTest::mouseRelease(target, Qt::LeftButton, {}, press + QPoint(40, 25));
        // A drag moves the window by the pointer's full offset of 40 by 25.
        QCOMPARE(w->pos(), drags ? start + QPoint(40, 25) : start);
    }
};

// QTEST_MAIN creates a QApplication, which the windows, palettes and clipboard need.
QTEST_MAIN(TestUpdateWindow)
#include "test_updatewindow.moc"
