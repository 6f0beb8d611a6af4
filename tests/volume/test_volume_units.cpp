// Volume checks that need no real volume: the facts read from fixture /proc, /sys and /run/udev trees,
// the judgement of personality texts, the diskutil command line, and tree deletion on a local folder.
#include "common/TestMain.h"
#include "core/Module1.h"
#include "core/Module1Volumes.h"
#include "platform/AppleDouble.h"
#include "platform/Bundle.h"
#include "platform/Errors.h"
#include "platform/MountTable.h"
#include "platform/SystemRoots.h"
#include "platform/Within.h"
#include "volumes/FatGeometry.h"
#include "volumes/Volume.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

// Makes the parent folders first, so a path such as "device/type" under a device folder works
// without any set-up. Opening with WriteOnly truncates, so writing to an existing file replaces
// its contents, which identityFromTheMountTable relies on. A failed open is recorded by QVERIFY as
// a failure and returns from this helper only; the calling test goes on.
void write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Creates the link's parent folder, then a symbolic link to target. The target need not exist:
// symlinksAreDeletedNotFollowed makes a dangling link this way.
void link(const QString &target, const QString &linkPath)
{
    QDir().mkpath(QFileInfo(linkPath).path());
    QVERIFY(QFile::link(target, linkPath));
}

} // namespace

// Builds fake /proc, /sys and /run/udev trees once in m_tree and points SystemRoots at them. Most
// tests then ask VolumeService about mount points listed in that mount table and compare the
// answers with the fixture's expected values.
class TestVolumeUnits : public QObject {
    Q_OBJECT

    QTemporaryDir m_tree;

    // A block device in the fixture sysfs: its folder under devices/, the class/block and dev/block links.
    void device(const QString &devicePath, const QString &name, const QString &number,
                const QHash<QString, QByteArray> &files = {})
    {
        // The device folder holds a "dev" file with "major:minor". Each extra file is written
        // relative to this folder. Links named by the kernel name under class/block and by the
        // device number under dev/block both lead here, so either can be used to find the device.
        const QString dir = m_tree.path() + "/sys/devices/" + devicePath;
        write(dir + "/dev", number.toLatin1() + "\n");
        for (auto it = files.begin(); it != files.end(); ++it)
            write(dir + '/' + it.key(), it.value());
        link(dir, m_tree.path() + "/sys/class/block/" + name);
        link(dir, m_tree.path() + "/sys/dev/block/" + number);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tree.isValid());
        // The roots below are "<t>/proc", "<t>/sys" and "<t>/udev", installed at the end of this
        // method.
        const QString t = m_tree.path();
        // Root on sda2; an EFI partition and a data partition on the same disk.
        device("pci0/ata1/sda", "sda", "8:0", {{"removable", "0\n"}, {"ro", "0\n"}});
        // Partition folders sit inside their disk's folder and carry a "partition" file, so sda1
        // to sda3 all lead up to the whole disk sda.
        device("pci0/ata1/sda/sda1", "sda1", "8:1", {{"partition", "1\n"}});
        device("pci0/ata1/sda/sda2", "sda2", "8:2", {{"partition", "2\n"}});
        device("pci0/ata1/sda/sda3", "sda3", "8:3", {{"partition", "3\n"}});
        // A USB stick that says it is removable.
        device("pci0/usb1/1-1/host6/sdb", "sdb", "8:16", {{"removable", "1\n"}, {"ro", "0\n"}});
        // sdb1 lies inside the sdb folder, which is marked removable.
        device("pci0/usb1/1-1/host6/sdb/sdb1", "sdb1", "8:17", {{"partition", "1\n"}, {"ro", "0\n"}});
        // A fixed USB disk.
        device("pci0/usb2/2-1/host7/sdc", "sdc", "8:32", {{"removable", "0\n"}, {"ro", "0\n"}});
        // sdc1 lies inside sdc, whose "removable" file says 0.
        device("pci0/usb2/2-1/host7/sdc/sdc1", "sdc1", "8:33", {{"partition", "1\n"}});
        // An SD card in a card slot, write-protected.
        device("mmc_host/mmc0/mmc0:aaaa/block/mmcblk0", "mmcblk0", "179:0",
               {{"removable", "0\n"}, {"ro", "1\n"}, {"device/type", "SD\n"}});
        // mmcblk0p1 is the only partition of the card; the "ro" and "device/type" files sit on the
        // whole-disk folder above it.
        device("mmc_host/mmc0/mmc0:aaaa/block/mmcblk0/mmcblk0p1", "mmcblk0p1", "179:1",
               {{"partition", "1\n"}});
        // A USB card reader whose disk is named like any other but reports an SD card.
        device("pci0/usb3/3-1/host8/sdd", "sdd", "8:48", {{"removable", "0\n"}, {"device/type", "SD\n"}});

