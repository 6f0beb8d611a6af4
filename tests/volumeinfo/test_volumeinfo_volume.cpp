/*
 * Integration tests that mount real FAT volumes through the TestVolume fixture and check each
 * WindowVolumeInfo label against statvfs, statfs and VolumeService. Each test points
 * Module1::HDDFolder and Module1::FileSystemType at a volume through take, then opens the single
 * window and reads its labels by object name. init clears those globals first, so no test starts
 * with a previous volume, and cleanup fails the test if the window will not close. Calling
 * InitVolume refreshes the open window from whatever the globals hold at that moment.
 */
#include "common/TestMain.h"
#include "common/Windows.h"
#include "core/Module1.h"
#include "fixtures/TestVolume.h"
#include "volumeinfo/WindowVolumeInfo.h"
#include "volumes/Volume.h"

#include <QLabel>
#include <QProcess>
#include <QTabWidget>
#include <QtTest>

#include <sys/statvfs.h>
#include <sys/vfs.h>

// The window on real FUSE-mounted volumes: every value against the system's own answers.
class TestVolumeInfoVolume : public QObject {
    Q_OBJECT

    static QString text(WindowVolumeInfo *w, const char *name)
    {
        return w->findChild<QLabel *>(name)->text();
    }
    // Expected figures are grouped with US English rules, for example 15558 becomes "15,558"; this
    // matches the window's output in the environment these tests run in.
    static QString grouped(quint64 n) { return QLocale(QLocale::English, QLocale::UnitedStates).toString(n); }

    static WindowVolumeInfo *openWindow() { return openSingleWindow<WindowVolumeInfo>(); }
    static bool closeWindow() { return closeSingleWindow<WindowVolumeInfo>(); }

    // Returns the 21 value labels in a fixed order, so two snapshots of the window can be compared
    // as whole lists.
    static QStringList allValues(WindowVolumeInfo *w)
    {
        QStringList out;
        for (const char *n :
             {"vname",      "totalbytes",    "freebytes",      "blocksize",      "totalblocks",
              "freeblocks", "defaultvolume", "filesopen",      "Hardwarelocked", "Softwarelocked",
              "Signature",  "name",          "root",           "DeviceNode",     "MountPoint",
              "FSType",     "ReadOnlyMedia", "ReadOnlyVolume", "Ejectable",      "TotalSize",
              "VolumeFree"})
            out << text(w, n);
        return out;
    }

    // Takes a volume as the main window does: its root folder and its personality.
    static void take(const TestVolume &v)
    {
        // These globals must be set before openWindow or InitVolume, because those are the points
        // where the window reads them.
        Module1::HDDFolder = FolderItem(v.mountPoint());
        Module1::FileSystemType = VolumeService::instance().personality(v.mountPoint());
    }

    static void saveScreenshots(WindowVolumeInfo *w, const QString &stem)
    {
        // Screenshots are taken only when this variable names a folder; otherwise the function
        // does nothing.
        const QString dir = qEnvironmentVariable("PURVANEX_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        for (int tab = 0; tab < 2; ++tab) {
            w->TabPanel1->setCurrentIndex(tab);
            // Processing events lets the tab switch repaint before the grab, so each image shows
            // its own tab.
            QCoreApplication::processEvents();
            w->grab().save(QStringLiteral("%1/%2-tab%3.png").arg(dir, stem).arg(tab + 1));
        }
        // Tab 0 is restored so later checks see the window as it opened.
        w->TabPanel1->setCurrentIndex(0);
    }

private slots:
    void init()
    {
        Module1::HDDFolder = FolderItem();
        Module1::FileSystemType.clear();
    }

    void cleanup() { QVERIFY(closeWindow()); }

