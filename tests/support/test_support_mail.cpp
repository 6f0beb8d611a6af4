/*
 * Checks the feature-request and support e-mails, which the support module builds as mailto
 * addresses from the global BuildString, PlatformString, CPUString and ReportString texts and from
 * the strings of the current language. Addresses handed to the desktop are collected by a
 * UrlCatcher instead of being opened, so each case can count them and read their subject and body.
 * init fixes every inserted text, the language and a German default locale, so the bodies can be
 * compared line by line; cases that change the language call Localization::reset so the new
 * PURVANEX_LANGUAGE is read again.
 */
#include "FakeProfiler.h"
#include "common/OwnBundle.h"
#include "common/UrlCatcher.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Localization.h"
#include "support/ModuleErrorAndFeature.h"
#include "support/OpenAddress.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <QtTest>

using namespace ModuleErrorAndFeature;

// The feature-request and support e-mails: their subject and body line by line, the encoding that keeps
// every inserted text intact, and the hand-over to the mail program.
class TestSupportMail : public QObject {
    Q_OBJECT

    UrlCatcher m_catcher{{"mailto", "http", "https", "file", "javascript", "smb"}};
    // Once make has succeeded, Bundle::contentsDir points at this bundle, so addStrings can add a
    // language that exists only for this test.
    OwnBundle m_bundle; // with a language of the test's own

