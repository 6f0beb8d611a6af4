#include "common/Preferences.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TestPreferences : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_boxes;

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
        Dialogs::setMessageBoxHandler([this](const QString &t) { m_boxes << t; });
    }

    void init()
    {
        resetPreferences();
        m_boxes.clear();
        qputenv("PURVANEX_CONFIG_DIR", m_dir.path().toLocal8Bit());
        QFile::remove(Module1::PrefsFilePath());
    }

    void freshStoreGivesDefaults()
    {
        Module1::PrefsRead();
        QCOMPARE(Module1::PlaySound, true);
        QCOMPARE(Module1::EnableNotify, false);
        QCOMPARE(Module1::EnableDisabledHDD, false);
        QVERIFY(Module1::DirFileList.isEmpty());
        QVERIFY(Module1::DirFileListItems.isEmpty());
    }

    void wrongTypesKeepProperties_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("PlaySound number 0") << QByteArray(R"({"PlaySound": 0})");
        QTest::newRow("PlaySound text") << QByteArray(R"({"PlaySound": "false"})");
        QTest::newRow("EnableNotify number") << QByteArray(R"({"EnableNotify": 1})");
        QTest::newRow("DirFileList number") << QByteArray(R"({"DirFileList": 5})");
        QTest::newRow("DirFileList array") << QByteArray(R"({"DirFileList": ["a"]})");
        QTest::newRow("corrupt file") << QByteArray("{\"PlaySound\": fal");
        QTest::newRow("not an object") << QByteArray("[true, false]");
        QTest::newRow("binary junk") << QByteArray("\x00\xff\xfe", 3);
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
    }

    void booleansAreRead()
    {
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
        QTest::newRow("edges and gap") << ",a,,b," << QStringList{"a", "b"};
        QTest::newRow("blanks kept") << " a , b" << QStringList{" a ", " b"};
        QTest::newRow("duplicates kept") << "x,x" << QStringList{"x", "x"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void dirFileListForms()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, items);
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
        QCOMPARE(o.size(), 8);
        qsizetype last = -1;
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
        QVERIFY(!QFile::exists(Module1::PrefsFilePath()));
    }

    void rowColorsHaveTwoValues()
    {
        Module1::QueryRowColors();
        QVERIFY(Module1::RowColorEven.isValid());
        QVERIFY(Module1::RowColorOdd.isValid());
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
        qputenv("PURVANEX_LANGUAGE", tag);
        Module1::GetCurrentCountry();
        qunsetenv("PURVANEX_LANGUAGE");
        QCOMPARE(Module1::CurrentCountry, QString("de-de"));
    }
};

QTEST_MAIN(TestPreferences)
#include "test_preferences.moc"