    void fat32FactsOnBothTabs()
    {
        // The label differs from the mount name "PX INFO", so the test can tell the label apart
        // from the folder name. The blank in the folder name matters for the MountPoint row.
        TestVolume::Options labelled;
        labelled.label = QStringLiteral("PXLABEL");
        PX_MAKE_VOLUME(vol, TestVolume::Kind::Fat32, "PX INFO", labelled);
        take(vol);
        QCOMPARE(Module1::FileSystemType, QString("MS-DOS FAT32"));
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        saveScreenshots(w, "fat32");

        // Sizes as the volume layer reports them (fusefat gives statvfs no block counts; the layer
        // then takes the device's size), the signature from the file system's magic number.
        const VolumeFacts facts = VolumeService::instance().facts(vol.mountPoint());
        QVERIFY(facts.totalBytes > 0 && facts.blockSize > 0);
        // Both structs are zero-initialised, and each call must return 0 before its fields are
        // used below.
        struct statvfs sv {};
        QCOMPARE(::statvfs(QFile::encodeName(vol.mountPoint()).constData(), &sv), 0);
        struct statfs sf {};
        QCOMPARE(::statfs(QFile::encodeName(vol.mountPoint()).constData(), &sf), 0);

        // The volume has one name, its label, wherever it is named; the mount folder shows in the path rows.
        QCOMPARE(text(w, "vname"), QString("PXLABEL"));
        QCOMPARE(text(w, "name"), QString("PXLABEL"));
        QCOMPARE(text(w, "blocksize"), grouped(facts.blockSize));
        QCOMPARE(text(w, "totalblocks"), grouped(facts.totalBlocks));
        QCOMPARE(text(w, "freeblocks"), grouped(facts.freeBlocks));
        QCOMPARE(text(w, "totalbytes"), grouped(facts.totalBytes));
        QCOMPARE(text(w, "freebytes"), grouped(facts.freeBytes));
        QVERIFY2(text(w, "totalbytes").contains(','), "a volume of megabytes shows grouped digits");
        // The first figure is f_fsid from statvfs; f_type from statfs fills both the second figure
        // and the parenthesis.
        QCOMPARE(text(w, "Signature"),
                 QStringLiteral("%1, %2 (%2)").arg(quint64(sv.f_fsid)).arg(qint64(sf.f_type)));
        QCOMPARE(text(w, "defaultvolume"), QString("No"));
        QCOMPARE(text(w, "filesopen"), QString("No"));
        QCOMPARE(text(w, "Hardwarelocked"), QString("No"));
        QCOMPARE(text(w, "Softwarelocked"), QString("No"));
        QCOMPARE(text(w, "root"), vol.mountPoint());

        QCOMPARE(w->TabPanel1->tabText(1), QString("MS-DOS FAT32"));
        QVERIFY(vol.device().startsWith("/dev/loop"));
        QCOMPARE(text(w, "DeviceNode"), vol.device());
        // The mount folder contains the blank of "PX INFO", which the window shows
        // backslash-escaped, as shellPath does.
        QCOMPARE(text(w, "MountPoint"), QString(vol.mountPoint()).replace(" ", "\\ "));
        QCOMPARE(text(w, "FSType"), QString("MS-DOS FAT32"));
        QCOMPARE(text(w, "ReadOnlyMedia"), QString("No"));
        QCOMPARE(text(w, "ReadOnlyVolume"), QString("No"));
        QCOMPARE(text(w, "Ejectable"), QString("Yes"));
        // Bytes are divided by 1024 to get kilobytes, then by 1000 with truncation. For example,
        // 16000000000 bytes gives 15625000 KB, which gives "15,625 MB".
        QCOMPARE(text(w, "TotalSize"), grouped(facts.totalBytes / 1024 / 1000) + " MB");
        QCOMPARE(text(w, "VolumeFree"), grouped(facts.freeBytes / 1024 / 1000) + " MB");

        // A file held open on the volume shows on the next refresh.
        QFile open(vol.mountPoint() + "/held.txt");
        // The file stays open until the test returns, so the refresh at the next step must see it.
        QVERIFY(open.open(QIODevice::WriteOnly));
        w->InitVolume();
        QCOMPARE(text(w, "filesopen"), QString("Yes"));
    }

