/*
 * Unit tests for the volume window's formatting helpers (number masks, megabytes, signature, shell
 * paths) and for two VolumeInformation lookups. Each data-driven check pairs a _data table with a
 * slot that fetches the columns and compares a single call against the expected text. The last two
 * tests use the real file system: a temporary folder, and this process's own /proc for finding
 * open files.
 */
#include "volumeinfo/VolumeInfoFormat.h"
#include "volumeinfo/VolumeInformation.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace VolumeInfoFormat;

class TestVolumeInfoFormat : public QObject {
    Q_OBJECT

private slots:
    // Rows cover the grouping masks, the plain "0" mask, zero, negatives, figures past 32 bits and
    // past 2^53, and a locale with another separator.
    void numberMasks_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        const QString grouped = QStringLiteral("###,###");
        // The test expects this shorter mask to group by three digits as well, exactly like
        // "###,###".
        const QString mb = QStringLiteral("###,##");
        const QString plain = QStringLiteral("0");
        QTest::newRow("small") << 512.0 << grouped << "en_US"
                               << "512";
        QTest::newRow("thousands") << 15558.0 << grouped << "en_US"
                                   << "15,558";
        QTest::newRow("millions") << 1234567.0 << grouped << "en_US"
                                  << "1,234,567";
        QTest::newRow("megabyte mask groups by thousands") << 1234567.0 << mb << "en_US"
                                                           << "1,234,567";
        QTest::newRow("megabyte mask") << 15558.0 << mb << "en_US"
                                       << "15,558";
        QTest::newRow("zero shows a digit") << 0.0 << grouped << "en_US"
                                            << "0";
        QTest::newRow("exactly 1000") << 1000.0 << grouped << "en_US"
                                      << "1,000";
        QTest::newRow("beyond 32 bits") << 64424509440.0 << grouped << "en_US"
                                        << "64,424,509,440";
        // 2^53 × 1000 equals 2^56 × 125, so the double holds it exactly; the row expects every
        // digit written out in groups, with no exponent form.
        QTest::newRow("beyond 2^53, no exponent") << 9007199254740992.0 * 1000 << grouped << "en_US"
                                                  << "9,007,199,254,740,992,000";
        QTest::newRow("negative") << -1234567.0 << grouped << "en_US"
                                  << "-1,234,567";
        QTest::newRow("plain mask does not group") << 15558.0 << plain << "en_US"
                                                   << "15558";
        QTest::newRow("plain zero") << 0.0 << plain << "en_US"
                                    << "0";
        QTest::newRow("plain negative") << -42.0 << plain << "en_US"
                                        << "-42";
        // German uses '.' as the group separator, so the same mask gives "1.234.567" here.
        QTest::newRow("locale separator") << 1234567.0 << grouped << "de_DE"
                                          << "1.234.567";
    }
    void numberMasks()
    {
        QFETCH(double, value);
        QFETCH(QString, mask);
        QFETCH(QString, locale);
        QFETCH(QString, expected);
        // The locale is passed in explicitly, so the expected text does not depend on the
        // machine's own locale.
        QCOMPARE(number(value, mask, QLocale(locale)), expected);
    }

    // The rows expect division by 1000 with truncation: 1999 gives 1, 999 gives 0, and 7814026584
    // gives 7814026.
    void megabytesTruncate_data()
    {
        QTest::addColumn<qint64>("kilobytes");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("below one") << qint64(999) << qint64(0);
        QTest::newRow("1999 truncates, not rounds") << qint64(1999) << qint64(1);
        QTest::newRow("stick") << qint64(15558144) << qint64(15558);
        QTest::newRow("zero") << qint64(0) << qint64(0);
        QTest::newRow("8 TB disk") << qint64(7814026584) << qint64(7814026);
    }
    void megabytesTruncate()
    {
        QFETCH(qint64, kilobytes);
        QFETCH(qint64, expected);
        QCOMPARE(megabytes(kilobytes), expected);
    }

    void totalSizeRowReadsAsDesigned()
    {
        // The window's total-size row combines the two helpers: 15558144 KB becomes 15558 through
        // megabytes, the mask groups it as "15,558", and " MB" is appended.
        QCOMPARE(number(double(megabytes(15558144)), "###,##", QLocale("en_US")) + " MB",
                 QString("15,558 MB"));
    }

    // Expected form is "fsid, sig (sig)". The hex magic values appear in decimal in both
    // positions, and there are no group separators even under en_US.
    void signatureRow_data()
    {
        // In the "large id" row, 9007199254740993 is 2^53 + 1 and has no exact double, so the
        // first figure comes out as 9007199254740992.
        QTest::addColumn<qint64>("fsid");
        QTest::addColumn<qint64>("sig");
        QTest::addColumn<QString>("expected");
        QTest::newRow("designed example") << qint64(0) << qint64(1234) << "0, 1234 (1234)";
        QTest::newRow("fat magic") << qint64(7) << qint64(0x4d44) << "7, 19780 (19780)";
        QTest::newRow("fuse magic") << qint64(0) << qint64(0x65735546) << "0, 1702057286 (1702057286)";
        QTest::newRow("negative") << qint64(-3) << qint64(-1234) << "-3, -1234 (-1234)";
        // Past 2^53 the masked figure is a double, the parenthesis keeps every digit.
        QTest::newRow("large id") << qint64(Q_INT64_C(9007199254740993)) << qint64(1)
                                  << "9007199254740992, 1 (1)";
    }
    void signatureRow()
    {
        QFETCH(qint64, fsid);
        QFETCH(qint64, sig);
        QFETCH(QString, expected);
        QCOMPARE(signature(fsid, sig, QLocale("en_US")), expected);
    }

    // Only characters the shell treats specially get a backslash: blank, quote, semicolon, dollar
    // and star. Slashes, underscores and non-ASCII letters pass through unchanged.
    void shellPathEscapesOnlyWhatTheShellReads_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ordinary") << "/media/user/STICK_1"
                                  << "/media/user/STICK_1";
        QTest::newRow("blank") << "/media/NO NAME"
                               << "/media/NO\\ NAME";
        QTest::newRow("quote and semicolon") << "/mnt/it's;x"
                                             << "/mnt/it\\'s\\;x";
        QTest::newRow("dollar and star") << "/mnt/$HOME*"
                                         << "/mnt/\\$HOME\\*";
        QTest::newRow("non-ascii letters stay")
            << QString::fromUtf8("/mnt/Bücher") << QString::fromUtf8("/mnt/Bücher");
    }
    void shellPathEscapesOnlyWhatTheShellReads()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(shellPath(path), expected);
    }

    // Open files are found through the real /proc of this very process.
    void filesOpenSeesThisProcess()
    {
        // The second argument to filesOpen is the proc root to scan. Passing "/proc" makes the
        // test look at this process's own open descriptors.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString volume = dir.path() + "/vol";
        QVERIFY(QDir().mkpath(volume + "/sub"));
        // Baseline: the folders exist, but no file under them is open yet.
        QVERIFY(!VolumeInformation::filesOpen(volume, "/proc"));
        {
            QFile f(volume + "/sub/open.txt");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A file one folder below the volume counts, so the search reaches below the volume's
            // top level.
            QVERIFY(VolumeInformation::filesOpen(volume, "/proc"));
            // A folder whose name only starts like the volume's is another folder.
            QVERIFY(!VolumeInformation::filesOpen(dir.path() + "/vo", "/proc"));
        }
        // The QFile destructor closed the file at the end of the block, so the volume is free
        // again.
        QVERIFY(!VolumeInformation::filesOpen(volume, "/proc"));
        {
            // A file deleted while open still holds the volume.
            QFile f(volume + "/gone.txt");
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The file is removed while its descriptor stays open.
            QVERIFY(QFile::remove(volume + "/gone.txt"));
            QVERIFY(VolumeInformation::filesOpen(volume, "/proc"));
        }
    }

    void nothingIsKnownOfNilOrMissingItems()
    {
        // All three cases must yield a false result: a default FolderItem, a path that does not
        // exist, and an existing folder that is not a mount root.
        QVERIFY(!VolumeInformation::of(FolderItem()));
        QVERIFY(!VolumeInformation::of(FolderItem("/nonexistent/px-volume")));
        // A plain folder is no volume's root.
        QTemporaryDir dir;
        QVERIFY(!VolumeInformation::of(FolderItem(dir.path())));
    }
};

// No QApplication is needed, because these checks create no widgets.
QTEST_GUILESS_MAIN(TestVolumeInfoFormat)
#include "test_volumeinfo_format.moc"