    static QString field(const QUrl &url, const QString &key)
    {
        // FullyDecoded undoes every percent escape, so the checks compare the texts as the mail
        // program would show them.
        return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
    }

private slots:
    void initTestCase()
    {
        QCoreApplication::setApplicationName("Purvanex");
        QVERIFY(m_bundle.make());
        // Confirms that resources are now looked up in the test's own bundle before any case runs.
        QCOMPARE(Bundle::contentsDir(), m_bundle.contents());
    }
    void init()
    {
        // Reset is needed after changing the variable, so that the next mail is built in this
        // language and not in the one a previous case left behind.
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
        m_catcher.urls.clear();
        BuildString = "Version: 2.6.0  64 Bit";
        PlatformString = "Platform: Debian GNU/Linux 12";
        CPUString = "CPU: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
        // The locale is German while the language is English, which shows that the "Locale" line
        // of the support mail follows the default QLocale and not the language of the texts.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }

    void featureRequestReadsLineByLine()
    {
        SendFeatureRequest();
        QCOMPARE(m_catcher.urls.size(), 1);
        const QUrl url = m_catcher.urls.first();
        QCOMPARE(url.scheme(), QString("mailto"));
        QCOMPARE(url.path(), QString("px@zindrel.example"));
        // Exactly two query items, subject and body, which is what insertedTextsArriveUnchanged
        // relies on when it counts fields.
        QCOMPARE(QUrlQuery(url).queryItems().size(), 2);
        QCOMPARE(field(url, "subject"), QString("Feature Request: Purvanex Version: 2.6.0  64 Bit"));
        // Unlike the support mail, the feature request has no CPU or Locale line and carries no
        // report.
        QCOMPARE(field(url, "body"),
                 QString::fromUtf8("Hello @Zindrel,\n\nI use your application:\n\n"
                                   "Purvanex\nVersion: 2.6.0  64 Bit\nPlatform: Debian GNU/Linux 12\n\n"
                                   "I would like to have this new feature in «Purvanex»\n\n"));
    }

    // In German the greeting and the quotation marks around the name are German ones, opened and closed,
    // and a colon leads into the user's text.
    void germanMailsQuoteTheNameInGermanMarks()
    {
        qputenv("PURVANEX_LANGUAGE", "de");
        Localization::reset();
        const QStringList feature = field(featureRequestAddress(), "body").split('\n');
        QCOMPARE(feature.first(), QString::fromUtf8("Liebes @Zindrel-Team,"));
        // The body ends with two line breaks, so splitting it gives two empty entries at the end
        // and the wish line is the third entry from the end.
        QCOMPARE(feature.at(feature.size() - 3),
                 QString::fromUtf8("Ich wünsche mir folgende neue Funktion für „Purvanex“:"));
        const QStringList support = field(supportRequestAddress("R"), "body").split('\n');
        QCOMPARE(support.first(), QString::fromUtf8("Liebes @Zindrel-Team,"));
        QCOMPARE(support.at(10), QString::fromUtf8("Ich habe folgendes Problem mit „Purvanex“:"));
    }

    void supportRequestReadsLineByLine()
    {
        const QString report = "My Hardware details:\n\nScreen count: 1\n";
        const QUrl url = supportRequestAddress(report);
        QCOMPARE(field(url, "subject"), QString("Error Report: Purvanex Version: 2.6.0  64 Bit"));
        const QStringList lines = field(url, "body").split('\n');
        const QStringList expected = {"Hello @Zindrel,",
                                      "",
                                      "I use your application:",
                                      "",
                                      "Purvanex",
                                      "Version: 2.6.0  64 Bit",
                                      "Platform: Debian GNU/Linux 12",
                                      "CPU: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz",
                                      QString::fromUtf8("Locale: de_DE  Deutsch (Deutschland)"),
                                      "",
                                      QString::fromUtf8("I have this problem with «Purvanex»"),
                                      "",
                                      "<Describe your problem here>",
                                      "",
                                      "",
                                      "My Hardware details:",
                                      "",
                                      "Screen count: 1",
                                      ""};
        QCOMPARE(lines, expected);
    }

    void emptyProcessorTextKeepsItsLine()
    {
        CPUString.clear();
        const QStringList lines = field(supportRequestAddress("R"), "body").split('\n');
        QCOMPARE(lines.at(7), QString());
        QVERIFY(lines.at(8).startsWith("Locale: "));
        QCOMPARE(lines.last(), QString("R"));
    }

    // Texts from the machine or a translation may hold any character; none may add or cut a field.
    void insertedTextsArriveUnchanged()
    {
        // The report holds characters that carry meaning in a query, such as &, #, %, + and =, and
        // the version text tries to add a second body field. Encoding has to keep both as plain
        // text.
        const QString report = "GPU & Co #1 100%20 a+b=c ?x «y»\nnext line";
        BuildString = "Version: 2.6.0 Builddate: 13.12.26, 19:00  Qt 6.4.2 &body=oops";
        const QUrl url = supportRequestAddress(report);
        // The way the desktop receives it: as encoded text, parsed again.
        const QUrl received = QUrl::fromEncoded(url.toEncoded(), QUrl::StrictMode);
        // Still two items after parsing again, so none of the inserted texts split off a field.
        QCOMPARE(QUrlQuery(received).queryItems().size(), 2);
        // The body ends with the placeholder line, two blank lines and then the report exactly as
        // given.
        QVERIFY(field(received, "body").endsWith("\n\n\n" + report));
        QCOMPARE(field(received, "subject"), "Error Report: Purvanex " + BuildString);
        // The encoded form carries spaces and line breaks only as escapes.
        QVERIFY(!url.toEncoded().contains(' '));
        QVERIFY(!url.toEncoded().contains('\n'));
    }

    void fullVersionTextTravelsInSubjectAndBody()
    {
        MakeBuildString(1);
        const QUrl url = featureRequestAddress();
        QVERIFY(field(url, "subject").contains(" Builddate: "));
        QCOMPARE(field(url, "body").split('\n').at(5), BuildString);
    }

    // A translation whose mail-body text lacks the body key still opens the body with its greeting.
    void translationWithoutBodyKeyKeepsGreetingInBody()
    {
        // The "qx" language supplies only the greeting and the line about the application. The
        // subject therefore falls back to English, and the body is still built from the two given
        // lines.
        QVERIFY(m_bundle.addStrings("qx", R"({"ModuleErrorAndFeature.langMailBody": "Hallo Zindrel,",
                                              "ModuleErrorAndFeature.langUseApplication": "Ich nutze:"})"));
        qputenv("PURVANEX_LANGUAGE", "qx");
        Localization::reset();
        const QUrl url = featureRequestAddress();
        QCOMPARE(field(url, "subject"), QString("Feature Request: Purvanex Version: 2.6.0  64 Bit"));
        QVERIFY(field(url, "body").startsWith("Hallo Zindrel,\n\nIch nutze:\n\n"));
    }

    // The support e-mail carries the hardware report built for it, after the report's message box.
    void supportRequestCarriesFreshHardwareReport()
    {
        FakeProfiler profiler;
        QVERIFY(profiler.set("Display & more\n", 1, "Hardware:\n      Serial Number (system): X1\n"));
        QList<int> order;
        // The handler records how many addresses had been caught when the message box appeared.
        Dialogs::setMessageBoxHandler([&](const QString &text) {
            QCOMPARE(text, QString("Can't create hardware report"));
            order.append(m_catcher.urls.size());
        });
        SendSupportRequest();
        Dialogs::setMessageBoxHandler({});
        // One message box was shown, and it came before the mail was handed over.
        QCOMPARE(order, QList<int>{0});
        QCOMPARE(m_catcher.urls.size(), 1);
        const QString body = field(m_catcher.urls.first(), "body");
        // ReportString is rebuilt by SendSupportRequest, and the body ends with it.
        QVERIFY(body.endsWith(ReportString));
        QVERIFY(ReportString.contains("\nDisplay & more\n\n"));
        // The serial-number line of the profiler's output is not copied into the mail.
        QVERIFY(!body.contains("Serial Number"));
    }

    // openAddress hands over only http and https addresses that have a host, and mailto addresses.
    // The catcher also listens for file, javascript and smb, so if such an address were ever
    // handed over, the count check would catch it.
    void onlyWebAndMailAddressesAreOpened_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://www.zindrel.example/" << true;
        QTest::newRow("http") << "http://www.zindrel.example/apps" << true;
        QTest::newRow("mailto") << "mailto:px@zindrel.example" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("smb") << "smb://host/share" << false;
        QTest::newRow("no host") << "https:///path" << false;
        QTest::newRow("relative") << "www.zindrel.example" << false;
    }
    void onlyWebAndMailAddressesAreOpened()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        QCOMPARE(openAddress(QUrl(address)), opened);
        QCOMPARE(m_catcher.urls.size(), opened ? 1 : 0);
    }
};

QTEST_MAIN(TestSupportMail)
#include "test_support_mail.moc"
