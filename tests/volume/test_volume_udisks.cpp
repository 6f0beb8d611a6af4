// Unmounting through UDisks2 as a desktop has it: udev fills its database, udisksd answers on the
// system bus (a private one here), and the volume layer asks it before unmounting by itself.
#include "common/SilentResolver.h"
#include "common/TestMain.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/BusProbe.h"
#include "platform/MountTable.h"
#include "platform/SystemRoots.h"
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

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// A system bus in front of the real one, as a troubled system has it. Slow hands every piece of
// traffic on, either way, only after two seconds. StallsAfterFirst lets its first connection through
// and takes every later one in without a word. HoldsUnmountAnswer lets everything through until a
// client asks for an unmount, and from then on hands that client nothing more: the unmount is carried
// out, its answer never arrives.
class ProxyBus {
public:
    enum class Mode { Slow, StallsAfterFirst, HoldsUnmountAnswer };
    ProxyBus(const QString &path, const QString &realBus, Mode mode)
        : m_listen(listenAt(path, 16)), m_realBus(QFile::encodeName(realBus)), m_mode(mode)
    {
        if (m_listen >= 0)
            m_accepter = std::thread([this] { acceptAll(); });
    }
    ~ProxyBus()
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
        for (int accepted = 0; readable(m_listen); ++accepted) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            m_sockets << client; // closed when the bus goes
            if (client < 0 || (m_mode == Mode::StallsAfterFirst && accepted > 0))
                continue;
            const int bus = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, m_realBus.constData(), size_t(m_realBus.size()));
            m_sockets << bus;
            if (bus < 0 || ::connect(bus, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                continue;
            auto held = std::make_shared<std::atomic<bool>>(false);
            m_pumps.emplace_back([this, client, bus, held] { pump(client, bus, *held, true); });
            m_pumps.emplace_back([this, client, bus, held] { pump(bus, client, *held, false); });
        }
    }
    void pump(int from, int to, std::atomic<bool> &held, bool fromClient)
    {
        char buffer[4096];
        while (readable(from)) {
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n <= 0)
                break;
            if (m_mode == Mode::Slow)
                for (int waited = 0; waited < 2000 && !m_stop; waited += 50)
                    QThread::msleep(50);
            if (fromClient && m_mode == Mode::HoldsUnmountAnswer &&
                QByteArray::fromRawData(buffer, n).contains("Unmount"))
                held = true;
            if (!fromClient && held)
                continue; // read, so that the bus goes on, but never handed on
            if (::send(to, buffer, size_t(n), MSG_NOSIGNAL) != n)
                break;
        }
        ::shutdown(to, SHUT_WR);
    }

    int m_listen;
    QByteArray m_realBus;
    Mode m_mode;
    std::atomic<bool> m_stop{false};
    QList<int> m_sockets;
    std::thread m_accepter;
    std::vector<std::thread> m_pumps; // grown by the accepting thread only, joined once it has stopped
};

// Once a mount has gone, new mounts take its freed ID at once, as any mount made meanwhile does (a new
// mount gets the lowest free ID): tmpfs mounts under a folder of their own, made one after another
// until one has it, and kept until the object goes. The ID is free only once the mount is wholly gone
// (a FUSE driver has answered its end), so a mount that gets a higher one gives it back and is made
// again.
class MountIdTaker {
public:
    MountIdTaker(const QString &folder, const MountEntry &gone) : m_folder(folder)
    {
        m_thread = std::thread([this, gone] {
            const auto idAt = [](const QString &point) {
                int id = -1;
                for (const MountEntry &e : MountTable::read())
                    if (e.mountPoint == point)
                        id = e.mountId;
                return id;
            };
            const QDeadlineTimer deadline(ToolWaitMs);
            while (!m_stop && idAt(gone.mountPoint) == gone.mountId && !deadline.hasExpired())
                QThread::usleep(200);
            for (int n = 0; !m_taken && idAt(gone.mountPoint) != gone.mountId && !deadline.hasExpired();) {
                const QString point = QStringLiteral("%1/%2").arg(m_folder).arg(n);
                const QByteArray path = QFile::encodeName(point);
                if ((::mkdir(path.constData(), 0755) != 0 && errno != EEXIST) ||
                    ::mount("taker", path.constData(), "tmpfs", 0, nullptr) != 0)
                    break;
                const int id = idAt(point);
                if (id <= gone.mountId) {
                    m_points << path;
                    m_taken = id == gone.mountId;
                    ++n;
                } else {
                    ::umount2(path.constData(), 0);
                    QThread::usleep(200);
                }
            }
        });
    }
    ~MountIdTaker()
    {
        done();
        for (const QByteArray &point : std::as_const(m_points)) {
            ::umount2(point.constData(), MNT_DETACH);
            ::rmdir(point.constData());
        }
    }
    // A new mount has the ID of the one that went; the taker has stopped.
    bool taken()
    {
        done();
        return m_taken;
    }

private:
    void done()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

