// Unmounting through UDisks2 as a desktop has it: udev fills its database, udisksd answers on the
// system bus (a private one here), and the volume layer asks it before unmounting by itself.
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/BusProbe.h"
#include "volumes/Volume.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Kind = TestVolume::Kind;

namespace {

const QString UDisksDaemon = QStringLiteral("/usr/libexec/udisks2/udisksd");
const QString UdevDaemon = QStringLiteral("/lib/systemd/systemd-udevd");

template <typename Pred> bool waitFor(Pred pred, int ms = 15000)
{
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// A listening socket at path; -1 when it cannot be made.
int listenAt(const QString &path, int backlog)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(),
                size_t(qMin<qsizetype>(name.size(), sizeof address.sun_path - 1)));
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// A system bus that answers late: a socket in front of the real one that hands every piece of
// traffic, either way, on only after a delay.
class SlowBus {
public:
    SlowBus(const QString &path, const QString &realBus, int delayMs)
        : m_listen(listenAt(path, 16)), m_realBus(QFile::encodeName(realBus)), m_delayMs(delayMs)
    {
        if (m_listen >= 0)
            m_accepter = std::thread([this] { acceptAll(); });
    }
    ~SlowBus()
    {
        m_stop = true;
        if (m_accepter.joinable())
            m_accepter.join();
        for (std::thread &t : m_pumps)
            t.join();
        for (int fd : m_sockets)
            if (fd >= 0)
                ::close(fd);
        if (m_listen >= 0)
            ::close(m_listen);
    }
    bool ok() const { return m_listen >= 0; }

private:
    bool readable(int fd)
    {
        pollfd p{fd, POLLIN, 0};
        while (!m_stop)
            if (::poll(&p, 1, 50) > 0)
                return true;
        return false;
    }
    void acceptAll()
    {
        while (readable(m_listen)) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, m_realBus.constData(), size_t(m_realBus.size()));
            m_sockets << client << bus; // closed when the bus goes
            if (client < 0 || bus < 0 ||
                ::connect(bus, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                continue;
            m_pumps.emplace_back([this, client, bus] { pump(client, bus); });
            m_pumps.emplace_back([this, client, bus] { pump(bus, client); });
        }
    }
    void pump(int from, int to)
    {
        char buffer[4096];
        while (readable(from)) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (int waited = 0; waited < m_delayMs && !m_stop; waited += 50)
                QThread::msleep(50);
            if (::send(to, buffer, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        ::shutdown(to, SHUT_WR);
    }

    int m_listen;
    QByteArray m_realBus;
    int m_delayMs;
    std::atomic<bool> m_stop{false};
    QList<int> m_sockets;
    std::thread m_accepter;
    std::vector<std::thread> m_pumps; // grown by the accepting thread only, joined once it has stopped
};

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

    // Lets udev tell udisksd about the volume's device, and waits until udisksd knows its mount.
    bool udisksKnows(const TestVolume &vol)
    {
        runQuietly("udevadm",
                   {"trigger", "--action=change", "--sysname-match=" + QFileInfo(vol.device()).fileName()});
        runQuietly("udevadm", {"settle", "--timeout=10"});
        return waitFor([&] { return udisksMountPoints(vol.device()).contains(vol.mountPoint()); });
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
        QVERIFY2(udisksKnows(vol), udisksLog().constData());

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
        QVERIFY(!VolumeService::instance().isFatVolumeRoot(mp));
        QCOMPARE(VolumeService::instance().unmount(mp), EINVAL);
        QVERIFY(VolumeService::instance().identity(mp).isValid());
    }

    // A system bus that accepts and never answers, or answers only late: the eject gives UDisks2 no
    // more than the bus limit in all, then unmounts by itself, from the application and from diskutil
    // alike.
    void unmountsWithinTheBusLimitWhenTheBusIsSilentOrSlow_data()
    {
        QTest::addColumn<bool>("silent"); // else slow: two seconds for each piece of traffic
        QTest::addColumn<bool>("viaDiskutil");
        QTest::newRow("silent bus") << true << false;
        QTest::newRow("slow bus") << false << false;
        QTest::newRow("silent bus, diskutil") << true << true;
        QTest::newRow("slow bus, diskutil") << false << true;
    }
    void unmountsWithinTheBusLimitWhenTheBusIsSilentOrSlow()
    {
        QFETCH(bool, silent);
        QFETCH(bool, viaDiskutil);
        PX_MAKE_VOLUME(vol, Kind::ExFat, "Late Bus");
        const QString mp = vol.mountPoint();
        // UDisks2 knows the mount: without the limit the eject would wait for the bus.
        QVERIFY2(udisksKnows(vol), udisksLog().constData());

        const QString socket = m_dir.path() + (silent ? "/silent-bus" : "/slow-bus");
        QFile::remove(socket);
        int silentBus = -1;
        std::unique_ptr<SlowBus> slowBus;
        if (silent) {
            silentBus = listenAt(socket, 64); // connections queue there and are never taken
            QVERIFY(silentBus >= 0);
        } else {
            slowBus = std::make_unique<SlowBus>(socket, m_dir.path() + "/bus", 2000);
            QVERIFY(slowBus->ok());
        }
        const QByteArray realBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + QFile::encodeName(socket));
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", realBus);
            if (silentBus >= 0)
                ::close(silentBus);
        });

        QElapsedTimer took;
        took.start();
        if (viaDiskutil) {
            QProcess diskutil;
            diskutil.start(Bundle::toolsDir() + "/diskutil", {"unmount", mp});
            QVERIFY(diskutil.waitForFinished(60000));
            QCOMPARE(diskutil.exitCode(), 0);
        } else {
            QCOMPARE(VolumeService::instance().unmount(mp), 0);
        }
        const qint64 ms = took.elapsed();
        QVERIFY(!vol.isMounted());
        // The limit, with room for a loaded machine; a bus without one waited for minutes.
        QVERIFY2(ms < BusAnswerLimit * 4, qPrintable(QString("the eject took %1 ms").arg(ms)));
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
