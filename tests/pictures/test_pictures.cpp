// The named pictures and sounds as the built bundle holds them, and the getters' loading rules.
// Runs at device pixel ratio 2 (QT_SCALE_FACTOR), so every picture must come out at twice its
// logical size in pixels.
#include "core/Pictures.h"
#include "platform/Bundle.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using Getter = QPixmap (*)();
Q_DECLARE_METATYPE(Getter)

class TestPictures : public QObject {
    Q_OBJECT

    QString bundlePicture(const QString &name) const
    {
        return Bundle::resourcesDir() + QStringLiteral("/pictures/") + name + QStringLiteral(".svg");
    }

public:
    // Before the application object reads it.
    static void initMain() { qputenv("QT_SCALE_FACTOR", "2"); }

private slots:
    // Must run before anything loads Lock16 from the bundle.
    void missingPictureIsAskedForAgainAndHeldOnceFound()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("pictures")));
        Pictures::setResourcesFolder(dir.path());
        const QString file = dir.filePath(QStringLiteral("pictures/Lock16.svg"));

        QVERIFY(Lock16().isNull());
        QVERIFY(Lock16().isNull());

        // A broken file is no picture either, and is not held.
        {
            QFile broken(file);
            QVERIFY(broken.open(QIODevice::WriteOnly));
            broken.write("<svg this is not");
        }
        QVERIFY(Lock16().isNull());

        QFile::remove(file);
        QVERIFY(QFile::copy(bundlePicture(QStringLiteral("Lock16")), file));
        const QPixmap found = Lock16();
        QVERIFY(!found.isNull());

        // Held from now on: the file no longer matters.
        QVERIFY(QFile::remove(file));
        QCOMPARE(Lock16().cacheKey(), found.cacheKey());
        Pictures::setResourcesFolder(QString());
        QCOMPARE(Lock16().cacheKey(), found.cacheKey());
    }

    void everyPictureResolvesInTheBundle_data()
    {
        QTest::addColumn<Getter>("getter");
        QTest::addColumn<QSize>("size");
        const struct {
            const char *name;
            Getter getter;
            QSize size;
        } rows[] = {
            {"ZindrelLogoV3White128", ZindrelLogoV3White128, {128, 72}},
            {"ZindrelLogoV3Black128", ZindrelLogoV3Black128, {128, 72}},
            {"twitter16", twitter16, {16, 16}},
            {"Twitter_weiss16", Twitter_weiss16, {16, 16}},
            {"facebook16", facebook16, {16, 16}},
            {"Facebook_weiss16", Facebook_weiss16, {16, 16}},
            {"PurvanexIconAbout128", PurvanexIconAbout128, {128, 128}},
            {"hardDiskCleanInverse", hardDiskCleanInverse, {128, 128}},
            {"hardDiskStop128", hardDiskStop128, {128, 128}},
            {"PurvanexIcon128", PurvanexIcon128, {128, 128}},
            {"PurvanexIconAbout256", PurvanexIconAbout256, {256, 256}},
            {"ShareIcon24", ShareIcon24, {24, 24}},
            {"ShareIcon_w24", ShareIcon_w24, {24, 24}},
            {"Outline_info24", Outline_info24, {24, 24}},
            {"Info_w24", Info_w24, {24, 24}},
            {"PrintAllHoch24", PrintAllHoch24, {24, 24}},
            {"PrintAllHoch_w24", PrintAllHoch_w24, {24, 24}},
            {"Notify_icon32", Notify_icon32, {32, 32}},
            {"hdd32", hdd32, {32, 32}},
            {"clean32", clean32, {32, 32}},
            {"ReloadBlue32", ReloadBlue32, {32, 32}},
            {"stop96", stop96, {96, 96}},
            {"PurvanexSilver16", PurvanexSilver16, {16, 16}},
            {"PurvanexSilver_w16", PurvanexSilver_w16, {16, 16}},
            {"OptionsRahmen16", OptionsRahmen16, {16, 16}},
            {"OptionsRahmen_w16", OptionsRahmen_w16, {16, 16}},
            {"quit16", quit16, {16, 16}},
            {"quit_w16", quit_w16, {16, 16}},
            {"Share16", Share16, {16, 16}},
            {"ShareIcon_w16", ShareIcon_w16, {16, 16}},
            {"Info_w16", Info_w16, {16, 16}},
            {"helpBlauWeiss16", helpBlauWeiss16, {16, 16}},
            {"Lock16", Lock16, {16, 16}},
            {"ZindrelQuadrat16", ZindrelQuadrat16, {16, 16}},
        };
        QStringList tableNames;
        for (const auto &row : rows) {
            QTest::newRow(row.name) << row.getter << row.size;
            tableNames << QString::fromLatin1(row.name);
        }
        // The list that screens and tools walk names exactly these pictures.
        QCOMPARE(Pictures::names(), tableNames);
    }

    void everyPictureResolvesInTheBundle()
    {
        QFETCH(Getter, getter);
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        QVERIFY2(QFile::exists(bundlePicture(name)), qPrintable(bundlePicture(name)));

        const QPixmap picture = getter();
        QVERIFY2(!picture.isNull(), "the getter found no picture");
        QCOMPARE(picture.deviceIndependentSize().toSize(), size);
        // Crisp on a high-density screen: drawn at the screen's density, not scaled up.
        QCOMPARE(picture.devicePixelRatio(), 2.0);
        QCOMPARE(picture.size(), size * 2);

        // Something is drawn, and not just a filled box.
        const QImage image = picture.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 128;
        const int all = image.width() * image.height();
        QVERIFY2(opaque > all / 50, "the picture is (almost) empty");
        QVERIFY2(opaque < all, "the picture is a filled box");

        QCOMPARE(getter().cacheKey(), picture.cacheKey());
    }

    void bothSoundsResolveInTheBundle()
    {
        const struct {
            Sound *(*getter)();
            const char *file;
        } rows[] = {{sound_basso, "sound_basso.aiff"}, {burncomplete, "burn complete.aif"}};
        for (const auto &row : rows) {
            Sound *sound = row.getter();
            QVERIFY2(sound, row.file);
            QCOMPARE(sound->path(), Bundle::resourcePath(QString::fromLatin1(row.file)));
            QCOMPARE(row.getter(), sound);
            sound->Play(); // silent without an audio device, and no failure either way
        }
    }
};

QTEST_MAIN(TestPictures)
#include "test_pictures.moc"