        // Each row is: mount ID, parent ID, device number, root within the file system, mount
        // point, options, "-", type, source, super options. "\\040" is mountinfo's octal escape
        // for a blank, so 30 and 35 are both at "/media/u/STICK ONE". Mount 35 has parent 30, so
        // it is stacked on top of it. Mount 36's source is the image file created next.
        write(t + "/proc/self/mountinfo",
              "20 1 8:2 / / rw,relatime - ext4 /dev/sda2 rw\n"
              "21 20 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
              "22 20 8:3 / /media/u/DATA rw - vfat /dev/sda3 rw\n"
              "30 20 8:17 / /media/u/STICK\\040ONE rw,nosuid - vfat /dev/sdb1 rw\n"
              "31 20 8:33 / /media/u/BACKUP rw - exfat /dev/sdc1 rw\n"
              "32 20 179:1 / /media/u/CARD ro - vfat /dev/mmcblk0p1 ro\n"
              "33 20 8:48 / /media/u/READER rw - ntfs3 /dev/sdd rw\n"
              "34 20 0:51 / /media/u/remote rw - fuse.sshfs me@host: rw\n"
              "35 30 8:17 / /media/u/STICK\\040ONE rw - vfat /dev/sdb1 rw\n"
              "36 20 0:52 / /media/u/IMAGE rw - fuse " +
                  QFile::encodeName(t) + "/card.img rw\n");
        // A FAT image mounted by FUSE straight from its file.
        QFile image(t + "/card.img");
        // Makes a 20 MiB file. It gets a real FAT16 file system, so the "/media/u/IMAGE" FUSE
        // mount has an actual FAT image as its source.
        QVERIFY(image.open(QIODevice::WriteOnly) && image.resize(20 * 1024 * 1024));
        image.close();
        // Runs mkfs.fat with FAT16 and the label IMAGEVOL. A missing tool or a non-zero exit fails
        // the whole test case with the message below.
        QProcess mkfs;
        mkfs.start(TestEnvironment::systemProgram("mkfs.fat"),
                   {"-F", "16", "-n", "IMAGEVOL", t + "/card.img"});
        QVERIFY2(mkfs.waitForFinished() && mkfs.exitCode() == 0, "mkfs.fat (dosfstools) is needed");
        // As udev writes a label with a blank and an umlaut: "_" in the plain value, \xNN in the encoded one.
        write(t + "/udev/data/b8:17",
              "S:disk/by-label/MY\\x20STICK\nE:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT16\n"
              "E:ID_FS_LABEL=MY_ST\xc3\xbc"
              "CK\nE:ID_FS_LABEL_ENC=MY\\x20ST\xc3\xbc"
              "CK\n"
              "E:ID_FS_USAGE=filesystem\n");
        // The label of the root partition 8:2. bootVolumeName and the display name of "/" are both
        // expected to be "debian-root".
        write(t + "/udev/data/b8:2", "E:ID_FS_TYPE=ext4\nE:ID_FS_LABEL=debian-root\n");
        // From here on, VolumeService reads the fixture trees instead of the machine's own.
        // cleanupTestCase puts the real roots back.
        SystemRoots::set({t + "/proc", t + "/sys", t + "/udev"});
    }

    void cleanupTestCase() { SystemRoots::reset(); }

    // Each row gives a path and what VolumeService::facts must report for it. Rows are matched by
    // column name through QTEST in factsFromFixtureTrees.
    void factsFromFixtureTrees_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("mountPoint");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("wholeDisk");
        QTest::addColumn<QString>("personality");
        QTest::addColumn<bool>("ejectable");
        QTest::addColumn<bool>("bootOrSystem");
        QTest::addColumn<bool>("readOnlyMedia");
        QTest::addColumn<bool>("whole"); // a whole file system on a block device
        QTest::addColumn<bool>("fat");   // ... of the FAT family or exFAT

        // The path is a file two levels inside the mount, so the mount point is found by walking
        // up. The personality "MS-DOS FAT16" comes from ID_FS_VERSION in the udev data for 8:17.
        // Ejectable matches the stick's removable=1.
        QTest::newRow("removable stick, udev data, blank in the mount point")
            << "/media/u/STICK ONE/sub/file"
            << "/media/u/STICK ONE"
            << "/dev/sdb1"
            << "/dev/sdb"
            << "MS-DOS FAT16" << true << false << false << true << true;
        // Here removable is 0 and the disk has no SD type, and the row expects the disk not to be
        // ejectable. There is no udev data for 8:33, so the personality "ExFAT" comes from the
        // mount type alone.
        QTest::newRow("fixed USB disk") << "/media/u/BACKUP"
                                        << "/media/u/BACKUP"
                                        << "/dev/sdc1"
                                        << "/dev/sdc"
                                        << "ExFAT" << false << false << false << true << true;
        // The row expects the card to be ejectable although removable says 0; its disk has
        // device/type SD. Read-only media follows from ro=1 on mmcblk0. With no udev version the
        // personality is plain "MS-DOS".
        QTest::newRow("SD card, write-protected") << "/media/u/CARD"
                                                  << "/media/u/CARD"
                                                  << "/dev/mmcblk0p1"
                                                  << "/dev/mmcblk0"
                                                  << "MS-DOS" << true << false << true << true << true;
        // The whole disk sdd is mounted without a partition, so device and whole disk are the same
        // node. The row expects it to be ejectable because device/type says SD. ntfs3 gives
        // "NTFS", and it is not of the FAT family.
        QTest::newRow("card reader reporting an SD card")
            << "/media/u/READER"
            << "/media/u/READER"
            << "/dev/sdd"
            << "/dev/sdd"
            << "NTFS" << true << false << false << true << false;
        // sda3 is not removable, and it shares the disk sda with the root mount 8:2. The row
        // expects bootOrSystem to be true.
        QTest::newRow("data partition on the root disk")
            << "/media/u/DATA"
            << "/media/u/DATA"
            << "/dev/sda3"
            << "/dev/sda"
            << "MS-DOS" << false << true << false << true << true;
        QTest::newRow("EFI system partition") << "/boot/efi"
                                              << "/boot/efi"
                                              << "/dev/sda1"
                                              << "/dev/sda"
                                              << "MS-DOS" << false << true << false << true << true;
        // Types other than the FAT family, exFAT and ntfs3 pass through as they are, so ext4 stays
        // "ext4".
        QTest::newRow("root") << "/"
                              << "/"
                              << "/dev/sda2"
                              << "/dev/sda"
                              << "ext4" << false << true << false << true << false;
        // The source is a regular file, not a block device. There is no device node and no whole
        // disk, so the mount is not a whole-device mount even though the image holds FAT.
        QTest::newRow("FUSE mount of an image file") << "/media/u/IMAGE"
                                                     << "/media/u/IMAGE"
                                                     << ""
                                                     << ""
                                                     << "fuse" << false << false << false << false << false;
        // The type "fuse.sshfs" is expected to show as the personality "sshfs". The source
        // "me@host:" names no device.
        QTest::newRow("network FUSE mount without a device")
            << "/media/u/remote"
            << "/media/u/remote"
            << ""
            << ""
            << "sshfs" << false << false << false << false << false;
    }

    // QTEST fetches the expected value from the column named in its second argument and compares
    // it with the actual one.
    void factsFromFixtureTrees()
    {
        QFETCH(QString, path);
        const VolumeFacts f = VolumeService::instance().facts(path);
        QVERIFY(f.mounted);
        QTEST(f.mountPoint, "mountPoint");
        QTEST(f.deviceNode, "device");
        QTEST(f.wholeDisk, "wholeDisk");
        QTEST(f.personality, "personality");
        QTEST(f.ejectable, "ejectable");
        QTEST(f.bootOrSystem, "bootOrSystem");
        QTEST(f.readOnlyMedia, "readOnlyMedia");
        QTEST(f.wholeDeviceMount, "whole");
        QTEST(f.fatFamily, "fat");
        // Only the "STICK ONE" row, whose path is a file inside the mount, expects this to be
        // false. It then also makes isFatVolumeRoot false.
        QCOMPARE(f.isMountRoot, path == f.mountPoint);
        QCOMPARE(VolumeService::instance().isFatVolumeRoot(path),
                 f.isMountRoot && f.wholeDeviceMount && f.fatFamily);
        // Read-only media must never be reported writeable, whatever the mount options say.
        if (f.readOnlyMedia)
            QVERIFY(!f.writeable);
    }

    void namesLabelsAndVolumeRoots()
    {
        VolumeService &vs = VolumeService::instance();
        // 8:17's udev data holds two labels: the plain "MY_STüCK" with "_" and the encoded
        // "MY\x20STüCK". The expected "MY STüCK" is the encoded one with \x20 turned into a blank.
        const VolumeFacts stick = vs.facts("/media/u/STICK ONE");
        QCOMPARE(stick.label, QString("MY STüCK"));
        // The name is the last part of the decoded mount point "/media/u/STICK ONE", blank
        // included.
        QCOMPARE(stick.name, QString("STICK ONE"));
        // Every text names a volume by its label, else by its mount folder.
        QCOMPARE(stick.displayName, QString("MY STüCK"));
        QCOMPARE(stick.deviceNumber, QString("8:17"));
        QVERIFY(vs.isFatVolumeRoot("/media/u/STICK ONE"));
        // "sub" is inside the volume, not its root.
        QVERIFY(!vs.isFatVolumeRoot("/media/u/STICK ONE/sub"));
        // "/media/u" lies on the ext4 root mount, which is not FAT.
        QVERIFY(!vs.isFatVolumeRoot("/media/u"));
        // READER is a whole-device mount, but NTFS is not of the FAT family.
        QVERIFY(!vs.isFatVolumeRoot("/media/u/READER"));
        // No mount is at "STICK ONEX". A path only falls under a mount at a full name boundary, so
        // the nearest mount above it is "/", not "STICK ONE".
        QCOMPARE(vs.mountRoot("/media/u/STICK ONEX"), QString("/"));
        // Read from the label in the udev data for 8:2, the root's device.
        QCOMPARE(vs.bootVolumeName(), QString("debian-root"));
        QCOMPARE(vs.facts("/").displayName, QString("debian-root"));
        // Neither FUSE mount has a block device as its source, so neither is a whole-device mount.
        QVERIFY(!vs.facts("/media/u/remote").wholeDeviceMount);
        QVERIFY(!vs.facts("/media/u/IMAGE").wholeDeviceMount);
        // Every whole file system on a block device, whatever its type: diskutil reports them all.
        QVERIFY(vs.facts("/media/u/READER").wholeDeviceMount);
    }

    // What a mount is, whatever its type: the whole of a file system (mount table root "/") on a block
    // device. A kernel mount of a device has that device's number; a pseudo file system gets a "0:" one
    // whatever its source says. FUSE always has a "0:" number and counts by its source.
    void wholeFileSystemsOnBlockDevices_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("devNumber");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("whole");
        QTest::newRow("kernel vfat") << "/"
                                     << "8:17"
                                     << "vfat"
                                     << "/dev/sdb1" << true;
        QTest::newRow("kernel exfat") << "/"
                                      << "8:17"
                                      << "exfat"
                                      << "/dev/sdb1" << true;
        QTest::newRow("kernel ext4") << "/"
                                     << "8:2"
                                     << "ext4"
                                     << "/dev/sda2" << true;
        QTest::newRow("kernel NTFS") << "/"
                                     << "8:48"
                                     << "ntfs3"
                                     << "/dev/sdd" << true;
        // "@BLOCK@" is swapped for a block device node from this machine at run time; see the loop
        // in wholeFileSystemsOnBlockDevices.
        QTest::newRow("FUSE on a block device") << "/"
                                                << "0:60"
                                                << "fuse"
                                                << "@BLOCK@" << true;
        // fuseblk carries the backing device's own number (7:0) rather than a "0:" one, and still
        // counts as a whole file system.
        QTest::newRow("fuseblk on a block device") << "/"
                                                   << "7:0"
                                                   << "fuseblk"
                                                   << "@BLOCK@" << true;
        QTest::newRow("named FUSE driver on a block device") << "/"
                                                             << "0:61"
                                                             << "fuse.exfat"
                                                             << "@BLOCK@" << true;
        // The root column "/DCIM" means only a folder of the file system is mounted here, so it is
        // not whole even on a block device.
        QTest::newRow("a folder of a FAT file system bound elsewhere") << "/DCIM"
                                                                       << "8:17"
                                                                       << "vfat"
                                                                       << "/dev/sdb1" << false;
        QTest::newRow("a folder of a FUSE volume bound elsewhere") << "/photos"
                                                                   << "0:60"
                                                                   << "fuse"
                                                                   << "@BLOCK@" << false;
        // tmpfs has a "0:" number and is not FUSE, so a block device named as its source does not
        // make it whole.
        QTest::newRow("tmpfs with a block device as its source") << "/"
                                                                 << "0:51"
                                                                 << "tmpfs"
                                                                 << "@BLOCK@" << false;
        QTest::newRow("FUSE from an image file") << "/"
                                                 << "0:62"
                                                 << "fuse"
                                                 << "/tmp/card.img" << false;
        // /dev/null is a character device, not a block device, so this FUSE mount is not whole.
        QTest::newRow("FUSE from a character device") << "/"
                                                      << "0:63"
                                                      << "fuse"
                                                      << "/dev/null" << false;
        QTest::newRow("network FUSE") << "/"
                                      << "0:64"
                                      << "fuse.sshfs"
                                      << "me@host:" << false;
        QTest::newRow("overlay") << "/"
                                 << "0:30"
                                 << "overlay"
                                 << "overlay" << false;
    }
    // Only root, devNumber, type and source of the MountEntry are filled in. These rows expect the
    // answer to come from those fields alone.
    void wholeFileSystemsOnBlockDevices()
    {
        QFETCH(QString, source);
        QFETCH(QString, type);
        // A FUSE mount names its device by a node in /dev: a block device of this machine's that holds
        // no FAT file system (such a mount would have to show that one's geometry). Loop devices come
        // last: tests running beside this one attach cards to them.
        if (source == "@BLOCK@") {
            // QDir::System lists special files such as device nodes. NoSymLinks leaves out the
            // alias links in /dev, and QDir::Name sorts the names.
            QStringList names = QDir("/dev").entryList(QDir::System | QDir::NoSymLinks, QDir::Name);
            // stable_partition moves the loop devices to the end and keeps the name order within
            // each group. The first suitable device is therefore the lowest-named device that is
            // not a loop device.
            std::stable_partition(names.begin(), names.end(), [](const QString &name) {
                return !name.startsWith(QLatin1String("loop"));
            });
            for (const QString &name : names) {
                struct stat st {};
                // A node counts only if stat says it is a block device and its first sector gives
                // no FAT geometry. A device whose boot sector cannot be read also gives none, so
                // it is taken as well.
                if (::stat(QFile::encodeName("/dev/" + name).constData(), &st) == 0 && S_ISBLK(st.st_mode) &&
                    !FatGeometry::fromBootSector(readBootSector("/dev/" + name))) {
                    source = "/dev/" + name;
                    break;
                }
            }
            // No suitable node was found in /dev, so the test is reported as unable to run, not as
            // failed.
            if (source == "@BLOCK@")
                PX_CANNOT_RUN(QStringLiteral("no block device without a FAT file system in /dev"));
        }
        MountEntry e;
        QFETCH(QString, root);
        QFETCH(QString, devNumber);
        e.root = root;
        e.devNumber = devNumber;
        e.type = type;
        e.source = source;
        QTEST(VolumeService::instance().isWholeDeviceMount(e), "whole");
    }

    void noMountTableMeansNoVolume()
    {
        // The proc root names a folder that does not exist, and sys and udev are empty, so there
        // is no mount table to read.
        SystemRoots::set({m_tree.path() + "/nowhere", {}, {}});
        const VolumeFacts f = VolumeService::instance().facts("/media/u/STICK ONE");
        // Restored before any check: a failing QVERIFY returns at once, and the later tests would
        // otherwise run without a mount table.
        SystemRoots::set({m_tree.path() + "/proc", m_tree.path() + "/sys", m_tree.path() + "/udev"});
        QVERIFY(!f.mounted);
        QVERIFY(!f.ejectable);
        QVERIFY(!f.writeable);
        QCOMPARE(f.personality, QString());
    }

    // Where the user may start no more processes, the search for FUSE drivers, which shares the
    // processes among threads, does every share on the calling thread: it finds every driver and leaves
    // nothing open. The processes are a /proc as the kernel shows them, each serving one connection.
    void driverSearchWithoutThreads()
    {
        // setpriv needs root to switch the search to the user nobody.
        if (::geteuid() != 0)
            PX_CANNOT_RUN("root, to run the search as another user");
        if (std::thread::hardware_concurrency() < 2)
            PX_CANNOT_RUN("a second processor: on one the search starts no thread");
        struct stat fuse {};
        if (::stat("/dev/fuse", &fuse) != 0 || !S_ISCHR(fuse.st_mode))
            PX_CANNOT_RUN("/dev/fuse");
        // The user reaches the folder through the test's own.
        const QByteArray root = QFile::encodeName(TestEnvironment::root());
        // 0711 lets nobody pass through the test root without listing it. The scope guard sets
        // 0700 again however the test ends.
        QCOMPARE(::chmod(root.constData(), 0711), 0);
        const auto closeRoot = qScopeGuard([&root] { ::chmod(root.constData(), 0700); });
        // The fake /proc must be readable by nobody, so it is opened up to 0755.
        QTemporaryDir proc;
        QCOMPARE(::chmod(QFile::encodeName(proc.path()).constData(), 0755), 0);
        // Above any process ID, so none is the search's own; more than enough for every thread.
        const int processes = 70;
        for (int i = 0; i < processes; ++i) {
            // The IDs start at 5000000, far above any real process ID, so no entry belongs to the
            // search process itself.
            const QString pid = proc.path() + QString("/%1/").arg(5000000 + i);
            // Each entry's fd 3 links to /dev/fuse. The fdinfo below names connection 99, and the
            // search is asked for "0:99", so the expected output counts all 70 as drivers.
            link("/dev/fuse", pid + "fd/3");
            write(pid + "fdinfo/3", "pos:\t0\nflags:\t02\nmnt_id:\t1\nino:\t5\nfuse_connection:\t99\n");
        }

        QProcess search;
        // Runs the search program as nobody:nogroup with no extra groups. It gets the fake /proc
        // root and the device number "0:99".
        search.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                 PX_DRIVERSEARCH_PATH, proc.path(), "0:99"});
        QVERIFY(search.waitForFinished(60000));
        QCOMPARE(search.exitStatus(), QProcess::NormalExit);
        // The exact three lines expected: no threads were started, every one of the 70 drivers was
        // found, and no file was left open.
        QCOMPARE(search.readAllStandardOutput(),
                 QByteArray("threads no\ndrivers " + QByteArray::number(processes) + "\nleft open 0\n"));
    }

    // A card's layout from its first sector, as mkfs writes it, and what a mount's statfs must give to
    // show it, in each way the drivers report: the kernel's (clusters as blocks of a cluster's size, no
    // inodes), the FAT FUSE driver's (clusters as inodes, blocks of 1 KiB, a cluster smaller than that
    // counting none) and the exFAT FUSE driver's (clusters as inodes, blocks of a cluster's size over the
    // whole volume). A file system agreeing in one figure alone (a tmpfs passed through with the card's
    // cluster count as its inodes, a volume of the same size) shows something else.
    void fatGeometryFromBootSectors_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("sizeMiB");
        QTest::addColumn<quint64>("clusterSize");
        QTest::addColumn<quint64>("clusters");
        // mkfs.fat on a 1 MiB image gives 502 clusters of 2048 bytes; the test checks that
        // fromBootSector reads back exactly these.
        QTest::newRow("FAT12") << "mkfs.fat" << QStringList{"-F", "12"} << 1 << quint64(2048) << quint64(502);
        QTest::newRow("FAT16, 32 KiB clusters")
            << "mkfs.fat" << QStringList{"-F", "16", "-s", "64"} << 256 << quint64(32768) << quint64(8188);
        QTest::newRow("FAT32, 512-byte clusters")
            << "mkfs.fat" << QStringList{"-F", "32"} << 64 << quint64(512) << quint64(129022);
        QTest::newRow("FAT32, 4 KiB sectors")
            << "mkfs.fat" << QStringList{"-F", "32", "-S", "4096"} << 64 << quint64(4096) << quint64(16320);
        QTest::newRow("exFAT") << "mkfs.exfat" << QStringList() << 64 << quint64(4096) << quint64(15872);
    }
    void fatGeometryFromBootSectors()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, options);
        QFETCH(int, sizeMiB);
        QFETCH(quint64, clusterSize);
        QFETCH(quint64, clusters);
        const QString program = TestEnvironment::systemProgram(tool);
        // systemProgram returned the bare name unchanged. The test takes that to mean the program
        // was not found and reports that it cannot run.
        if (program == tool)
            PX_CANNOT_RUN(tool + " (dosfstools, exfatprogs: scripts/setup installs them)");
        QTemporaryDir dir;
        const QString image = dir.path() + "/card.img";
        QFile file(image);
        // The size in MiB is shifted by 20 bits into bytes; for example 64 << 20 = 67108864.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(qint64(sizeMiB) << 20));
        file.close();
        QProcess mkfs;
        // The image path is appended to the fetched options, so it becomes mkfs's last argument.
        mkfs.start(program, options << image);
        QVERIFY(mkfs.waitForFinished(60000) && mkfs.exitCode() == 0);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The boot sector is the first 512 bytes, even for the row made with 4096-byte sectors.
        const QByteArray sector = file.read(512);
        const std::optional<FatGeometry> g = FatGeometry::fromBootSector(sector);
        QVERIFY(g);
        QCOMPARE(g->clusterSize, clusterSize);
        QCOMPARE(g->clusters, clusters);
        // The volume must hold at least all the clusters and no more than the image file. For
        // FAT12 that means at least 502 × 2048 = 1028096 bytes and at most 1048576.
        QVERIFY(g->volumeBytes >= clusters * clusterSize && g->volumeBytes <= quint64(sizeMiB) << 20);

        // Three clusters fewer than the total are free in every answer. For FAT12 that is 502 - 3
        // = 499.
        const quint64 spare = clusters - 3;
        // Builds a statfs answer: unit is both the block and the fragment size, the free counts
        // are also the counts available to users, and the names may be 255 long.
        const auto answer = [](quint64 unit, quint64 blocks, quint64 bfree, quint64 files, quint64 ffree) {
            struct statvfs s {};
            s.f_bsize = s.f_frsize = unit;
            s.f_blocks = blocks;
            s.f_bfree = s.f_bavail = bfree;
            s.f_files = files;
            s.f_ffree = s.f_favail = ffree;
            s.f_namemax = 255;
            return s;
        };
        // The number of 1 KiB blocks per cluster; for example 32768 / 1024 = 32, so 8188 clusters
        // give 262016 blocks. With 512-byte clusters integer division gives 0, so those clusters
        // count for no blocks at all.
        const quint64 share = clusterSize / 1024;
        // The first three cases are the drivers' own ways of reporting the card and must show it.
        // Each of the rest changes one or two figures and must not.
        const struct {
            const char *what;
            struct statvfs answer;
            bool shows;
        } cases[] = {
            {"the kernel's driver", answer(clusterSize, clusters, spare, 0, 0), true},
            {"the FAT FUSE driver", answer(1024, clusters * share, spare * share, clusters, spare), true},
            {"the exFAT FUSE driver",
             answer(clusterSize, g->volumeBytes / clusterSize, spare, clusters, spare), true},
            {"a cluster more", answer(clusterSize, clusters + 1, spare, 0, 0), false},
            {"another cluster size", answer(clusterSize * 2, clusters, spare, 0, 0), false},
            {"inodes beside the kernel's figures", answer(clusterSize, clusters, spare, 1000, 900), false},
            {"a tmpfs with the card's cluster count as inodes",
             answer(4096, 16384, 16000, clusters, spare - 7), false},
            {"the cluster count as inodes alone",
             answer(1024, clusters * share + 8, spare * share, clusters, spare), false},
            {"spare figures that disagree",
             answer(1024, clusters * share, spare * share + 2, clusters, spare - 5), false},
            {"a volume of the card's size, other clusters",
             answer(clusterSize, g->volumeBytes / clusterSize, spare, clusters - 1, spare), false},
        };
        // shownBy must give exactly the expected answer; the case's text names the failing case.
        for (const auto &c : cases)
            QVERIFY2(g->shownBy(c.answer) == c.shows, c.what);

        // A sector that is no FAT or exFAT boot sector has no geometry.
        QByteArray garbled = sector;
        // Zeroes the first byte and writes "NTFS    " over the eight bytes from offset 3; the
        // result must give no geometry.
        garbled[0] = 0;
        garbled.replace(3, 8, "NTFS    ");
        QVERIFY(!FatGeometry::fromBootSector(garbled));
        // A 100-byte piece of a real boot sector is too short to give a geometry.
        QVERIFY(!FatGeometry::fromBootSector(sector.left(100)));
    }

    // A file system that does not answer is asked once: later askers of the same question share the one
    // thread, and once an asker has waited in vain, the next gets nothing at once, even one prepared to
    // wait for ever. The next question after the answer came is put anew.
    void aQuestionUnderWayIsNotPutAgain()
    {
        // The lock guards both fields. open releases the blocked work, and asked counts how often
        // the work has run.
        struct Gate {
            std::mutex mutex;
            std::condition_variable opened;
            bool open = false;
            int asked = 0;
        };
        // Held through a shared pointer because the work keeps running on its own thread after the
        // first two askers give up. The Gate must stay alive as long as that thread does.
        auto gate = std::make_shared<Gate>();
        // Every run counts itself, then blocks until the gate opens, and then answers 42.
        const auto work = [gate] {
            std::unique_lock lock(gate->mutex);
            ++gate->asked;
            gate->opened.wait(lock, [&] { return gate->open; });
            return 42;
        };
        // The first ask starts the work and gives up after 50 ms, returning an empty optional.
        QVERIFY(!Within::shared<int>("stuck", QDeadlineTimer(50), work));
        // This call must return empty at once, without waiting. Only this thread opens the gate,
        // and it does so further down, so a wait here would never end.
        QVERIFY(!Within::shared<int>("stuck", QDeadlineTimer(QDeadlineTimer::Forever), work));
        // Asked through ask() instead of shared(), the same key gets a handle whose wait, even
        // without a limit, yields nothing.
        const Within::Asked<int> third = Within::ask<int>("stuck", work);
        QVERIFY(!third.wait(QDeadlineTimer(QDeadlineTimer::Forever)));
        {
            const std::lock_guard lock(gate->mutex);
            // One run for three askers shows that a single thread served them all.
            QCOMPARE(gate->asked, 1);
            // Opening the gate under its lock and waking the waiter lets the first run return 42.
            gate->open = true;
            gate->opened.notify_all();
        }
        // Once it has answered, the question is put anew, on a thread of its own.
        QTRY_COMPARE_WITH_TIMEOUT(Within::shared<int>("stuck", QDeadlineTimer(QDeadlineTimer::Forever), work),
                                  std::optional<int>(42), 60000);
        // At least two runs: the question was put again after the first answer.
        QVERIFY(gate->asked >= 2);
        // Other questions are not held by it.
        QCOMPARE(Within::shared<int>("another", QDeadlineTimer(QDeadlineTimer::Forever), [] { return 7; }),
                 std::optional<int>(7));
    }

    void personalityTexts_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("personality");
        QTest::newRow("FAT12") << "vfat"
                               << "FAT12"
                               << "MS-DOS FAT12";
        QTest::newRow("FAT16") << "vfat"
                               << "FAT16"
                               << "MS-DOS FAT16";
        QTest::newRow("FAT32") << "vfat"
                               << "FAT32"
                               << "MS-DOS FAT32";
        // vfat without a version gives plain "MS-DOS". The same holds for the kernel type msdos
        // below.
        QTest::newRow("FAT of unknown width") << "vfat"
                                              << ""
                                              << "MS-DOS";
        QTest::newRow("kernel msdos") << "msdos"
                                      << ""
                                      << "MS-DOS";
        QTest::newRow("exfat") << "exfat"
                               << "1.0"
                               << "ExFAT";
        QTest::newRow("ntfs3") << "ntfs3"
                               << ""
                               << "NTFS";
        QTest::newRow("other") << "ext4"
                               << "1.0"
                               << "ext4";
        // An empty type gives an empty text, not a default.
        QTest::newRow("unknown") << ""
                                 << ""
                                 << "";
    }

    // The identity of a mount from the fixture table: the topmost mount at the path, its device number
    // and the serial number in the udev data. Another serial at the same mount is another medium; one
    // that cannot be read leaves the mount to decide.
    void identityFromTheMountTable()
    {
        VolumeService &vs = VolumeService::instance();
        const QString udev = m_tree.path() + "/udev/data/b179:1";
        // Gives the card's device 179:1 a file system serial for identity to read.
        write(udev, "E:ID_FS_TYPE=vfat\nE:ID_FS_UUID=1234-ABCD\n");
        const VolumeIdentity id = vs.identity("/media/u/CARD");
        QVERIFY(id.isValid());
        // 32 is the first field of the CARD row in the fixture mountinfo.
        QCOMPARE(id.mountId, 32);
        // The device number is compared as the kernel packs it, built here from 179 and 1.
        QCOMPARE(id.device, quint64(makedev(179, 1)));
        QCOMPARE(id.fsUuid, QString("1234-ABCD"));
        QVERIFY(vs.isSameVolume(id));
        // Two mounts share this mount point. 35 is stacked on 30 (its parent), so the topmost one
        // is chosen.
        QCOMPARE(vs.identity("/media/u/STICK ONE").mountId, 35);
        // DCIM is not a mount point, so it has no identity. "/media/u" is not one either.
        QVERIFY(!vs.identity("/media/u/CARD/DCIM").isValid());
        QVERIFY(!vs.identity("/media/u").isValid());

        // The same mount with another serial counts as another medium.
        write(udev, "E:ID_FS_TYPE=vfat\nE:ID_FS_UUID=9999-0000\n");
        QVERIFY(!vs.isSameVolume(id));
        // With no serial at all, the unchanged mount decides, and it is still the same volume.
        write(udev, "E:ID_FS_TYPE=vfat\n");
        QVERIFY(vs.isSameVolume(id));
        // Leaves the udev tree as initTestCase made it, with no data for 179:1.
        QFile::remove(udev);
    }

    void personalityTexts()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        // personalityOf is static and needs no fixture tree.
        QTEST(VolumeService::personalityOf(type, version), "personality");
    }

    void acceptedPersonalities_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        // Per these rows, case is ignored ("exfat", "ms-dos fat16"). "DOS_FAT_16" counts even
        // inside a longer word, while "MS-DOS FAT32X" and "MS-DOS FAT12" are refused.
        QTest::newRow("exFAT any case") << "exfat" << true;
        QTest::newRow("FAT32") << "MS-DOS FAT32" << true;
        QTest::newRow("FAT16 lower case") << "ms-dos fat16" << true;
        QTest::newRow("plain MS-DOS") << "MS-DOS" << true;
        QTest::newRow("Windows FAT 32") << "Windows_FAT_32" << true;
        QTest::newRow("DOS_FAT_16 inside") << "xDOS_FAT_16_Special" << true;
        QTest::newRow("FAT12 is not in the table") << "MS-DOS FAT12" << false;
        QTest::newRow("NTFS") << "NTFS" << false;
        QTest::newRow("APFS") << "APFS" << false;
        QTest::newRow("ext4") << "ext4" << false;
        QTest::newRow("FAT32 with more") << "MS-DOS FAT32X" << false;
    }

    void acceptedPersonalities()
    {
        QFETCH(QString, text);
        QTEST(Module1::IsAcceptedPersonality(text), "accepted");
    }

    // A stand-in diskutil records its arguments: the volume path must arrive as one argument.
    void getFStypeRunsOneWordCommand_data()
    {
        // output is what the script named diskutil prints. kept is what Module1::FileSystemType
        // holds afterwards.
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("kept");
        // An accepted personality makes GetFStype return true and stores the text after the key.
        QTest::newRow("accepted") << "   File System Personality:   ExFAT\n" << true << "ExFAT";
        // A refused personality makes GetFStype return false, but the text is still stored.
        QTest::newRow("refused is kept") << "   File System Personality:   APFS\n" << false << "APFS";
        // A key with only blanks after it stores nothing, so "previous" stays.
        QTest::newRow("white space only") << "   File System Personality:    \n" << false << "previous";
        QTest::newRow("no line") << "Could not find disk\n" << false << "previous";
        // An ext4 volume whose mount point holds the key: only the line that starts with it counts.
        QTest::newRow("key inside another value")
            << "   Volume Name:              DOS_FAT_16 File System Personality: x\n"
               "   Mount Point:              /media/DOS_FAT_16 File System Personality: x\n"
               "   File System Personality:  ext4\n"
            << false << "ext4";
        // The key appears only in the middle of a line, so nothing is read.
        QTest::newRow("key inside a value only")
            << "   Mount Point:   /media/u/File System Personality: MS-DOS FAT32\n"
            << false << "previous";
    }

    void getFStypeRunsOneWordCommand()
    {
        QFETCH(QString, output);
        QTemporaryDir bin;
        const QString argsFile = bin.path() + "/args";
        // The script appends each argument it gets, in brackets, to the args file, then prints the
        // row's output. Three arguments would show as three bracketed parts.
        write(bin.path() + "/diskutil", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\" >> '" +
                                            argsFile.toUtf8() + "'; done\nprintf '" + output.toUtf8() +
                                            "'\n");
        // Only the owner may read, write and run it, which is enough for this process.
        QFile::setPermissions(bin.path() + "/diskutil",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // The script's folder comes first in PATH, so a diskutil looked up through PATH finds the
        // script.
        qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
        // Preset, so the rows can show whether GetFStype overwrote the value or left it.
        Module1::FileSystemType = "previous";
        // The name holds quotes, a semicolon and "$(...)". Had it gone through a shell, the args
        // file would show several words, and x or y would have been created.
        const QString volume = bin.path() + "/it's a \"test\"; touch x $(touch y)";
        const bool result = Module1::GetFStype(FolderItem(volume));
        // PATH is restored before the checks, because a failing check returns at once.
        qputenv("PATH", oldPath);
        QTEST(result, "result");
        QTEST(Module1::FileSystemType, "kept");
        QFile args(argsFile);
        QVERIFY(args.open(QIODevice::ReadOnly));
        // Exactly two arguments: "info" and the whole volume path as one word.
        QCOMPARE(QString::fromUtf8(args.readAll()), "[info][" + volume + "]");
        // Checks the working directory and the script's folder for the files the injected commands
        // would make.
        QVERIFY(!QFile::exists("x") && !QFile::exists("y") && !QFile::exists(bin.path() + "/y"));
    }

    void nilVolumeThrows()
    {
        // Both calls get an empty FolderItem and must throw NilObjectException instead of
        // returning.
        Module1::HDDFolder = FolderItem();
        QVERIFY_THROWS_EXCEPTION(NilObjectException, Module1::CheckNotValidHDD());
        QVERIFY_THROWS_EXCEPTION(NilObjectException, Module1::GetFStype(FolderItem()));
    }

    void checkNotValidHDDAsksTheVolumeLayer()
    {
        Module1::HDDFolder = FolderItem("/media/u/STICK ONE");
        // In the fixture tree, the vfat stick gives true and the fixed exFAT disk gives false.
        QVERIFY(Module1::CheckNotValidHDD());
        Module1::HDDFolder = FolderItem("/media/u/BACKUP");
        QVERIFY(!Module1::CheckNotValidHDD());
        // HDDFolder is reset so later tests start from an empty folder item.
        Module1::HDDFolder = FolderItem();
    }

    void deleteNothingToDo()
    {
        QTemporaryDir dir;
        // An empty item and a missing folder are both nothing to do: the result is 0 and nothing
        // else is touched.
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(), false), 0);
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(dir.path() + "/missing"), true), 0);
        QVERIFY(QDir(dir.path()).exists());
    }

    void deleteWholeTreeAndEmptyFolder()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + "/tree";
        write(root + "/a.txt", "a");
        write(root + "/sub/b.txt", "b");
        write(root + "/sub/deeper/.hidden", "c");
        QDir().mkpath(root + "/empty");
        // Hidden files and empty subfolders go too; with false the folder itself is removed.
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(root), false), 0);
        QVERIFY(!QFileInfo::exists(root));
        QDir().mkpath(root);
        // An empty folder given with true is also gone afterwards.
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(root), true), 0);
        QVERIFY(!QFileInfo::exists(root));
    }

    void symlinksAreDeletedNotFollowed()
    {
        QTemporaryDir dir;
        const QString outside = dir.path() + "/outside";
        write(outside + "/keep.txt", "keep");
        const QString root = dir.path() + "/tree";
        write(root + "/a.txt", "a");
        // The three links point to a folder outside the tree, to a file outside it, and to a path
        // that does not exist.
        link(outside, root + "/link-to-outside");
        link(outside + "/keep.txt", root + "/sub/link-to-file");
        link(dir.path() + "/gone", root + "/dangling");
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(root), false), 0);
        QVERIFY(!QFileInfo::exists(root));
        // The outside folder still holds its file: the links were removed without following them.
        QCOMPARE(QDir(outside).entryList(QDir::Files), QStringList{"keep.txt"});
        // A link given as the folder itself goes as a link.
        link(outside, dir.path() + "/store");
        // The folder given is itself a link. Afterwards no link remains there, and its target's
        // file is still in place.
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(dir.path() + "/store"), true), 0);
        QVERIFY(!QFileInfo(dir.path() + "/store").isSymLink());
        QVERIFY(QFile::exists(outside + "/keep.txt"));
    }

    void toolsRefuseBadArguments_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("diskutil, nothing") << "diskutil" << QStringList{};
        QTest::newRow("diskutil, unknown verb") << "diskutil" << QStringList{"eraseDisk", "/"};
        QTest::newRow("diskutil info without path") << "diskutil" << QStringList{"info"};
        QTest::newRow("mdutil, nothing") << "mdutil" << QStringList{};
        QTest::newRow("mdutil -i without state") << "mdutil" << QStringList{"-i", "/"};
        QTest::newRow("mdutil -E without path") << "mdutil" << QStringList{"-E"};
        QTest::newRow("mdutil, unknown option") << "mdutil" << QStringList{"-X", "/"};
        QTest::newRow("dot_clean, nothing") << "dot_clean" << QStringList{};
        QTest::newRow("dot_clean, unknown option") << "dot_clean" << QStringList{"-mq", "/nonexistent"};
    }

    void toolsRefuseBadArguments()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QProcess p;
        // Runs the bundled tool itself from the tools folder, not one found through PATH.
        p.start(Bundle::toolsDir() + '/' + tool, args);
        QVERIFY(p.waitForFinished(30000));
        // A refused call exits non-zero, prints nothing on standard output, and names the tool in
        // a usage line on standard error.
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardOutput().isEmpty());
        QVERIFY(p.readAllStandardError().contains("Usage: " + tool.toUtf8()));
    }

    void appleDoubleRecognition_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // The length 38 is given explicitly because the bytes contain zero bytes, which would end
        // a plain C string early. Thirty-two 'F' bytes are appended, making 70 bytes in all.
        QByteArray good("\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        \x00\x01"
                        "\x00\x00\x00\x09\x00\x00\x00\x26\x00\x00\x00\x20",
                        38);
        good += QByteArray(32, 'F');
        QTest::newRow("minimal with Finder information") << good << true;
        QByteArray wrongVersion = good;
        // Only byte 5 differs from the accepted sample.
        wrongVersion[5] = 9;
        QTest::newRow("wrong version") << wrongVersion << false;
        // The first eight bytes are replaced, and the remaining 62 bytes are the same as in the
        // accepted sample.
        QTest::newRow("AppleSingle magic")
            << QByteArray("\x00\x05\x16\x00\x00\x02\x00\x00", 8) + good.mid(8) << false;
        // Cuts the 70-byte sample to 50 bytes, so the data the header points at runs past the end.
        QTest::newRow("entry beyond the end") << good.left(50) << false;
        QTest::newRow("text") << QByteArray("just some text that is long enough to be looked at") << false;
        QTest::newRow("short") << QByteArray("\x00\x05\x16\x07", 4) << false;
    }

    void appleDoubleRecognition()
    {
        QFETCH(QByteArray, bytes);
        // parse takes a string_view over the bytes, length included, so zero bytes inside them are
        // kept.
        QTEST(AppleDouble::parse(std::string_view(bytes.constData(), size_t(bytes.size()))).has_value(),
              "valid");
    }
};

PX_TEST_GUILESS_MAIN(TestVolumeUnits)
#include "test_volume_units.moc"
