/*
 * Tests the preferences store. It checks the defaults when there is no file, keys of the wrong
 * JSON type being ignored, unreadable files being moved aside under a timestamped name with one
 * message to the user, the file-size limit, and writing every key in a fixed order. Each case
 * points PURVANEX_CONFIG_DIR at a temporary folder that init empties. Message boxes go through a
 * handler into m_boxes, so each assertion can check both the files on disk and what the user was
 * told. Some cases drive JsonStore directly to control the set-aside timestamp and the size
 * boundary.
 */
#include "common/Preferences.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"
#include "platform/JsonStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class TestPreferences : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every message-box text, in the order shown; init clears it, so counts and indexes refer to
    // the current case only.
    QStringList m_boxes;

    // Writes the bytes unchanged, truncating any earlier file, at the path derived from the
    // current PURVANEX_CONFIG_DIR, so it must run after a case has set that variable.
    void writeRaw(const QByteArray &bytes)
    {
        QFile f(Module1::PrefsFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("PURVANEX_CONFIG_DIR", m_dir.path().toLocal8Bit());
        // Installed once for all cases; the lambda captures this, so the texts land in m_boxes.
        Dialogs::setMessageBoxHandler([this](const QString &t) { m_boxes << t; });
    }

    void init()
    {
        resetPreferences();
        m_boxes.clear();
        // Set again because some cases point the variable at another folder.
        qputenv("PURVANEX_CONFIG_DIR", m_dir.path().toLocal8Bit());
        // Every case and row starts from an empty folder, so a failure leaves nothing for the next.
        QVERIFY(QDir(m_dir.path()).removeRecursively() && QDir().mkpath(m_dir.path()));
    }

    void freshStoreGivesDefaults()
    {
        // init has just emptied the folder, so these are the values PrefsRead leaves when there is
        // no file at all.
        Module1::PrefsRead();
        QCOMPARE(Module1::PlaySound, true);
        QCOMPARE(Module1::EnableNotify, false);
        QCOMPARE(Module1::EnableDisabledHDD, false);
        QVERIFY(Module1::DirFileList.isEmpty());
        QVERIFY(Module1::DirFileListItems.isEmpty());
    }

    // Each row is well-formed JSON with one key of the wrong type: the key is ignored, its default
    // stays, no message is shown and the file is not moved aside.
    void wrongTypesKeepProperties_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Neither the number 0 nor the text "false" counts as a boolean.
        QTest::newRow("PlaySound number 0") << QByteArray(R"({"PlaySound": 0})");
        QTest::newRow("PlaySound text") << QByteArray(R"({"PlaySound": "false"})");
        QTest::newRow("EnableNotify number") << QByteArray(R"({"EnableNotify": 1})");
        QTest::newRow("DirFileList number") << QByteArray(R"({"DirFileList": 5})");
        // DirFileList is accepted only as a string; an array is not joined.
        QTest::newRow("DirFileList array") << QByteArray(R"({"DirFileList": ["a"]})");
    }
    void wrongTypesKeepProperties()
    {
        QFETCH(QByteArray, json);
        writeRaw(json);
        Module1::PrefsRead();
        QCOMPARE(Module1::PlaySound, true);
        QCOMPARE(Module1::EnableNotify, false);
        QVERIFY(Module1::DirFileList.isEmpty());
        QVERIFY(Module1::DirFileListItems.isEmpty());
        QVERIFY(m_boxes.isEmpty());
        // The file stays under its own name, because a readable object with wrongly typed values
        // is not treated as unreadable.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"preferences.json"});
    }

    void unreadableFileIsSetAsideAndTold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Every row fails to parse as a JSON object: cut off, a trailing comma, binary bytes, an
        // empty file, and an array at the top level.
        QTest::newRow("truncated") << QByteArray("{\n    \"EnableDisabledHDD\": true,\n    \"EnableNot");
        QTest::newRow("trailing comma") << QByteArray("{\"PlaySound\": false, \"DirFileList\": \"a,b\",}");
        // The length 11 is given explicitly because the bytes begin with a NUL, where the
        // char-pointer constructor would stop.
        QTest::newRow("garbage") << QByteArray("\x00\xff\xfe garbage", 11);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not an object") << QByteArray("[true, false]");
    }
    void unreadableFileIsSetAsideAndTold()
    {
        QFETCH(QByteArray, bytes);
        writeRaw(bytes);
        // The dates are taken before and after the call because the read may cross midnight, and
        // the set-aside name may then carry either day.
        const QDate before = QDate::currentDate();
        Module1::PrefsRead();
        const QDate after = QDate::currentDate();

        QCOMPARE(Module1::PlaySound, true);
        QCOMPARE(Module1::EnableDisabledHDD, false);
        QVERIFY(Module1::DirFileListItems.isEmpty());
        QVERIFY(!QFile::exists(Module1::PrefsFilePath()));
        const QStringList kept = QDir(m_dir.path()).entryList(QDir::Files);
        QCOMPARE(kept.size(), 1);
        // Name form preferences.unreadable-yyyy-MM-dd-HHmmss.json; only the date part is captured
        // for the comparison below.
        const QRegularExpressionMatch m =
            QRegularExpression(R"(^preferences\.unreadable-(\d{4}-\d{2}-\d{2})-\d{6}\.json$)").match(kept[0]);
        QVERIFY2(m.hasMatch(), qPrintable(kept[0]));
        const QDate dated = QDate::fromString(m.captured(1), "yyyy-MM-dd");
        QVERIFY(dated == before || dated == after);
        QFile keptFile(m_dir.filePath(kept[0]));
        QVERIFY(keptFile.open(QIODevice::ReadOnly));
        // The set-aside copy holds exactly the original bytes.
        QCOMPARE(keptFile.readAll(), bytes);
        QCOMPARE(m_boxes,
                 QStringList{"The preferences could not be read. They were set aside as '" +
                             m_dir.filePath(kept[0]) + "'; Purvanex starts with the default settings."});

        // The next change writes a new file and leaves the one set aside as it is.
        Module1::DeleteThumbsDB = true;
        // This write must add no second message, create a fresh preferences.json and leave the
        // set-aside copy untouched.
        Module1::PrefsWrite();
        QCOMPARE(m_boxes.size(), 1);
        QVERIFY(QFile::exists(Module1::PrefsFilePath()));
        keptFile.seek(0);
        QCOMPARE(keptFile.readAll(), bytes);
        keptFile.remove();
    }

    void filesLargerThanTheLimitAreNotRead()
    {
        // Valid JSON either way: only the size tells them apart.
        const QByteArray object("{\"PlaySound\": false}");
        // The 20-byte object is padded with spaces to exactly MaxFileSize bytes, which still
        // loads. One more byte makes the load Unreadable, so the limit is inclusive.
        QByteArray bytes = object + QByteArray(JsonStore::MaxFileSize - object.size(), ' ');
        writeRaw(bytes);
        JsonStore store(Module1::PrefsFilePath());
        QCOMPARE(store.load(), JsonStore::Load::Read);
        QCOMPARE(store.boolValue("PlaySound"), std::optional<bool>(false));
        writeRaw(bytes + ' ');
        QCOMPARE(store.load(), JsonStore::Load::Unreadable);
        // After the failed load, the value from the earlier successful load is no longer reported.
        QVERIFY(!store.boolValue("PlaySound"));
    }

    void secondSetAsideInOneSecondGetsANumber()
    {
        // A fixed timestamp gives both set-asides the same name to the second, forcing the
        // numbered variant.
        const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
        // The two invalid contents differ, so the check below can tell which file received which
        // name.
        for (const QByteArray &bytes : {QByteArray("{,"), QByteArray("{;")}) {
            writeRaw(bytes);
            JsonStore store(Module1::PrefsFilePath());
            QCOMPARE(store.load(), JsonStore::Load::Unreadable);
            QVERIFY(!store.setAside(when).isEmpty());
        }
        // The first file keeps the plain name and the second gets "-2". Sorted by name, the "-2"
        // file comes first because '-' sorts before '.'.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files),
                 (QStringList{"preferences.unreadable-2026-03-04-050607-2.json",
                              "preferences.unreadable-2026-03-04-050607.json"}));
        QFile first(m_dir.filePath("preferences.unreadable-2026-03-04-050607.json"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("{,"));
        for (const QString &f : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(f));
    }

    void unreadableFileThatCannotBeSetAsideStaysAsItIs()
    {
        // A read-only folder: a tmpfs remounted read-only for root, whom permissions do not stop.
        QTemporaryDir locked;
        qputenv("PURVANEX_CONFIG_DIR", locked.path().toLocal8Bit());
        // Permission bits do not stop root, so for root the folder becomes a small tmpfs that is
        // later remounted read-only. For other users the owner's write bit is removed.
        const bool root = ::geteuid() == 0;
        if (root)
            QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", locked.path()}),
                     0);
        // Runs on every exit, failed checks included, so the folder becomes writable again and
        // QTemporaryDir can delete it.
        const auto restore = qScopeGuard([&] {
            if (root)
                QProcess::execute("umount", {locked.path()});
            else
                QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        // The closing brace is missing, so the file cannot be parsed.
        const QByteArray bytes("{\"DirFileList\": \"keep,me\"");
        writeRaw(bytes);
        if (root)
            QCOMPARE(QProcess::execute("mount", {"-o", "remount,ro", locked.path()}), 0);
        else
            QFile::setPermissions(locked.path(), QFile::ReadOwner | QFile::ExeOwner);

        // Setting the file aside needs a new entry in the folder, which cannot be created, so the
        // file stays and a different message is shown.
        Module1::PrefsRead();
        QCOMPARE(m_boxes, QStringList{"The preferences file '" + Module1::PrefsFilePath() +
                                      "' could not be read and stays as it is. Purvanex starts with the "
                                      "default settings; changes cannot be saved while the file is there."});
        QVERIFY(Module1::DirFileListItems.isEmpty());
        Module1::EnableNotify = true;
        Module1::PrefsWrite();
        // value(1) yields an empty string if no second message arrived, so the comparison fails
        // instead of indexing out of range.
        QCOMPARE(m_boxes.value(1), QString("Can not write preferences"));
        // Neither a set-aside copy nor a partial file appears next to the original.
        QCOMPARE(QDir(locked.path()).entryList(QDir::Files), QStringList{"preferences.json"});
        QFile f(Module1::PrefsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
    }

    void fileSpoiltWhileRunningIsSetAsideByTheNextWrite()
    {
        // A valid file is read first, then spoilt on disk without the module knowing.
        writeRaw(R"({"DirFileList": "a,b"})");
        Module1::PrefsRead();
        writeRaw("{\"DirFileList\": \"a,b");
        // The write finds the spoilt file, moves it aside without a message and writes the values
        // held in memory.
        Module1::PrefsWrite();
        QVERIFY(m_boxes.isEmpty());
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files);
        // In name order "preferences.json" comes before "preferences.unreadable-…" ('j' before
        // 'u'), so files[1] is the set-aside copy.
        QCOMPARE(files.size(), 2);
        QVERIFY(files[1].startsWith("preferences.unreadable-"));
        QFile spoilt(m_dir.filePath(files[1]));
        QVERIFY(spoilt.open(QIODevice::ReadOnly));
        QCOMPARE(spoilt.readAll(), QByteArray("{\"DirFileList\": \"a,b"));
        spoilt.remove();
        resetPreferences();
        Module1::PrefsRead();
        // The new file holds "a,b", the list read before the file was spoilt.
        QCOMPARE(Module1::DirFileListItems, (QStringList{"a", "b"}));
    }

    void booleansAreRead()
    {
        // Keys that are not in the file keep their defaults, as DeleteVBT5File shows below.
        writeRaw(R"({"PlaySound": false, "EnableNotify": true, "DeleteThumbsDB": true})");
        Module1::PrefsRead();
        QCOMPARE(Module1::PlaySound, false);
        QCOMPARE(Module1::EnableNotify, true);
        QCOMPARE(Module1::DeleteThumbsDB, true);
        QCOMPARE(Module1::DeleteVBT5File, false);
    }

    void dirFileListForms_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("items");
        // Empty pieces are dropped, blanks around items are kept, and duplicates are kept.
        // DirFileList itself keeps the string exactly as stored.
        QTest::newRow("edges and gap") << ",a,,b," << QStringList{"a", "b"};
        QTest::newRow("blanks kept") << " a , b" << QStringList{" a ", " b"};
        QTest::newRow("duplicates kept") << "x,x" << QStringList{"x", "x"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void dirFileListForms()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, items);
        // Built with QJsonObject so that Qt handles the escaping of the stored string.
        QJsonObject o{{"DirFileList", stored}};
        writeRaw(QJsonDocument(o).toJson());
        Module1::PrefsRead();
        QCOMPARE(Module1::DirFileList, stored);
        QCOMPARE(Module1::DirFileListItems, items);
    }

    void writeHoldsAllEightKeysInOrder()
    {
        Module1::DeleteThumbsDB = true;
        Module1::DirFileList = "a,b";
        Module1::PrefsWrite();
        QVERIFY(m_boxes.isEmpty());
        QFile f(Module1::PrefsFilePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        // Eight keys: the two changed here plus the defaults of the others.
        QCOMPARE(o.size(), 8);
        qsizetype last = -1;
        // Each quoted key must appear after the previous one in the bytes. A missing key gives
        // indexOf -1, which fails the first check because last starts at -1.
        for (const QString &k : preferenceKeys()) {
            const qsizetype at = bytes.indexOf('"' + k.toUtf8() + '"');
            QVERIFY2(at > last, qPrintable(k));
            last = at;
        }
        QCOMPARE(o.value("DeleteThumbsDB").toBool(), true);
        QCOMPARE(o.value("PlaySound").toBool(), true);
        QCOMPARE(o.value("DirFileList").toString(), QString("a,b"));

        // Read back into a reset module.
        resetPreferences();
        Module1::PrefsRead();
        QCOMPARE(Module1::DeleteThumbsDB, true);
        QCOMPARE(Module1::DirFileListItems, (QStringList{"a", "b"}));
    }

    void failedWriteShowsBoxOnceAndKeepsValues()
    {
        // A config folder below a regular file cannot be created, not even by root.
        const QString blocker = m_dir.filePath("blocker");
        QFile b(blocker);
        QVERIFY(b.open(QIODevice::WriteOnly));
        b.close();
        qputenv("PURVANEX_CONFIG_DIR", (blocker + "/purvanex").toLocal8Bit());
        Module1::EnableNotify = true;
        Module1::PrefsWrite();
        QCOMPARE(m_boxes, QStringList{"Can not write preferences"});
        QCOMPARE(Module1::EnableNotify, true);
        // The path lies below the blocking file, so nothing was created there.
        QVERIFY(!QFile::exists(Module1::PrefsFilePath()));
    }

    void rowColorsHaveTwoValues()
    {
        Module1::QueryRowColors();
        QVERIFY(Module1::RowColorEven.isValid());
        QVERIFY(Module1::RowColorOdd.isValid());
        // At least one of the two colours differs from black.
        QVERIFY(Module1::RowColorEven != QColor(0, 0, 0) || Module1::RowColorOdd != QColor(0, 0, 0));
    }

    void currentCountryIsLowerCase_data()
    {
        QTest::addColumn<QByteArray>("tag");
        QTest::newRow("region in capitals") << QByteArray("de-DE");
        QTest::newRow("locale form") << QByteArray("de_DE");
    }
    void currentCountryIsLowerCase()
    {
        QFETCH(QByteArray, tag);
        // The variable is removed right after the call, before the comparison, so a failing row
        // does not leave it set for later cases.
        qputenv("PURVANEX_LANGUAGE", tag);
        Module1::GetCurrentCountry();
        qunsetenv("PURVANEX_LANGUAGE");
        // The underscore and hyphen forms both end up as the same lower-case tag.
        QCOMPARE(Module1::CurrentCountry, QString("de-de"));
    }
};

QTEST_MAIN(TestPreferences)
#include "test_preferences.moc"