    QString m_folder;
    std::atomic<bool> m_stop{false}, m_taken{false};
    QList<QByteArray> m_points;
    std::thread m_thread;
};

// The eject's UDisks2 helpers of this build that run, anywhere.
QList<qint64> runningHelpers()
{
    const QString helper = QFileInfo(Bundle::workersDir() + "/Unmountlet").canonicalFilePath();
    QList<qint64> out;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (pid.front().isDigit() && QFile::symLinkTarget("/proc/" + pid + "/exe") == helper)
            out << pid.toLongLong();
    return out;
}

} // namespace

class TestVolumeUDisks : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QProcess m_bus, m_udev, m_udisks;
    bool m_madeUdevRoot = false, m_startedUdev = false;
    int m_udevLock = -1;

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
            if (!QFile::exists(exe))
                PX_CANNOT_RUN(exe + QStringLiteral(" is missing (scripts/setup installs it)"));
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

        // udev is one for the whole machine, and another run of this test starts and stops it too: one
        // run at a time has it.
        m_udevLock = ::open("/tmp/px-test-udev.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(m_udevLock >= 0 && ::flock(m_udevLock, LOCK_EX) == 0);
        // udev as a desktop runs it; a running one is used as it is.
        if (!runQuietly("udevadm", {"control", "--ping"})) {
            m_madeUdevRoot = !QFileInfo::exists("/run/udev");
            m_startedUdev = true;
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
        // Data of a udev we started would go stale once it is gone, and the next volume on the same
        // loop device would be read by it: where a folder of an earlier udev was there, its data goes.
        if (m_madeUdevRoot)
            QDir("/run/udev").removeRecursively();
        else if (m_startedUdev)
            QDir("/run/udev/data").removeRecursively();
        if (m_udevLock >= 0)
            ::close(std::exchange(m_udevLock, -1));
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
            PX_CANNOT_RUN(QStringLiteral("the kernel cannot mount ext4 here"));
        QVERIFY(!VolumeService::instance().isFatVolumeRoot(mp));
        QCOMPARE(VolumeService::instance().unmount(mp), EINVAL);
        QVERIFY(VolumeService::instance().identity(mp).isValid());
    }

    // A system bus that accepts and never answers, answers only late, answers one connection and
    // stalls the next, or carries out the unmount and never answers it, or one named after a host that
    // no resolver answers for: the eject gives UDisks2 no more than the bus limit in all, its helper is
    // ended then, and the mount table decides whether the card is gone. From the application and from
    // diskutil alike, which then exits; in the application a later eject reaches UDisks2 again at once.
    // Where the unmount was carried out, new mounts take the card's freed mount ID at once: the card's
    // mount is still known to be gone, by the kernel's unique mount IDs or, where a table comes without
    // them, by the table alone.
    void unmountsWithinTheBusLimitWhateverTheBusDoes_data()
    {
        QTest::addColumn<QString>("bus"); // "silent", "slow", "stalls after first", "holds the answer"
        QTest::addColumn<bool>("viaDiskutil");
        QTest::addColumn<bool>("tableAlone"); // the mount table read without the kernel's unique IDs
        for (const char *bus : {"silent", "slow", "stalls after first", "holds the answer"}) {
            QTest::addRow("%s bus", bus) << QString(bus) << false << false;
            QTest::addRow("%s bus, diskutil", bus) << QString(bus) << true << false;
        }
        // The address names a host whose lookup the resolver never answers, then the bus: the lookup
        // is left behind, and UDisks2 asked on the bus of the next entry.
        QTest::addRow("a host name no resolver answers before the bus, diskutil")
            << "silent resolver" << true << false;
        QTest::addRow("holds the answer bus, the table alone")
            << QString("holds the answer") << false << true;
    }
    void unmountsWithinTheBusLimitWhateverTheBusDoes()
    {
        QFETCH(QString, bus);
        QFETCH(bool, viaDiskutil);
        QFETCH(bool, tableAlone);
        // The tool that meets the silent resolver runs in a mount namespace of its own. The volume is
        // mounted below a folder whose mount is shared, and kept so there: its unmount out here (by
        // UDisks2) reaches there, and its unmount there (the tool's own) reaches out here.
        SilentResolver resolver;
        QByteArray shared;
        const auto unshare = qScopeGuard([&] {
            if (!shared.isEmpty())
                ::umount2(shared.constData(), MNT_DETACH);
        });
        if (bus == "silent resolver") {
            if (!SilentResolver::usable())
                return;
            QVERIFY(resolver.ready());
            const QString folder = m_dir.path() + "/shared";
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::mount("none", QFile::encodeName(folder).constData(), "tmpfs", 0, nullptr), 0);
            shared = QFile::encodeName(folder);
            QCOMPARE(::mount(nullptr, shared.constData(), nullptr, MS_SHARED, nullptr), 0);
        }
        PX_MAKE_VOLUME(vol, Kind::ExFat, "Late Bus");
        if (!shared.isEmpty()) {
            QVERIFY(QDir().mkpath(QFile::decodeName(shared) + "/Late Bus"));
            QVERIFY2(vol.moveTo(QFile::decodeName(shared) + "/Late Bus"), qPrintable(vol.error()));
        }
        const QString mp = vol.mountPoint();
        MountEntry cardMount;
        for (const MountEntry &e : MountTable::read())
            if (e.mountPoint == mp)
                cardMount = e;
        QVERIFY(cardMount.mountId >= 0);
        // A /proc whose table is the real one, but which is not this process's own: no unique IDs.
        const QString proc = m_dir.path() + "/proc";
        if (tableAlone) {
            QVERIFY(QDir().mkpath(proc + "/self"));
            QFile::remove(proc + "/self/mountinfo");
            QVERIFY(QFile::link("/proc/self/mountinfo", proc + "/self/mountinfo"));
            SystemRoots::Roots roots;
            roots.proc = proc;
            SystemRoots::set(roots);
            QVERIFY(!MountTable::read(proc, MountTable::Ids::Unique).isEmpty());
            for (const MountEntry &e : MountTable::read(proc, MountTable::Ids::Unique))
                QCOMPARE(e.uniqueId, quint64(0));
        }
        const auto resetRoots = qScopeGuard([] { SystemRoots::reset(); });
        const QByteArray unmountedLine = "Unmounted " + QFile::encodeName(vol.device());
        // UDisks2 knows the mount: without the limit the eject would wait for the bus.
        QVERIFY2(udisksKnows(vol), udisksLog().constData());
        const qsizetype logged = udisksLog().size();

        const QString socket = m_dir.path() + "/troubled-bus";
        QFile::remove(socket);
        int silentBus = -1;
        std::unique_ptr<ProxyBus> proxy;
        QByteArray address = "unix:path=" + QFile::encodeName(socket);
        if (bus == "silent") {
            silentBus = listenAt(socket, 64); // connections queue there and are never taken
            QVERIFY(silentBus >= 0);
        } else if (bus == "silent resolver") {
            address = "tcp:host=bus.purvanex.example,port=9;" + qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        } else {
            const auto mode = bus == "slow"                 ? ProxyBus::Mode::Slow
                              : bus == "stalls after first" ? ProxyBus::Mode::StallsAfterFirst
                                                            : ProxyBus::Mode::HoldsUnmountAnswer;
            proxy = std::make_unique<ProxyBus>(socket, m_dir.path() + "/bus", mode);
            QVERIFY(proxy->ok());
        }
        const QByteArray realBus = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address);
        const auto restoreBus = [&] {
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", realBus);
            if (silentBus >= 0)
                ::close(std::exchange(silentBus, -1));
            proxy.reset();
        };
        const auto restore = qScopeGuard(restoreBus);

        // What the tool asked UDisks2, as the bus saw it: where a loaded machine lets the tool's own way
        // come first, UDisks2 answers too late or finds nothing left to do, and says nothing.
        QProcess monitor;
        const QString calls = m_dir.path() + "/udisks-calls.log";
        const auto monitorSaw = [&calls](const QByteArray &what) {
            QFile log(calls);
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(what);
        };
        const auto stopMonitor = qScopeGuard([&] {
            monitor.kill();
            monitor.waitForFinished(ToolWaitMs);
        });
        if (bus == "silent resolver") {
            QFile::remove(calls);
            monitor.setStandardOutputFile(calls);
            monitor.start("dbus-monitor", {"--address", QString::fromLocal8Bit(realBus),
                                           "type='method_call',destination='org.freedesktop.UDisks2'"});
            // It is one once the bus has taken its name back.
            QVERIFY(waitFor([&] { return monitorSaw("member=NameLost"); }));
        }

        std::unique_ptr<MountIdTaker> taker;
        if (bus == "holds the answer") {
            const QString folder = m_dir.path() + "/taker";
            QVERIFY(QDir().mkpath(folder));
            taker = std::make_unique<MountIdTaker>(folder, cardMount);
        }
        if (viaDiskutil) {
            QProcess diskutil;
            const QStringList command =
                (bus == "silent resolver" ? resolver.namespaceCommand({QFile::decodeName(shared)})
                                          : QStringList())
                << Bundle::toolsDir() + "/diskutil"
                << "unmount" << mp;
            diskutil.start(command.constFirst(), command.mid(1));
            // A tool held at its exit by a bus call never ends: the wait is for a loaded machine. The
            // resolver hears its questions meanwhile.
            QVERIFY2(QTest::qWaitFor([&] { return diskutil.state() == QProcess::NotRunning; }, ToolWaitMs),
                     "diskutil did not exit after the eject");
            QCOMPARE(diskutil.exitStatus(), QProcess::NormalExit);
            QVERIFY2(diskutil.exitCode() == 0, diskutil.readAllStandardError().constData());
            QVERIFY(diskutil.readAllStandardOutput().contains("unmounted"));
        } else {
            QCOMPARE(VolumeService::instance().unmount(mp), 0);
        }
        QVERIFY(!vol.isMounted());
        QCOMPARE(runningHelpers(), QList<qint64>());
        // The local way did it where UDisks2 never got the call. Where it did get it, UDisks2 took the
        // mount away itself unless a loaded machine let the local way come first: either is done. Behind
        // the name no resolver answers, the bus of the next entry was asked.
        if (bus == "silent resolver") {
            QVERIFY(resolver.questions() > 0);
            QVERIFY2(waitFor([&] { return monitorSaw("destination=org.freedesktop.UDisks2 "); }),
                     udisksLog().constData());
        } else if (bus != "holds the answer") {
            QVERIFY(!udisksLog().mid(logged).contains(unmountedLine));
        }
        if (taker) {
            QVERIFY2(taker->taken(),
                     qPrintable("no new mount took the card's freed mount ID; UDisks2's log: " +
                                udisksLog().mid(logged)));
            taker.reset();
        }
        restoreBus();
        if (viaDiskutil)
            return;

        PX_MAKE_VOLUME(next, Kind::ExFat, "Next Card");
        QVERIFY2(udisksKnows(next), udisksLog().constData());
        const qsizetype before = udisksLog().size();
        QCOMPARE(VolumeService::instance().unmount(next.mountPoint()), 0);
        QVERIFY(!next.isMounted());
        QVERIFY2(waitFor([&] {
                     return udisksLog().mid(before).contains("Unmounted " + QFile::encodeName(next.device()));
                 }),
                 udisksLog().constData());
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

PX_TEST_GUILESS_MAIN(TestVolumeUDisks)
#include "test_volume_udisks.moc"
