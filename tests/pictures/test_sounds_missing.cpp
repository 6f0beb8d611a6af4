// A sound is tried once per process: what the first call finds is kept for good.
// Its own process, because the other test loads both sounds from the bundle.
#include "core/Pictures.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestSoundsMissing : public QObject {
    Q_OBJECT
private slots:
    void missingAtFirstUseStaysMissing()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        Pictures::setResourcesFolder(dir.path());

        QVERIFY(!burncomplete());
        QVERIFY(QFile::copy(Bundle::resourcePath(QStringLiteral("burn complete.aif")),
                            dir.filePath(QStringLiteral("burn complete.aif"))));
        QVERIFY(!burncomplete());

        // That call tried only its own sound: the other one still loads when asked.
        QVERIFY(QFile::copy(Bundle::resourcePath(QStringLiteral("sound_basso.aiff")),
                            dir.filePath(QStringLiteral("sound_basso.aiff"))));
        Sound *basso = sound_basso();
        QVERIFY(basso);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("sound_basso.aiff"))));
        QCOMPARE(sound_basso(), basso);
        basso->Play();
    }

    void aFileThatIsNoSoundGivesNone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sound_basso.aiff"));
        QVERIFY(!Sound::open(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("FORM\0\0\0\4AIFF", 12) + QByteArray(64, '\0'));
        file.close();
        QVERIFY(!Sound::open(path));
    }
};

QTEST_MAIN(TestSoundsMissing)
#include "test_sounds_missing.moc"
