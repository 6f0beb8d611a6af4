#include "core/Language.h"
#include "platform/Localization.h"

#include <QtTest>

class TestLanguage : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
    }

    void englishDefaultsByteExact_data()
    {
        QTest::addColumn<QString>("actual");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing blank") << Language::langSelectedFolder() << QString("Selected media: ");
        QTest::newRow("leading blank") << Language::langReadonly() << QString(" is not writeable");
        QTest::newRow("final quote") << Language::langDeleteTrash()
                                     << QString("Delete folder '.Trashes'...\"");
        QTest::newRow("apostrophe end") << Language::langMedia() << QString("Media '");
        QTest::newRow("ampersand") << Language::langMnuAblage() << QString("&File");
        QTest::newRow("placeholder") << Language::langNotEjectable()
                                     << QString("The Medium 'XDISKX' can not be used!");
        QTest::newRow("empty") << Language::langFilename() << QString();
        QTest::newRow("non-ascii") << Language::langDeleteVBT5()
                                   << QString::fromUtf8("Delete (VirusBarrier\xc2\xae) .vbt5 file");
        QTest::newRow("about blank") << Language::langAbout() << QString("About ");
    }
    void englishDefaultsByteExact()
    {
        QFETCH(QString, actual);
        QFETCH(QString, expected);
        QCOMPARE(actual, expected);
    }

    void deleteTrashIs28Characters() { QCOMPARE(Language::langDeleteTrash().size(), 28); }

    void appInfoTextHasItsStructure()
    {
        const QStringList lines = Language::langAppInfoTextString().split('\n');
        QCOMPARE(lines.size(), 26);
        QVERIFY(lines[1].isEmpty());
        // The NTFS drivers for macOS, one a line: one by its name and three by their kind, each with
        // what it can do after a colon.
        for (int i = 3; i <= 6; ++i) {
            const QStringList parts = lines[i - 1].split(QStringLiteral(": "));
            QVERIFY2(parts.size() == 2 && !parts[0].trimmed().isEmpty() && !parts[1].trimmed().isEmpty(),
                     qPrintable(lines[i - 1]));
        }
        QVERIFY(lines[2].startsWith(QStringLiteral("NTFS-3G: ")));
        QVERIFY(lines[6].isEmpty());
        QCOMPARE(lines[7], QString("Features:"));
        const QString bullet = QString(QChar(0x2022)) + ' ';
        for (int i = 9; i <= 26; ++i) {
            const bool sub = (i >= 11 && i <= 18) || i == 20 || i == 21 || i == 23;
            const QString &line = lines[i - 1];
            QVERIFY2(line.startsWith(sub ? "   " + bullet : bullet), qPrintable(line));
        }
        QVERIFY(!Language::langAppInfoTextString().endsWith('\n'));
    }

    void translationIsUsedWithRegionFallback_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("de") << "de" << QString::fromUtf8("&Medium öffnen …");
        QTest::newRow("de-AT falls back to de") << "de-AT" << QString::fromUtf8("&Medium öffnen …");
        QTest::newRow("en uses the default") << "en" << QString("&Open Volume");
        QTest::newRow("unknown language") << "xx-yy" << QString("&Open Volume");
    }
    void translationIsUsedWithRegionFallback()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        QCOMPARE(Language::langOpenVolume(language), expected);
    }

    void emptyLanguageMeansCurrentOne()
    {
        qputenv("PURVANEX_LANGUAGE", "de-CH");
        QCOMPARE(Language::langOpenVolume(), QString::fromUtf8("&Medium öffnen …"));
    }

    void missingKeyFallsBack()
    {
        // Web addresses are the same in every language and have no German text: the English default
        // comes back unchanged.
        QCOMPARE(Language::langAppURLShort("de"), Language::langAppURLShort("en"));
        QCOMPARE(Localization::lookup("Language.noSuchText", " x ", "de"), QString(" x "));
    }

    // A text and the name it acts on: English joins them as they stand, even without a blank between;
    // German sets the name in its quotation marks after a colon, whatever the piece's blank, and a
    // name that looks like a pattern's marker stays as it is.
    void namesJoinInTheLanguagesWay_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("piece");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en blank") << "en-us"
                                  << " TrueDelete" << QString("Delete folder TrueDelete");
        QTest::newRow("en no blank") << "en-us"
                                     << ".TemporaryItems" << QString("Delete folder.TemporaryItems");
        QTest::newRow("de blank") << "de"
                                  << " TrueDelete" << QString::fromUtf8("Ordner löschen: „TrueDelete“");
        QTest::newRow("de no blank") << "de"
                                     << ".TemporaryItems"
                                     << QString::fromUtf8("Ordner löschen: „.TemporaryItems“");
        QTest::newRow("de marker in the name")
            << "de-AT"
            << " 100%1 %2" << QString::fromUtf8("Ordner löschen: „100%1 %2“");
    }
    void namesJoinInTheLanguagesWay()
    {
        QFETCH(QString, language);
        QFETCH(QString, piece);
        QFETCH(QString, expected);
        qputenv("PURVANEX_LANGUAGE", language.toUtf8());
        QCOMPARE(Language::withName(Language::langDeleteFolder(), piece), expected);
    }

    // A text that is a sentence where it stands alone (a message box) ends with its full stop; joined
    // with a name in the log, the stop gives way to the separator. English keeps its text as it is.
    void aSentencesStopGivesWayToTheName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("alone");
        QTest::addColumn<QString>("joined");
        QTest::newRow("en") << "en-us" << QString("Failed to eject the media: ")
                            << QString("Failed to eject the media: CARD 1");
        QTest::newRow("de") << "de" << QString::fromUtf8("Das Medium konnte nicht ausgeworfen werden.")
                            << QString::fromUtf8("Das Medium konnte nicht ausgeworfen werden: „CARD 1“");
    }
    void aSentencesStopGivesWayToTheName()
    {
        QFETCH(QString, language);
        QFETCH(QString, alone);
        QFETCH(QString, joined);
        qputenv("PURVANEX_LANGUAGE", language.toUtf8());
        QCOMPARE(Language::langEjectMediaError(), alone);
        QCOMPARE(Language::withName(Language::langEjectMediaError(), QStringLiteral("CARD 1")), joined);
    }

    // A name inside a sentence: English keeps its text's own blanks, German its quotation marks and no
    // separator before the sentence goes on.
    void namesInASentence_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("en") << "en-us" << QString("Selected media: CARD 1 is not writeable");
        QTest::newRow("de") << "de" << QString::fromUtf8("Das Medium „CARD 1“ ist schreibgeschützt");
    }
    void namesInASentence()
    {
        QFETCH(QString, language);
        QFETCH(QString, expected);
        qputenv("PURVANEX_LANGUAGE", language.toUtf8());
        QCOMPARE(Language::withNameInSentence(Language::langSelectedFolder(), QStringLiteral("CARD 1")) +
                     Language::langReadonly(),
                 expected);
    }

    void sameDefaultSeparateKeys()
    {
        // The Window menu's item carries an access key; the name it shows is the same.
        QCOMPARE(Localization::withoutAccessKey(Language::langTitel()), Language::langAppName());
        QCOMPARE(Language::langDeleteUserFiles(), Language::langCleanUserFiles());
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "test_language.moc"
