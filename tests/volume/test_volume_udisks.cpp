// Unmounting through UDisks2 as a desktop has it: udev fills its database, udisksd answers on the
// system bus (a private one here), and the volume layer asks it before unmounting by itself.
#include "fixtures/TestVolume.h"
#include "volumes/Volume.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <sys/mount.h>

using Kind = TestVolume::Kind;

namespace {

const QString UDisksDaemon = QStringLiteral("/usr/libexec/udisks2/udisksd");
const QString UdevDaemon = QStringLiteral("/lib/systemd/systemd-udevd");

template <typename Pred> bool waitFor(Pred pred, int ms = ToolWaitMs)
{
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace

class TestVolumeUDisks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus, m_udev, m_udisks;
    bool m_madeUdevRoot = false;

    // udisksd writes its log to a file: this test runs no event loop that would drain a pipe.
    QByteArray udisksLog()
    {
        QFile log(m_dir.path() + "/udisksd.log");
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    QStringList udisksMountPoints(const QString &device)
    {
        QDBusMessage get = QDBusMessage::createMethodCall("org.freedesktop.UDisks2",
                                                          "/org/freedesktop/UDisks2/block_devices/" +
                                                              QFileInfo(device).fileName(),
                                                          "org.freedesktop.DBus.Properties", "Get");
        get << QString("org.freedesktop.UDisks2.Filesystem") << QString("MountPoints");
        const QDBusMessage reply = QDBusConnection::systemBus().call(get);
        QStringList out;
        if (reply.type() != QDBusMessage::ReplyMessage)
            return out;
        QList<QByteArray> points;
        reply.arguments().constFirst().value<QDBusVariant>().variant().value<QDBusArgument>() >> points;
        for (QByteArray p : points)
            out << QFile::decodeName(p.left(p.indexOf('\0')));
        return out;
    }

private slots:
    void initTestCase()
    {
        PX_REQUIRE_VOLUMES(Kind::Fat32);
        for (const QString &exe : {UDisksDaemon, UdevDaemon})
            if (!QFile::exists(exe)) {
                if (qEnvironmentVariable("CI") == QLatin1String("true"))
                    QFAIL(qPrintable(exe + " is missing (scripts/setup installs it)"));
                QSKIP(qPrintable(exe + " is missing"));
            }
        QVERIFY(m_dir.isValid());

        // A bus of its own that plays the system bus for this process and udisksd.
        const QString conf = m_dir.path() + "/bus.conf";
        QFile f(conf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>system</type><listen>unix:path=" +
                QFile::encodeName(m_dir.path()) +
                "/bus</listen><auth>EXTERNAL</auth>"
                "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy></busconfig>\n");
        f.close();
        m_bus.start("dbus-daemon", {"--nofork", "--config-file=" + conf, "--print-address=1"});
        QVERIFY(m_bus.waitForStarted());
        QVERIFY(waitFor([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(100); }));
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY(!address.isEmpty());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);

        // udev as a desktop runs it; a running one is used as it is.
        if (!runQuietly("udevadm", {"control", "--ping"})) {
            m_madeUdevRoot = !QFileInfo::exists("/run/udev");
            m_udev.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            m_udev.setStandardOutputFile(QProcess::nullDevice());
            m_udev.start(UdevDaemon, {});
            QVERIFY(m_udev.waitForStarted());
            QVERIFY(waitFor([] { return runQuietly("udevadm", {"control", "--ping"}); }));
        }

        m_udisks.setStandardOutputFile(m_dir.path() + "/udisksd.log");
        m_udisks.setStandardErrorFile(m_dir.path() + "/udisksd.log", QIODevice::Append);
        m_udisks.start(UDisksDaemon, {"--no-sigint"});
        QVERIFY(m_udisks.waitForStarted());
        QVERIFY2(waitFor([] {
                     QDBusConnectionInterface *bus = QDBusConnection::systemBus().interface();
                     return bus && bus->isServiceRegistered("org.freedesktop.UDisks2");
                 }),
                 udisksLog().constData());
    }

    void cleanupTestCase()
    {
        for (QProcess *p : {&m_udisks, &m_udev, &m_bus}) {
            if (p->state() == QProcess::NotRunning)
                continue;
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished();
            }
        }
        // Data of a udev we started would go stale once it is gone.
        if (m_madeUdevRoot)
            QDir("/run/udev").removeRecursively();
    }

    // An exFAT volume through FUSE on its block device (fuseblk) is a mount UDisks2 knows: the unmount
    // goes through it. A kernel ext4 mount, which UDisks2 knows as well, is no volume and stays mounted.
    void unmountsThroughUDisksWhenItKnowsTheMount()
    {
        PX_MAKE_VOLUME(vol, Kind::ExFat, "UDisks Vol");
        const QString device = vol.device();
        const QString mp = vol.mountPoint();
        runQuietly("udevadm",
                   {"trigger", "--action=change", "--sysname-match=" + QFileInfo(device).fileName()});
        runQuietly("udevadm", {"settle", "--timeout=10"});
        QVERIFY2(waitFor([&] { return udisksMountPoints(device).contains(mp); }), udisksLog().constData());

        QCOMPARE(VolumeService::instance().unmount(mp), 0);
        QVERIFY(!vol.isMounted());
        QVERIFY2(waitFor([&] { return udisksLog().contains("Unmounted " + QFile::encodeName(device)); }),
                 udisksLog().constData());
    }

    void kernelExt4IsNoVolumeToUnmount()
    {
        const QString image = m_dir.path() + "/kernel.img";
        QFile img(image);
        QVERIFY(img.open(QIODevice::WriteOnly) && img.resize(16 * 1024 * 1024));
        img.close();
        QVERIFY(runQuietly("mkfs.ext4", {"-q", "-F", "-L", "KERNELVOL", image}));
        QString device;
        QVERIFY(runQuietly("losetup", {"-f", "--show", image}, &device));
        device = device.trimmed();
        const QString mp = m_dir.path() + "/Kernel Vol";
        QDir().mkpath(mp);
        const QByteArray mpBytes = QFile::encodeName(mp);
        const bool mounted =
            ::mount(QFile::encodeName(device).constData(), mpBytes.constData(), "ext4", 0, nullptr) == 0;
        const auto cleanup = qScopeGuard([&] {
            ::umount2(mpBytes.constData(), MNT_DETACH);
            runQuietly("losetup", {"-d", device});
        });
        if (!mounted)
            QSKIP("the kernel cannot mount ext4 here");
        QVERIFY(!VolumeService::instance().isVolumeRoot(mp));
        QCOMPARE(VolumeService::instance().unmount(mp), EINVAL);
        QVERIFY(VolumeService::instance().identity(mp).isValid());
    }

    void fuseMountsStillUnmountWithUDisksRunning()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "FUSE STICK");
        const qsizetype logged = udisksLog().size();
        QCOMPARE(VolumeService::instance().unmount(vol.mountPoint()), 0);
        QVERIFY(!vol.isMounted());
        QVERIFY(!udisksLog().mid(logged).contains("Unmounted"));
    }
};

QTEST_GUILESS_MAIN(TestVolumeUDisks)
#include "test_volume_udisks.moc"