    // Each row shows the lock its caption names: the medium's own lock, the volume's mount.
    void readOnlyFlags_data()
    {
        // Three cases are tested: both writeable, only the mount read-only, or only the block
        // device read-only.
        QTest::addColumn<bool>("mountReadOnly");
        QTest::addColumn<bool>("deviceReadOnly");
        QTest::newRow("writeable") << false << false;
        QTest::newRow("mounted read-only") << true << false;
        QTest::newRow("read-only device") << false << true;
    }
    void readOnlyFlags()
    {
        QFETCH(bool, mountReadOnly);
        QFETCH(bool, deviceReadOnly);
        TestVolume::Options options;
        options.readOnly = mountReadOnly;
        PX_MAKE_VOLUME(vol, TestVolume::Kind::Fat32, "PXRO", options);
        // The destructor always puts the device back to read-write. This also happens when a
        // QVERIFY fails and returns early, so no later test inherits a locked loop device.
        struct DeviceLock {
            QString device;
            bool set(bool ro)
            {
                // blockdev exits with 0 on success, which set reports as true.
                return QProcess::execute(TestEnvironment::systemProgram("blockdev"),
                                         {ro ? "--setro" : "--setrw", device}) == 0;
            }
            ~DeviceLock() { set(false); }
        } lock{vol.device()};
        // The device lock is applied before take and openWindow, so the window reads the locked
        // state when it first fills.
        if (deviceReadOnly)
            QVERIFY(lock.set(true));
        take(vol);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        const auto yn = [](bool b) { return QString(b ? "Yes" : "No"); };
        // Media and HW-locked rows follow the device's lock; Volume and SW-locked rows follow the
        // mount option.
        QCOMPARE(text(w, "ReadOnlyMedia"), yn(deviceReadOnly));
        QCOMPARE(text(w, "ReadOnlyVolume"), yn(mountReadOnly));
        QCOMPARE(text(w, "Hardwarelocked"), yn(deviceReadOnly));
        QCOMPARE(text(w, "Softwarelocked"), yn(mountReadOnly));
    }

    void newVolumeOverwritesEveryRow()
    {
        PX_MAKE_VOLUME(first, TestVolume::Kind::Fat32, "PXFIRST");
        // A second FAT kind differs in type and size, so a refresh that left any row stale would
        // show up.
        PX_MAKE_VOLUME(second, TestVolume::Kind::Fat16, "PXSECOND");
        take(first);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        const QStringList before = allValues(w);
        take(second);
        w->InitVolume();
        const QStringList after = allValues(w);
        QCOMPARE(w->TabPanel1->tabText(1), QString("MS-DOS FAT16"));
        QCOMPARE(text(w, "vname"), QString("PXSECOND"));
        QCOMPARE(text(w, "root"), second.mountPoint());
        QCOMPARE(text(w, "DeviceNode"), second.device());
        // "PXSECOND" has no blank, so the mount point appears unescaped.
        QCOMPARE(text(w, "MountPoint"), second.mountPoint());
        QCOMPARE(text(w, "FSType"), QString("MS-DOS FAT16"));
        for (const QString &v : after)
            QVERIFY2(!v.isEmpty(), "every row filled");
        // Together with the non-empty check, this shows the refresh rewrote the rows instead of
        // keeping the first volume's values.
        QVERIFY(before != after);
    }

    // After the unmount the mount point is a plain folder of the enclosing file system: none of its
    // facts may show as the volume's.
    void unmountedVolumeShowsNoFacts()
    {
        PX_MAKE_VOLUME(vol, TestVolume::Kind::Fat32, "PXGONE");
        take(vol);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        const QStringList shown = allValues(w);
        // unmount returns 0 on success. The mount folder stays behind as an ordinary directory.
        QCOMPARE(VolumeService::instance().unmount(vol.mountPoint()), 0);
        QVERIFY(!vol.isMounted());
        QVERIFY(QFileInfo(vol.mountPoint()).isDir());

        // A refresh while open keeps every value, the caption included: a type tested since, of
        // another volume, is not this one's.
        const QString caption = w->TabPanel1->tabText(1);
        QCOMPARE(caption, QString("MS-DOS FAT32"));
        // A different type is stored in the global to show that the caption is not taken from it
        // on refresh.
        Module1::FileSystemType = "ExFAT";
        w->InitVolume();
        QCOMPARE(allValues(w), shown);
        QCOMPARE(w->TabPanel1->tabText(1), caption);

        // A window opened now shows nothing of the folder left behind.
        QVERIFY(closeWindow());
        // A fresh window reads the folder anew and finds no volume there, so every row must be
        // empty.
        w = openWindow();
        QVERIFY(w);
        for (const QString &v : allValues(w))
            QVERIFY2(v.isEmpty(), qPrintable(v));
    }
};

PX_TEST_MAIN(TestVolumeInfoVolume)
#include "test_volumeinfo_volume.moc"
