/*
 * Checks the version helpers: splitVersion cuts a version string into parts, getCharType tells
 * what kind of part one piece is, and compareVersion says whether its first argument is newer than
 * its second. The two table tests read their rows from the matching _data slot through QFETCH.
 * kindsOfParts checks single cases directly. comparesVersions also makes the reverse call on every
 * row it expects to be newer, so no pair can come out newer in both directions.
 */
#include "update/VersionCompare.h"

#include <QtTest>

using namespace VersionCompare;

class TestVersionCompare : public QObject {
    Q_OBJECT

private slots:
    void splitsIntoParts_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QStringList>("parts");
        QTest::newRow("three numbers") << "2.6.0" << QStringList{"2", ".", "6", ".", "0"};
        // Letters form a part of their own between digit runs, so the digits after "b" start a
        // fresh part "12".
        QTest::newRow("text and number") << "1.0b12" << QStringList{"1", ".", "0", "b", "12"};
        // Each period is a separate part, so two periods in a row give two "." entries rather than
        // one "..".
        QTest::newRow("two periods") << "10..2" << QStringList{"10", ".", ".", "2"};
        // A hyphen is not split off; it stays inside the text run, giving "beta-".
        QTest::newRow("text with hyphen") << "beta-2" << QStringList{"beta-", "2"};
        // An empty version still yields one empty part, not an empty list.
        QTest::newRow("empty") << "" << QStringList{""};
        QTest::newRow("trailing period") << "1.0." << QStringList{"1", ".", "0", "."};
    }
    void splitsIntoParts()
    {
        QFETCH(QString, version);
        QFETCH(QStringList, parts);
        // The list starts with stale entries so the comparison shows that splitVersion replaces
        // the contents instead of appending to them.
        QStringList out{"left", "over"};
        splitVersion(version, out);
        QCOMPARE(out, parts);
    }

    void kindsOfParts()
    {
        QCOMPARE(getCharType("."), int(Period));
        // A digit run counts as Number even with a leading zero.
        QCOMPARE(getCharType("00"), int(Number));
        QCOMPARE(getCharType("17"), int(Number));
        // Only a lone period is Period; an empty string and ".." both fall back to Text.
        QCOMPARE(getCharType(""), int(Text));
        QCOMPARE(getCharType("b"), int(Text));
        QCOMPARE(getCharType(".."), int(Text));
        QCOMPARE(getCharType(QString::fromUtf8("\xd9\xa3")), int(Text)); // a non-ASCII digit is text
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("newVersion");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("newer");
        QTest::newRow("numbers 1 > 0") << "2.6.1"
                                       << "2.6.0" << true;
        QTest::newRow("by value, not text") << "2.10.0"
                                            << "2.9.0" << true;
        QTest::newRow("same") << "2.6.0"
                              << "2.6.0" << false;
        // The comparison goes by value, so "06" equals "6" and neither side is newer.
        QTest::newRow("leading zero") << "2.06.0"
                                      << "2.6.0" << false;
        QTest::newRow("leading zero, current") << "2.6.0"
                                               << "2.06.0" << false;
        // "00" and "0" are the same value, so the two versions are equal.
        QTest::newRow("zero runs") << "1.00"
                                   << "1.0" << false;
        QTest::newRow("longer by period and number") << "1.0.1"
                                                     << "1.0" << true;
        // The longer version wins even when its extra parts are zero: "1.0.0" has the parts ".",
        // "0" that "1.0" lacks, unlike the leading-zero rows above, where the part counts match.
        QTest::newRow("longer by .0") << "1.0.0"
                                      << "1.0" << true;
        QTest::newRow("shorter than .1") << "1.0"
                                         << "1.0.1" << false;
        QTest::newRow("shorter than .0") << "1.0"
                                         << "1.0.0" << false;
        // A text part ranks below the end of the version, so a beta is older than the plain
        // release.
        QTest::newRow("beta before final") << "1.0b1"
                                           << "1.0" << false;
        QTest::newRow("final after beta") << "1.0"
                                          << "1.0b1" << true;
        QTest::newRow("beta 2 after beta 1") << "1.0b2"
                                             << "1.0b1" << true;
        // The text parts "b" are equal, and the extra number 10 then makes "1.0b10" the newer one.
        QTest::newRow("b10 after b") << "1.0b10"
                                     << "1.0b" << true;
        // Text parts are compared as text, and "rc" sorts after "b".
        QTest::newRow("rc after b") << "1.0rc1"
                                    << "1.0b1" << true;
        // At the third part "a" meets ".", and text ranks below a period, so "1.0a" is not newer.
        QTest::newRow("text below period") << "1.0a"
                                           << "1.0.1" << false;
        QTest::newRow("final after suffix") << "2.6.0"
                                            << "2.6.0b" << true;
        QTest::newRow("empty new") << ""
                                   << "2.6.0" << false;
        QTest::newRow("empty both") << ""
                                    << "" << false;
        // The blank makes the first part text, which ranks below the number 2, so a version with a
        // leading blank never counts as newer here.
        QTest::newRow("leading blank") << " 2.7.0"
                                       << "2.6.0" << false;
        // The second parts are both "."; the third part "." then meets "6", and a period ranks
        // below a number.
        QTest::newRow("two periods") << "2..7"
                                     << "2.6.0" << false;
        // "beta" and "b" agree as far as "b" goes, and the longer text sorts after it.
        QTest::newRow("b before beta") << "1.0beta"
                                       << "1.0b" << true;
        QTest::newRow("beta after b") << "1.0b"
                                      << "1.0beta" << false;
        // A trailing period is an extra part, so it follows the same rule as a longer version.
        QTest::newRow("trailing period") << "1.0."
                                         << "1.0" << true;
        QTest::newRow("not newer than trailing period") << "1.0"
                                                        << "1.0." << false;
        // Digit runs longer than any integer type still compare by value: 31 digits beat 20 nines.
        QTest::newRow("huge number") << "2.123456789012345678901234567890"
                                     << "2.99999999999999999999" << true;
        // Once the leading zeros are dropped the two digit runs are equal, so the result is not
        // newer.
        QTest::newRow("huge equal with zeros") << "2.000099999999999999999999"
                                               << "2.99999999999999999999" << false;
        // Between two numbers of the same length, the smaller one is not newer, even at this size.
        QTest::newRow("huge smaller") << "18446744073709551616"
                                      << "18446744073709551617" << false;
    }
    void comparesVersions()
    {
        QFETCH(QString, newVersion);
        QFETCH(QString, current);
        QFETCH(bool, newer);
        QCOMPARE(compareVersion(newVersion, current), newer);
        // Two different versions are never both newer than each other.
        if (newer)
            QVERIFY(!compareVersion(current, newVersion));
    }
};

// QTEST_APPLESS_MAIN runs the slots without creating a QApplication, which is enough because the
// helpers need no GUI.
QTEST_APPLESS_MAIN(TestVersionCompare)
#include "test_versioncompare.moc"
