// Volume checks, tree deletion and the stand-in tools on real FUSE-mounted volumes.
#include "common/TestMain.h"
#include "core/Module1.h"
#include "core/Module1Volumes.h"
#include "fixtures/MountList.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/Shell.h"
#include "platform/ShellQuote.h"
#include "platform/SystemRoots.h"
#include "volumes/CardMounts.h"
#include "volumes/FatGeometry.h"
#include "volumes/FileTree.h"
#include "volumes/MountOf.h"
#include "volumes/Volume.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <memory>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

using Kind = TestVolume::Kind;
Q_DECLARE_METATYPE(TestVolume::Kind)

namespace {

void write(const QString &path, const QByteArray &bytes)
{
    QVERIFY2(writeFile(path, bytes), qPrintable(path));
}

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// A program run to its end (waitMs at most, -1 for no limit): its exit code (-1 when it crashed or did not
// end in time) and its output.
ToolRun runProgram(const QString &program, const QStringList &args, int waitMs = ToolWaitMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(waitMs)) {
        p.kill();
        p.waitForFinished();
        return {-1, QString(), QStringLiteral("%1 still ran after %2 s").arg(program).arg(waitMs / 1000)};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

ToolRun tool(const QString &name, const QStringList &args)
{
    return runProgram(Bundle::toolsDir() + '/' + name, args);
}

// A kernel mount made by a test (bind mount, tmpfs), taken away however the test ends.
class MountGuard {
public:
    MountGuard(const QString &source, const QString &target, const char *type, unsigned long flags,
               const QByteArray &data = QByteArray())
        : m_target(QFile::encodeName(target))
    {
        m_ok = ::mount(QFile::encodeName(source).constData(), m_target.constData(), type, flags,
                       data.isEmpty() ? nullptr : data.constData()) == 0;
        // A read-only bind mount takes a second, remounting step.
        if (m_ok && (flags & MS_BIND) && (flags & MS_RDONLY))
            m_ok = ::mount(nullptr, m_target.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY,
                           nullptr) == 0;
    }
    ~MountGuard()
    {
        if (m_ok)
            ::umount2(m_target.constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_target;
    bool m_ok = false;
};

// A chain of depth folders named "d" at top, made one level at a time from the level above (no path
// grows with it), with a file on every thousandth level.
bool makeDeepTree(const QString &top, int depth)
{
    if (!QDir().mkpath(top))
        return false;
    int fd = ::open(QFile::encodeName(top).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int level = 0; fd >= 0 && level < depth; ++level) {
        bool ok = true;
        if (level % 1000 == 0) {
            const int f = ::openat(fd, "f", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            ok = f >= 0;
            if (ok)
                ::close(f);
        }
        const int next =
            ok && ::mkdirat(fd, "d", 0755) == 0 ? ::openat(fd, "d", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(fd);
        fd = next;
    }
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// A program run as another user, through setpriv.
ToolRun runAs(const QString &user, const QString &program, const QStringList &args)
{
    const passwd *pw = ::getpwnam(QFile::encodeName(user).constData());
    if (!pw)
        return {};
    return runProgram("setpriv",
                      QStringList{QString("--reuid=%1").arg(pw->pw_uid),
                                  QString("--regid=%1").arg(pw->pw_gid), "--clear-groups", "--", program} +
                          args);
}

QStringList withoutPrefix(const QStringList &paths, const QString &prefix)
{
    QStringList out;
    for (const QString &p : paths)
        if (!p.startsWith(prefix))
            out << p;
    return out;
}

// A FUSE driver a test starts (its program in the foreground, as a user through setpriv where given),
// its mount taken away however the test ends; a stopped driver is let go on first.
class FuseMount {
public:
    FuseMount(const QString &mountPoint, const QString &program, const QStringList &args,
              const QString &user = QString())
        : m_point(mountPoint)
    {
        QStringList command = QStringList{program} + args;
        if (!user.isEmpty()) {
            const passwd *pw = ::getpwnam(QFile::encodeName(user).constData());
            if (!pw)
                return;
            command = QStringList{"setpriv", QString("--reuid=%1").arg(pw->pw_uid),
                                  QString("--regid=%1").arg(pw->pw_gid), "--clear-groups", "--"} +
                      command;
        }
        m_driver.setStandardOutputFile(QProcess::nullDevice());
        m_driver.setStandardErrorFile(QProcess::nullDevice());
        m_driver.start(command.takeFirst(), command);
        if (!m_driver.waitForStarted(ToolWaitMs))
            return;
        const QDeadlineTimer deadline(ToolWaitMs);
        while (!mountPoints().contains(mountPoint)) {
            if (m_driver.state() == QProcess::NotRunning || deadline.hasExpired())
                return;
            QThread::msleep(20);
        }
        m_ok = true;
    }
    ~FuseMount()
    {
        if (m_driver.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_driver.processId()), SIGCONT);
        ::umount2(QFile::encodeName(m_point).constData(), MNT_DETACH);
        if (!m_driver.waitForFinished(ToolWaitMs)) {
            m_driver.kill();
            m_driver.waitForFinished(ToolWaitMs);
        }
    }
    bool ok() const { return m_ok; }
    pid_t pid() const { return pid_t(m_driver.processId()); }

private:
    QString m_point;
    QProcess m_driver;
    bool m_ok = false;
};

// An image file on a loop device of its own (its partitions scanned where asked), detached however
// the test ends.
class LoopImage {
public:
    LoopImage(const QString &image, bool partitions = false)
    {
        QStringList args{"-f", "--show"};
        if (partitions)
            args << "-P";
        QString out;
        if (runQuietly("losetup", args << image, &out))
            m_device = out.trimmed();
    }
    ~LoopImage()
    {
        if (!m_device.isEmpty())
            runQuietly("losetup", {"-d", m_device});
    }
    QString device() const { return m_device; }
    void forget() { m_device.clear(); }

private:
    QString m_device;
};

// The bytes of every file below root, with the tree: what must stay as it was.
QPair<QStringList, QHash<QString, QByteArray>> contentsOf(const QString &root)
{
    const QStringList tree = Junk::listTree(root);
    QStringList files;
    for (const QString &f : tree)
        if (QFileInfo(root + '/' + f).isFile())
            files << f;
    return {tree, Junk::checksums(root, files)};
}

} // namespace

class TestVolumes : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Bundle::putToolsOnPath();
        QVERIFY(QFile::exists(Bundle::toolsDir() + "/diskutil"));
    }

    void personalityOnRealVolumes_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("personality");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("FAT12") << Kind::Fat12 << "MS-DOS FAT12" << false;
        QTest::newRow("FAT16") << Kind::Fat16 << "MS-DOS FAT16" << true;
        QTest::newRow("FAT32") << Kind::Fat32 << "MS-DOS FAT32" << true;
        QTest::newRow("exFAT") << Kind::ExFat << "ExFAT" << true;
        QTest::newRow("ext4") << Kind::Ext4 << "ext4" << false;
        QTest::newRow("ext4, kernel driver") << Kind::KernelExt4 << "ext4" << false;
    }

    void personalityOnRealVolumes()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, personality);
        PX_MAKE_VOLUME(vol, kind, "Card 2024");
        Module1::FileSystemType = "before";
        QTEST(Module1::GetFStype(FolderItem(vol.mountPoint())), "accepted");
        QCOMPARE(Module1::FileSystemType, personality);

        const VolumeFacts f = VolumeService::instance().facts(vol.mountPoint() + "/");
        QVERIFY(f.isMountRoot);
        QVERIFY(f.wholeDeviceMount);
        QCOMPARE(f.isFatVolume(), kind != Kind::Ext4 && kind != Kind::KernelExt4);
        QCOMPARE(f.mountPoint, vol.mountPoint());
        QCOMPARE(f.deviceNode, vol.device());
        QCOMPARE(f.label, vol.label());
        QCOMPARE(f.name, QString("Card 2024"));
        QVERIFY2(f.ejectable, "a disk image on a loop device is ejectable");
        QVERIFY(f.writeable);
        QVERIFY(!f.bootOrSystem);
        QVERIFY(f.totalBytes > 0);
        if (f.isFatVolume()) {
            // Free space is real: a fresh FAT or exFAT volume is mostly free, and writing to it uses some.
            QVERIFY2(f.freeBytes > f.totalBytes / 2 && f.freeBytes <= f.totalBytes,
                     qPrintable(vol.mountPoint()));
            QCOMPARE(f.freeBytes, quint64(f.freeBlocks) * f.blockSize);
            QFile big(vol.mountPoint() + "/fill.bin");
            QVERIFY(big.open(QIODevice::WriteOnly));
            big.write(QByteArray(256 * 1024, 'x'));
            big.close();
            const VolumeFacts after = VolumeService::instance().facts(vol.mountPoint());
            QVERIFY2(after.freeBytes + 256 * 1024 <= f.freeBytes,
                     qPrintable(QString("%1 -> %2").arg(f.freeBytes).arg(after.freeBytes)));
        }

        // The report the application reads, line by line.
        const ToolRun info = tool("diskutil", {"info", vol.mountPoint()});
        QCOMPARE(info.exitCode, 0);
        QVERIFY2(info.out.contains("\n   File System Personality: " + personality + "\n"),
                 qPrintable(info.out));
        QVERIFY(info.out.contains(
            QRegularExpression("^\\s*Ejectable:\\s+Yes$", QRegularExpression::MultilineOption)));
        QVERIFY(info.out.contains("Mount Point:") && info.out.contains(vol.mountPoint()));
        // The allocation block is the card's cluster, whatever unit its driver counts in.
        if (f.isFatVolume()) {
            const std::optional<FatGeometry> g = FatGeometry::fromBootSector(readBootSector(vol.device()));
            QVERIFY(g);
            QCOMPARE(f.blockSize, g->clusterSize);
            QVERIFY2(info.out.contains(QRegularExpression(
                         QString("^\\s*Allocation Block Size:\\s+%1 Bytes$").arg(g->clusterSize),
                         QRegularExpression::MultilineOption)),
                     qPrintable(info.out));
        }
    }

    void notAVolumeGivesNothing()
    {
        QTemporaryDir plain;
        Module1::FileSystemType = "MS-DOS FAT16";
        QVERIFY(!Module1::GetFStype(FolderItem(plain.path())));
        QCOMPARE(Module1::FileSystemType, QString("MS-DOS FAT16"));
        const ToolRun info = tool("diskutil", {"info", plain.path()});
        QVERIFY(info.out.isEmpty());
        QVERIFY(info.exitCode != 0);
    }

    void readOnlyVolume()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat16, "LOCKED");
        write(vol.mountPoint() + "/DCIM/a.jpg", "a");
        write(vol.mountPoint() + "/DCIM/b.jpg", "b");
        QVERIFY2(vol.remount(true), qPrintable(vol.error()));
        const VolumeFacts f = VolumeService::instance().facts(vol.mountPoint());
        QVERIFY(f.readOnlyVolume);
        QVERIFY(!f.writeable);
        // Nothing can go, and the code says why.
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(vol.mountPoint() + "/DCIM"), true), qint64(EROFS));
        QCOMPARE(QDir(vol.mountPoint() + "/DCIM").entryList(QDir::Files), (QStringList{"a.jpg", "b.jpg"}));
    }

    void unmountVolume()
    {
        PX_MAKE_VOLUME(vol, Kind::ExFat, "EJECT ME");
        QDir().mkpath(vol.mountPoint() + "/sub");
        VolumeService &vs = VolumeService::instance();
        QCOMPARE(vs.unmount(vol.mountPoint() + "/sub"), EINVAL);
        QVERIFY(vol.isMounted());
        QCOMPARE(vs.unmount(vol.mountPoint()), 0);
        QVERIFY(!vol.isMounted());
        QVERIFY(!vs.isFatVolumeRoot(vol.mountPoint()));
        QVERIFY(vs.unmount(vol.mountPoint()) != 0);
    }

    // A busy volume in a German session: diskutil names the reason the system gave, in German, as the
    // C library words it. As root the unmount's own errno; as the user who mounted the card, fusermount's
    // (which words it in English only, whatever the session, and names the mount point before it, line
    // breaks and all).
    void failedEjectNamesItsReasonInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("user"); // who mounted the card and ejects it; empty: root
        QTest::addColumn<QString>("name"); // the volume's folder
        QTest::newRow("root") << QString() << "BUSY KARTE";
        QTest::newRow("the user who mounted it") << "nobody"
                                                 << "BUSY KARTE";
        QTest::newRow("the user who mounted it, a line break in its folder's name") << "nobody"
                                                                                    << "BUSY\nKARTE";
    }
    void failedEjectNamesItsReasonInTheUsersLanguage()
    {
        QFETCH(QString, user);
        QFETCH(QString, name);
        const QByteArray german = "de_DE.UTF-8";
        const locale_t de = ::newlocale(LC_ALL_MASK, german.constData(), locale_t(nullptr));
        const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        const auto freeLocales = qScopeGuard([&] {
            for (locale_t l : {de, c})
                if (l)
                    ::freelocale(l);
        });
        // As a German session words it: without LANGUAGE, which would choose the language itself.
        const QByteArray language = qgetenv("LANGUAGE");
        qunsetenv("LANGUAGE");
        const QString busy = de ? QString::fromUtf8(::strerror_l(EBUSY, de)) : QString();
        qputenv("LANGUAGE", language);
        if (!de || busy == QString::fromUtf8(::strerror_l(EBUSY, c)))
            PX_CANNOT_RUN(QStringLiteral("no German C library messages here (scripts/setup makes them)"));
        // fusermount checks a user's unmount against /etc/mtab, which a bare root (a chroot) lacks: there
        // it fails for that, never for the volume being busy.
        if (!user.isEmpty() && !QFileInfo::exists("/etc/mtab"))
            PX_CANNOT_RUN(QStringLiteral("a user's unmount, for which fusermount needs /etc/mtab"));
        TestVolume::Options options;
        options.mountedBy = user;
        PX_MAKE_VOLUME(vol, Kind::Fat32, name, options);
        const QString p = vol.mountPoint();

        // A shell of the mounting user that stays in the volume keeps it busy.
        const QStringList asUser = user.isEmpty() ? QStringList()
                                                  : QStringList{"setpriv", "--reuid=" + user,
                                                                "--regid=nogroup", "--clear-groups", "--"};
        QProcess holder;
        const QStringList holderCommand =
            asUser + QStringList{"sh", "-c", "cd \"$1\" && echo in && exec sleep 600", "sh", p};
        holder.start(holderCommand.first(), holderCommand.mid(1));
        const auto stopHolder = qScopeGuard([&] {
            holder.kill();
            holder.waitForFinished(ToolWaitMs);
        });
        QVERIFY(holder.waitForReadyRead(ToolWaitMs));
        QCOMPARE(holder.readAll(), QByteArray("in\n"));

        QProcess diskutil;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", german);
        env.insert("LC_ALL", german);
        env.remove("LANGUAGE");
        diskutil.setProcessEnvironment(env);
        const QStringList command = asUser + QStringList{Bundle::toolsDir() + "/diskutil", "unmount", p};
        diskutil.start(command.first(), command.mid(1));
        QVERIFY(diskutil.waitForFinished(ToolWaitMs));
        const QString err = QString::fromUtf8(diskutil.readAllStandardError());
        QCOMPARE(diskutil.exitCode(), 1);
        QVERIFY2(err.contains("failed to unmount: " + busy), qPrintable(err));
        QVERIFY(vol.isMounted());
    }

    // A user's eject runs fusermount once, fusermount3 where both are installed, and a run that does not
    // end is ended: the eject fails with the reason that it timed out, and the volume stays.
    void fusermountRunsOnceAndNotForEver()
    {
        TestVolume::Options options;
        options.mountedBy = "nobody";
        PX_MAKE_VOLUME(vol, Kind::Fat16, "STUCK", options);
        QTemporaryDir bin("/tmp/px-fusermount-XXXXXX"); // where the user reaches it
        QVERIFY(bin.isValid());
        QVERIFY(::chmod(QFile::encodeName(bin.path()).constData(), 0777) == 0);
        const QString runs = bin.path() + "/runs";
        for (const QString name : {"fusermount3", "fusermount"}) {
            write(bin.path() + "/" + name, "#!/bin/sh\necho " + name.toUtf8() + " >> '" +
                                               QFile::encodeName(runs) + "'\nexec sleep 600\n");
            QVERIFY(QFile::setPermissions(bin.path() + "/" + name,
                                          QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                              QFileDevice::ReadOther | QFileDevice::ExeOther));
        }
        QProcess diskutil;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", bin.path() + ":" + env.value("PATH"));
        diskutil.setProcessEnvironment(env);
        diskutil.start("setpriv", {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                                   Bundle::toolsDir() + "/diskutil", "unmount", vol.mountPoint()});
        QVERIFY(diskutil.waitForFinished(ToolWaitMs));
        QCOMPARE(diskutil.exitCode(), 1);
        const QByteArray err = diskutil.readAllStandardError();
        QVERIFY2(err.contains(QByteArray("failed to unmount: ") + std::strerror(ETIMEDOUT)), err.constData());
        QFile ran(runs);
        QVERIFY(ran.open(QIODevice::ReadOnly));
        QCOMPARE(ran.readAll(), QByteArray("fusermount3\n"));
        QVERIFY(vol.isMounted());
    }

    // The volume's path carries quotes and a command (the slash nests the mount point, so the volume
    // folder itself is "x"): every command line keeps the path one word and runs nothing else.
    void quoteInjectionName()
    {
        const QString marker = "/tmp/x";
        QVERIFY2(!QFileInfo::exists(marker), "remove /tmp/x before running this test");
        PX_MAKE_VOLUME(vol, Kind::Fat32, "it's a \"test\"; touch /tmp/x");
        Junk::populate(vol.mountPoint());
        const QString p = vol.mountPoint();
        QVERIFY(p.endsWith("/it's a \"test\"; touch /tmp/x"));
        QCOMPARE(VolumeService::instance().facts(p).mountPoint, p);

        QVERIFY(Module1::GetFStype(FolderItem(p)));
        QCOMPARE(Module1::FileSystemType, QString("MS-DOS FAT32"));
        const QString w = ShellQuote::word(p);
        Shell shell;
        shell.Execute("mdutil -i off " + w + " ;mdutil -d " + w + " ;mdutil -E " + w);
        QCOMPARE(shell.ErrorCode, 0);
        QVERIFY(shell.Result.contains(p + ":"));
        QVERIFY(!QFileInfo::exists(p + "/.Spotlight-V100"));
        shell.Execute("dot_clean -mv " + w);
        QCOMPARE(shell.ErrorCode, 0);
        QVERIFY(!QFileInfo::exists(p + "/._readme.txt"));
        shell.Execute("diskutil unmount " + w);
        QCOMPARE(shell.ErrorCode, 0);
        QVERIFY(!vol.isMounted());
        QVERIFY(!QFileInfo::exists(marker));
    }

    void dotCleanOnJunkVolume_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("FAT32") << Kind::Fat32;
        QTest::newRow("exFAT") << Kind::ExFat;
    }

    void dotCleanOnJunkVolume()
    {
        QFETCH(Kind, kind);
        PX_MAKE_VOLUME(vol, kind, "JUNK");
        const Junk::Layout junk = Junk::populate(vol.mountPoint());
        const auto before =
            Junk::checksums(vol.mountPoint(), junk.userData + junk.otherJunk + junk.userNamed);
        for (const QString &ad : junk.appleDouble)
            QVERIFY2(QFile::exists(vol.mountPoint() + '/' + ad), qPrintable(ad));

        const ToolRun run = tool("dot_clean", {"-m", vol.mountPoint()});
        QCOMPARE(run.exitCode, 0);
        for (const QString &ad : junk.appleDouble)
            QVERIFY2(!QFile::exists(vol.mountPoint() + '/' + ad), qPrintable(ad));
        QCOMPARE(Junk::checksums(vol.mountPoint(), junk.userData + junk.otherJunk + junk.userNamed), before);
    }

    void dotCleanKeepsAttributesAndStaysOnTheVolume()
    {
        PX_MAKE_VOLUME(vol, Kind::Ext4, "LINUXVOL");
        const QString p = vol.mountPoint();
        const QByteArray quarantine = "0083;65a1b2c3;Safari;";
        write(p + "/doc.txt", "text");
        write(p + "/._doc.txt", Junk::appleDoubleBytes("com.apple.quarantine", quarantine));
        write(p + "/._orphan.txt", Junk::appleDoubleBytes());
        write(p + "/._mine.txt", "user data named like a companion");
        write(p + "/mine.txt", "x");
        QTemporaryDir outside;
        write(outside.path() + "/._far.txt", Junk::appleDoubleBytes());
        write(outside.path() + "/far.txt", "far");
        QVERIFY(QFile::link(outside.path(), p + "/link"));
        QDir().mkpath(p + "/other-fs");
        MountGuard tmpfs("tmpfs", p + "/other-fs", "tmpfs", 0);
        QVERIFY(tmpfs.ok());
        write(p + "/other-fs/._inner.txt", Junk::appleDoubleBytes());

        ToolRun run = tool("dot_clean", {"-v", p});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFile::exists(p + "/._doc.txt"));
        QByteArray value(256, '\0');
        const ssize_t n = ::getxattr(QFile::encodeName(p + "/doc.txt").constData(),
                                     "user.com.apple.quarantine", value.data(), size_t(value.size()));
        QVERIFY2(n >= 0, "the companion's attribute is kept on the native file");
        QCOMPARE(value.left(n), quarantine);
        QVERIFY2(QFile::exists(p + "/._orphan.txt"), "without -n or -m an orphan stays");
        QVERIFY(QFile::exists(p + "/._mine.txt"));
        QVERIFY(QFile::exists(outside.path() + "/._far.txt"));
        QVERIFY(QFile::exists(p + "/other-fs/._inner.txt"));
        QVERIFY(run.out.contains(p + "/._doc.txt"));

        run = tool("dot_clean", {"-n", p});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFile::exists(p + "/._orphan.txt"));
        QVERIFY(QFile::exists(p + "/._mine.txt"));
        QVERIFY(QFile::exists(outside.path() + "/._far.txt"));
        QVERIFY(QFile::exists(p + "/other-fs/._inner.txt"));
    }

    void mdutilErasesTheIndexStoreOnly()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "INDEXED");
        const QString p = vol.mountPoint();
        const Junk::Layout junk = Junk::populate(p);
        const QStringList before = Junk::listTree(p);
        QVERIFY(before.contains(".Spotlight-V100/Store-V2"));

        for (const QStringList &args : {QStringList{"-i", "off", p}, QStringList{"-d", p}}) {
            const ToolRun run = tool("mdutil", args);
            QCOMPARE(run.exitCode, 0);
            QVERIFY(run.out.startsWith(p + ":\n"));
        }
        // Only a volume's own root is accepted.
        ToolRun run = tool("mdutil", {"-E", p + "/Documents"});
        QVERIFY(run.exitCode != 0);
        QCOMPARE(Junk::listTree(p), before);

        run = tool("mdutil", {"-E", p});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(Junk::listTree(p), withoutPrefix(before, ".Spotlight-V100"));
    }

    // A volume is known by its mount: the same while it stays mounted (read-only or not), another once
    // something is mounted on top, none once the folder is a plain one.
    void identityFollowsTheMount()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat16, "WHO");
        VolumeService &vs = VolumeService::instance();
        const QString mp = vol.mountPoint();
        const VolumeIdentity id = vs.identity(mp);
        QVERIFY(id.isValid());
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(mp).constData(), &st), 0);
        QCOMPARE(id.device, quint64(st.st_dev));
        QVERIFY(vs.isSameVolume(id));
        QVERIFY(QDir().mkpath(mp + "/sub"));
        QVERIFY(!vs.identity(mp + "/sub").isValid());
        {
            QTemporaryDir other;
            MountGuard top(other.path(), mp, nullptr, MS_BIND);
            QVERIFY(top.ok());
            QVERIFY(vs.identity(mp).isValid());
            QVERIFY(!vs.isSameVolume(id));
        }
        QVERIFY(vs.isSameVolume(id));
        QCOMPARE(::mount(nullptr, QFile::encodeName(mp).constData(), nullptr,
                         MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                 0);
        QVERIFY(vs.isSameVolume(id));
        QVERIFY(!vs.isWriteable(mp));
        // The file system's serial number, read from the device itself, is the medium's.
        QVERIFY(!id.fsUuid.isEmpty());
        QVERIFY2(vol.remount(false), qPrintable(vol.error()));
        QCOMPARE(vs.identity(mp).fsUuid, id.fsUuid);
        QCOMPARE(::umount2(QFile::encodeName(mp).constData(), 0), 0);
        QVERIFY(!vs.identity(mp).isValid());
        QVERIFY(!vs.isSameVolume(id));
    }

    // Another file system mounted inside the volume (an outside folder bound there, or a tmpfs) stays
    // whole whatever tool runs: the index store itself, a folder inside the store, a subfolder, a
    // companion file. What belongs to the volume is still cleaned.
    void toolsLeaveOtherFileSystemsWhole_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("mountAt");
        QTest::addColumn<QString>("kind"); // "bind" an outside folder or file, or "tmpfs"
        QTest::addColumn<bool>("toolFails");
        QTest::newRow("mdutil -E, the store is a bind mount") << "mdutil"
                                                              << ".Spotlight-V100"
                                                              << "bind" << true;
        QTest::newRow("mdutil -E, the store is a tmpfs") << "mdutil"
                                                         << ".Spotlight-V100"
                                                         << "tmpfs" << true;
        QTest::newRow("mdutil -E, a mount inside the store") << "mdutil"
                                                             << ".Spotlight-V100/Store-V2/mnt"
                                                             << "bind" << true;
        QTest::newRow("dot_clean -m, a subfolder is a bind mount") << "dot_clean"
                                                                   << "Music/mnt"
                                                                   << "bind" << false;
        QTest::newRow("dot_clean -m, a companion is a bind mount") << "dot_clean"
                                                                   << "Photos/._IMG_0001.JPG"
                                                                   << "bind" << false;
    }

    void toolsLeaveOtherFileSystemsWhole()
    {
        QFETCH(QString, tool);
        QFETCH(QString, mountAt);
        QFETCH(QString, kind);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "MOUNTS");
        const QString p = vol.mountPoint();
        const Junk::Layout junk = Junk::populate(p);
        const QString target = p + '/' + mountAt;

        // Outside: a companion with its native file and other files, which must all stay byte for byte.
        QTemporaryDir outside;
        const QStringList precious{"precious.txt", "._precious.txt", ".DS_Store", "Store-V2/store.db"};
        const bool overFile = QFileInfo(target).isFile();
        std::unique_ptr<MountGuard> mounted;
        QString source;
        if (overFile) {
            source = outside.path() + "/._IMG_0001.JPG";
            write(source, Junk::appleDoubleBytes());
            mounted = std::make_unique<MountGuard>(source, target, nullptr, MS_BIND);
        } else {
            QVERIFY(QDir().mkpath(target));
            if (kind == "tmpfs") {
                mounted = std::make_unique<MountGuard>("tmpfs", target, "tmpfs", 0);
                source = target;
            } else {
                source = outside.path();
                mounted = std::make_unique<MountGuard>(source, target, nullptr, MS_BIND);
            }
            write(source + "/precious.txt", "precious");
            write(source + "/._precious.txt", Junk::appleDoubleBytes());
            write(source + "/.DS_Store", "outside");
            write(source + "/Store-V2/store.db", "outside index");
        }
        QVERIFY(mounted->ok());
        const QStringList files = overFile ? QStringList{QFileInfo(source).fileName()} : precious;
        const auto before = Junk::checksums(source, files);

        const ToolRun run = tool == "mdutil" ? ::tool("mdutil", {"-E", p}) : ::tool("dot_clean", {"-m", p});
        QTEST(run.exitCode != 0, "toolFails");
        QCOMPARE(Junk::checksums(source, files), before);
        QVERIFY2(QFileInfo(target).exists(), "the mount point itself stays");
        if (tool == "dot_clean") {
            for (const QString &ad : junk.appleDouble)
                QVERIFY2(ad == mountAt || !QFile::exists(p + '/' + ad), qPrintable(ad));
        } else {
            // Everything of the store that is the volume's own is gone; only the mount and the folders
            // above it stay.
            const QStringList store = Junk::listTree(p + "/.Spotlight-V100");
            for (const QString &left : store)
                QVERIFY2(QString(".Spotlight-V100/" + left).startsWith(mountAt) ||
                             mountAt.startsWith(".Spotlight-V100/" + left),
                         qPrintable(left));
            QVERIFY(!QFile::exists(p + "/.Spotlight-V100/VolumeConfiguration.plist") ||
                    mountAt == ".Spotlight-V100");
        }
    }

    // A folder of the volume itself bound at a junk folder's name or below one: the same file system and
    // device, but a mount all the same. Neither the index-store erase, the folder deletion nor dot_clean
    // goes into it, every file of the bound folder stays, and the volume's own junk beside it still goes.
    void ownFoldersBoundInsideStayWhole_data()
    {
        QTest::addColumn<QString>("source"); // a folder of the volume
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("action");
        QTest::newRow("mdutil -E, MyWork at the store") << "MyWork"
                                                        << ".Spotlight-V100"
                                                        << "mdutil";
        QTest::newRow("mdutil -E, Archive inside the store") << "Archive"
                                                             << ".Spotlight-V100/Store-V2/mnt"
                                                             << "mdutil";
        QTest::newRow("folder deletion, Archive at .Trashes") << "Archive"
                                                              << ".Trashes"
                                                              << "delete";
        QTest::newRow("folder deletion, MyWork below .Trashes") << "MyWork"
                                                                << ".Trashes/502"
                                                                << "delete";
        QTest::newRow("dot_clean, Archive at a subfolder") << "Archive"
                                                           << "Music/mnt"
                                                           << "dot_clean";
    }
    void ownFoldersBoundInsideStayWhole()
    {
        QFETCH(QString, source);
        QFETCH(QString, at);
        QFETCH(QString, action);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "SAMEFS");
        const QString p = vol.mountPoint();
        Junk::populate(p);
        write(p + "/MyWork/thesis.txt", "chapter one");
        write(p + "/MyWork/sub/data.csv", "1,2,3\n");
        write(p + "/Archive/a.txt", "archived");
        write(p + "/Archive/._a.txt", Junk::appleDoubleBytes());
        const QString from = p + '/' + source;
        QStringList files;
        for (const QString &f : Junk::listTree(from))
            if (QFileInfo(from + '/' + f).isFile())
                files << f;
        const auto before = Junk::checksums(from, files);
        QVERIFY(QDir().mkpath(p + '/' + at));
        MountGuard bound(from, p + '/' + at, nullptr, MS_BIND);
        QVERIFY(bound.ok());

        if (action == "mdutil") {
            const ToolRun run = tool("mdutil", {"-E", p});
            QVERIFY(run.exitCode != 0);
            QVERIFY(!QFile::exists(p + "/.Spotlight-V100/VolumeConfiguration.plist") ||
                    at == ".Spotlight-V100");
        } else if (action == "delete") {
            QVERIFY(Module1::DeleteEntireFolder(FolderItem(p + "/.Trashes"), true) != 0);
            QVERIFY(!QFile::exists(p + "/.Trashes/501/old report.txt") || at == ".Trashes");
        } else {
            const ToolRun run = tool("dot_clean", {"-m", p + "/Music"});
            QCOMPARE(run.exitCode, 0);
            QVERIFY(!QFile::exists(p + "/Music/._song.mp3"));
        }
        QCOMPARE(Junk::checksums(from, files), before);
        QVERIFY2(QFileInfo(p + '/' + at).isDir(), "the mount point itself stays");
    }

    // A bind mount of the volume's own file system is told from the folder that holds it, by the mount
    // ID statx gives and by the one the descriptor info in /proc gives where statx has none.
    void bindMountOfTheSameFileSystemIsAnotherMount()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "BINDSAME");
        const QString p = vol.mountPoint();
        QVERIFY(QDir().mkpath(p + "/from/inner") && QDir().mkpath(p + "/at"));
        MountGuard bound(p + "/from", p + "/at", nullptr, MS_BIND);
        QVERIFY(bound.ok());
        const QByteArray root = QFile::encodeName(p), at = QFile::encodeName(p + "/at"),
                         inner = QFile::encodeName(p + "/at/inner");
        MountOf rootMount, atMount, innerMount;
        QVERIFY(rootMount.read(root.constData()) && atMount.read(at.constData()) &&
                innerMount.read(inner.constData()));
        QCOMPARE(atMount.device, rootMount.device);
        QVERIFY(!atMount.sameMount(rootMount));
        QVERIFY(innerMount.sameMount(atMount));
        for (const MountOf *m : {&rootMount, &atMount, &innerMount})
            QVERIFY(m->hasMountId);
        std::uint64_t fromProc = 0;
        QVERIFY(MountOf::mountIdFromProc(AT_FDCWD, root.constData(), fromProc));
        QCOMPARE(fromProc, rootMount.mountId);
        QVERIFY(MountOf::mountIdFromProc(AT_FDCWD, at.constData(), fromProc));
        QCOMPARE(fromProc, atMount.mountId);
        QVERIFY(MountOf::mountIdFromProc(AT_FDCWD, inner.constData(), fromProc));
        QCOMPARE(fromProc, atMount.mountId);
        QVERIFY(FileTree::isMountPoint(p + "/at"));
        QVERIFY(FileTree::isMountPoint(p));
        QVERIFY(!FileTree::isMountPoint(p + "/from"));
        QVERIFY(!FileTree::isMountPoint(p + "/at/inner"));
    }

    // dot_clean puts a companion's attributes only on a native file of its walk's own mount: not on a
    // file of another file system bound over the native one, nor on another file of the same file
    // system bound there. The companion goes all the same.
    void attributesOnlyOnTheWalksOwnFiles_data()
    {
        QTest::addColumn<Kind>("kind");
        // The bound file lies outside the volume, on another volume that takes attributes on every
        // supported kernel (tmpfs takes user attributes only from Linux 6.6 on).
        QTest::addColumn<bool>("outside");
        QTest::newRow("FAT32, another volume's file bound over the native file") << Kind::Fat32 << true;
        QTest::newRow("ext4, the volume's own file bound over the native file") << Kind::Ext4 << false;
    }
    void attributesOnlyOnTheWalksOwnFiles()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, outside);
        PX_MAKE_VOLUME(vol, kind, "ATTRS");
        const QString p = vol.mountPoint();
        write(p + "/photo.jpg", "the volume's photo");
        write(p + "/._photo.jpg", Junk::appleDoubleBytes());
        std::unique_ptr<TestVolume> other;
        QString source = p + "/other.jpg";
        if (outside) {
            PX_REQUIRE_VOLUMES(Kind::Ext4);
            other = std::make_unique<TestVolume>(Kind::Ext4, "ELSEWHERE");
            QVERIFY2(other->ok(), qPrintable(other->error()));
            source = other->mountPoint() + "/outside.jpg";
        }
        write(source, "a file from elsewhere");
        // The bound file can take attributes: a write through the native file's name would land there.
        QCOMPARE(::setxattr(QFile::encodeName(source).constData(), "user.probe", "1", 1, 0), 0);
        QCOMPARE(::removexattr(QFile::encodeName(source).constData(), "user.probe"), 0);
        MountGuard over(source, p + "/photo.jpg", nullptr, MS_BIND);
        QVERIFY(over.ok());

        const ToolRun run = tool("dot_clean", {"-m", p});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(!QFile::exists(p + "/._photo.jpg"));
        QByteArray names(4096, '\0');
        const ssize_t n =
            ::listxattr(QFile::encodeName(source).constData(), names.data(), size_t(names.size()));
        QVERIFY(n >= 0);
        QVERIFY2(!names.left(n).contains("user."), names.left(n).constData());
    }

    // A volume whose folder name holds a newline and a personality line of its own: diskutil still
    // prints each fact on one line, and the only personality line is the volume's.
    void diskutilPrintsOneFactPerLine()
    {
        TestVolume::Options options;
        options.label = "LINUXVOL";
        PX_REQUIRE_VOLUMES(Kind::Ext4);
        TestVolume vol(Kind::Ext4, "Card\n   File System Personality: MS-DOS FAT32\r\u0085\u2028x", options);
        QVERIFY2(vol.ok(), qPrintable(vol.error()));
        const ToolRun info = tool("diskutil", {"info", vol.mountPoint()});
        QCOMPARE(info.exitCode, 0);
        const QStringList keys{"Device Identifier",
                               "Device Node",
                               "Whole",
                               "Part of Whole",
                               "Volume Name",
                               "Mounted",
                               "Mount Point",
                               "File System Personality",
                               "Type (Bundle)",
                               "File System Version",
                               "Volume Label",
                               "Removable Media",
                               "Ejectable",
                               "Read-Only Media",
                               "Read-Only Volume",
                               "Boot Volume",
                               "Volume Total Space",
                               "Volume Free Space",
                               "Allocation Block Size"};
        QStringList seen;
        for (const QString &line : info.out.split('\n', Qt::SkipEmptyParts)) {
            const QString key = line.section(':', 0, 0).trimmed();
            QVERIFY2(line.startsWith("   " + key + ':') && keys.contains(key), qPrintable(line));
            seen << key;
        }
        QCOMPARE(seen, keys);
        const QStringList personality =
            info.out.split('\n').filter(QRegularExpression("^\\s*File System Personality:"));
        QCOMPARE(personality, QStringList{"   File System Personality: ext4"});
        QVERIFY2(info.out.contains("Card?   File System Personality: MS-DOS FAT32???x\n"),
                 qPrintable(info.out));
    }

    // A racing process changes the tree while a deletion runs, again and again for a few seconds: it
    // binds an outside folder over a folder being deleted and takes it away, swaps such a folder for a
    // link to an outside one and back, or, as an unprivileged user who owns a folder above the mount
    // point, swaps the mount point's parent for a link to an outside copy of the volume's tree. Root
    // deletes, and not one file outside the volume changes, in any run.
    void racersNeverTurnTheDeletionOutside_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("attack"); // "bind", "link" or "parent"
        QTest::addColumn<QString>("junk");   // the folder filled for each run, relative to the volume
        QTest::addColumn<bool>("viaMdutil"); // erased by mdutil -E, else .Trashes by the folder deletion
        QTest::newRow("outside folder bound over .Trashes/501") << Kind::ExFat << "bind"
                                                                << ".Trashes/501" << false;
        QTest::newRow("outside folder bound inside the index store, mdutil -E")
            << Kind::ExFat << "bind"
            << ".Spotlight-V100/Store-V2" << true;
        QTest::newRow("link to an outside folder swapped for .Trashes/d, ext4") << Kind::Ext4 << "link"
                                                                                << ".Trashes/d" << false;
        QTest::newRow("mount point's parent swapped by an unprivileged user") << Kind::ExFat << "parent"
                                                                              << ".Trashes/501" << false;
        QTest::newRow("mount point's parent swapped by an unprivileged user, mdutil -E")
            << Kind::ExFat << "parent"
            << ".Spotlight-V100/Store-V2" << true;
    }
    void racersNeverTurnTheDeletionOutside()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, attack);
        QFETCH(QString, junk);
        QFETCH(bool, viaMdutil);
        PX_REQUIRE_VOLUMES(kind);
        TestVolume vol(kind, attack == "parent" ? "owned/parent/VOL" : "RACE");
        QVERIFY2(vol.ok(), qPrintable(vol.error()));
        const QString p = vol.mountPoint();
        QTemporaryDir outsideDir;
        QString outside; // where the racer leads, holding files named like the volume's
        QStringList racerArgs;
        QString user;
        if (attack == "bind") {
            outside = outsideDir.path() + "/bound";
            racerArgs = QStringList{"bind", outside, p + '/' + junk};
        } else if (attack == "link") {
            outside = outsideDir.path() + "/linked";
            racerArgs = QStringList{"swap", p + '/' + junk, outside};
        } else {
            const QString owned = QFileInfo(QFileInfo(p).path()).path();
            const passwd *nobody = ::getpwnam("nobody");
            QVERIFY(nobody);
            QCOMPARE(::chmod(QFile::encodeName(QFileInfo(owned).path()).constData(), 0711), 0);
            QCOMPARE(::chown(QFile::encodeName(owned).constData(), nobody->pw_uid, nobody->pw_gid), 0);
            outside = outsideDir.path() + "/copy/VOL/" + junk;
            racerArgs = QStringList{"swap", owned + "/parent", outsideDir.path() + "/copy"};
            user = "nobody";
        }
        QStringList names;
        for (int i = 0; i < 120; ++i)
            names << QString("IMG_%1.JPG").arg(i, 4, 10, QChar('0'));
        for (int i = 0; i < 30; ++i)
            names << QString("deep/doc %1.txt").arg(i);
        for (const QString &n : names)
            write(outside + '/' + n, "outside: " + n.toUtf8());
        const auto before = Junk::checksums(outside, names);

        const QDeadlineTimer deadline(3000);
        int runs = 0;
        for (; runs < 3 || (!deadline.hasExpired() && runs < 100); ++runs) {
            for (const QString &n : names)
                write(p + '/' + junk + '/' + n, "the volume's own");
            Racer racer(racerArgs, user);
            QVERIFY2(racer.error().isEmpty(), qPrintable(racer.error()));
            if (viaMdutil) {
                tool("mdutil", {"-E", p});
            } else {
                // As the cleaning does: the root held from its check on, the folder deleted from there.
                const FileTree::VolumeRoot root = FileTree::VolumeRoot::open(p);
                Module1::DeleteEntireFolder(FolderItem(p + "/.Trashes"), true, root);
            }
            racer.stop();
            const auto after = Junk::checksums(outside, names);
            int gone = 0;
            for (const QString &n : names)
                gone += after.value(n) != before.value(n) ? 1 : 0;
            QVERIFY2(gone == 0, qPrintable(QString("run %1: %2 of %3 outside files changed")
                                               .arg(runs + 1)
                                               .arg(gone)
                                               .arg(names.size())));
        }
        qInfo("%d runs", runs);
    }

    // A run's held root is lost once its driver is gone or stopped, whatever its attributes' cache still
    // holds, and whenever the run asks: at once after a crash, after the cache has run out, and within
    // the answer limit when the driver stops (asked once while it stays so); it answers again once the
    // driver goes on.
    void heldRootIsLostWithItsDriver_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<int>("afterMs");
        QTest::newRow("FAT32, killed, asked at once") << Kind::Fat32 << false << 0;
        QTest::newRow("FAT32, killed, its cache run out") << Kind::Fat32 << false << 3000;
        QTest::newRow("exFAT, killed, its cache run out") << Kind::ExFat << false << 3000;
        QTest::newRow("FAT32, stopped, its cache run out") << Kind::Fat32 << true << 3000;
    }
    void heldRootIsLostWithItsDriver()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, stop);
        QFETCH(int, afterMs);
        PX_MAKE_VOLUME(vol, kind, "HELD");
        const FileTree::VolumeRoot root = FileTree::VolumeRoot::open(vol.mountPoint());
        QVERIFY(root.isHeld());
        QVERIFY(!root.isLost());
        const qint64 driver = vol.driverPid();
        QVERIFY(driver > 0);
        if (stop)
            QCOMPARE(::kill(pid_t(driver), SIGSTOP), 0);
        else
            QVERIFY2(vol.killDriver(), qPrintable(vol.error()));
        const auto goOn = qScopeGuard([&] {
            if (stop)
                ::kill(pid_t(driver), SIGCONT);
        });
        QTest::qWait(afterMs);
        QElapsedTimer asked;
        asked.start();
        QVERIFY(root.isLost());
        QVERIFY(asked.elapsed() < 3 * FileSystemAnswerLimit);
        asked.restart();
        QVERIFY(root.isLost());
        if (stop) {
            QVERIFY2(asked.elapsed() < FileSystemAnswerLimit, "a stopped driver was asked twice");
            ::kill(pid_t(driver), SIGCONT);
            QTRY_VERIFY_WITH_TIMEOUT(!root.isLost(), 60000);
        }
    }

    // The deletion works from the root of the volume that was checked, held open since: whatever is
    // mounted at the volume's path later (an outside folder, a folder of the volume bound over its root,
    // another card after a lazy unmount) is never touched, and the checked volume's own folder goes.
    void deletionHeldToTheCheckedVolume()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "CHECKED");
        const QString p = vol.mountPoint();
        write(p + "/.Trashes/501/a.txt", "a");
        FileTree::VolumeRoot root = FileTree::VolumeRoot::open(p);
        QVERIFY(root.isHeld());
        QVERIFY(root.identity().isValid());
        QVERIFY(root.identity().rootInode != 0);
        const auto gone = [&](const char *name) {
            struct stat st {};
            return ::fstatat(root.descriptor(), name, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
        };

        QTemporaryDir outside;
        write(outside.path() + "/.Trashes/501/a.txt", "outside");
        {
            MountGuard over(outside.path(), p, nullptr, MS_BIND);
            QVERIFY(over.ok());
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(p + "/.Trashes"), true, root), 0);
            QVERIFY(QFile::exists(outside.path() + "/.Trashes/501/a.txt"));
        }
        QVERIFY(gone(".Trashes"));
        // A path that is not below the volume is refused whole.
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(outside.path() + "/.Trashes"), true, root),
                 qint64(EXDEV));
        QVERIFY(QFile::exists(outside.path() + "/.Trashes/501/a.txt"));
        // A root that could not be held (no volume there) deletes nothing.
        const FileTree::VolumeRoot none = FileTree::VolumeRoot::open(outside.path());
        QVERIFY(!none.isHeld());
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(outside.path() + "/.Trashes"), true, none),
                 qint64(ESTALE));
        QVERIFY(QFile::exists(outside.path() + "/.Trashes/501/a.txt"));

        // A folder of the volume itself bound over its root: the same device, but not the root checked.
        write(p + "/sub/.Trashes/501/b.txt", "b");
        write(p + "/.Trashes/501/c.txt", "c");
        {
            MountGuard own(p + "/sub", p, nullptr, MS_BIND);
            QVERIFY(own.ok());
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(p + "/.Trashes"), true, root), 0);
        }
        QVERIFY(QFile::exists(p + "/sub/.Trashes/501/b.txt"));
        QVERIFY(gone(".Trashes"));

        // Another card where the checked one was: its mount may take the checked one's mount ID and
        // device number, and a FAT root's inode is always the same.
        PX_MAKE_VOLUME(other, Kind::Fat32, "OTHER");
        write(other.mountPoint() + "/.Spotlight-V100/Store-V2/other.db", "the other card's");
        write(p + "/.Spotlight-V100/Store-V2/checked.db", "the checked card's");
        QCOMPARE(::umount2(QFile::encodeName(p).constData(), MNT_DETACH), 0);
        QVERIFY2(other.moveTo(p), qPrintable(other.error()));
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(p + "/.Spotlight-V100"), true, root), 0);
        QVERIFY(gone(".Spotlight-V100"));
        QCOMPARE(Junk::listTree(p + "/.Spotlight-V100"), (QStringList{"Store-V2", "Store-V2/other.db"}));
        root.close();
    }

    // A junk tree 4,000 folders deep (a file every 1,000 levels), deleted under a limit of 64 open files
    // and a 1 MiB stack: the cleaning's deletion and mdutil -E each delete it whole, nothing crashes, and
    // nothing beside it goes.
    void deepTreesGoWhole_data()
    {
        QTest::addColumn<bool>("viaMdutil");
        QTest::newRow(".Trashes, the cleaning's deletion") << false;
        QTest::newRow(".Spotlight-V100, mdutil -E") << true;
    }
    void deepTreesGoWhole()
    {
        QFETCH(bool, viaMdutil);
        TestVolume::Options roomy;
        roomy.sizeMiB = 64; // a cluster per folder
        PX_MAKE_VOLUME(vol, Kind::ExFat, "DEEP", roomy);
        const QString p = vol.mountPoint();
        const QString junk = viaMdutil ? ".Spotlight-V100" : ".Trashes";
        // Deeper than the open-file limit allows descriptors, and than a recursion of a few hundred bytes a
        // level fits in the stack, both lowered so that the tree stays quick to make on FUSE.
        QVERIFY(makeDeepTree(p + '/' + junk + "/501", 4000));
        write(p + "/keep/d/f", "kept");
        const QStringList limits{"--nofile=64", "--stack=1048576", "--"};
        // Waited for to its end, however slow the machine: ctest's limit ends a deletion that never does.
        if (viaMdutil) {
            const ToolRun run =
                runProgram("prlimit", limits + QStringList{Bundle::toolsDir() + "/mdutil", "-E", p}, -1);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        } else {
            const ToolRun run = runProgram("prlimit", limits + QStringList{PX_DELETER_PATH, p, junk}, -1);
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QCOMPARE(run.out.trimmed(), QString("0"));
        }
        QVERIFY(!QFileInfo::exists(p + '/' + junk));
        QCOMPARE(Junk::listTree(p + "/keep"), (QStringList{"d", "d/f"}));
    }

    // A user who may only pass through the folders above the mount point (mode 0711, as a desktop's
    // media folders are to others) cleans the volume mounted for them: mdutil -E and the cleaning's
    // deletion, each run as that user.
    void passingThroughIsEnoughAboveTheVolume()
    {
        TestVolume::Options owned;
        owned.owner = "nobody";
        PX_MAKE_VOLUME(vol, Kind::ExFat, "media/VOL", owned);
        const QString p = vol.mountPoint();
        const QString media = QFileInfo(p).path();
        for (const QString &folder : {media, QFileInfo(media).path()})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0711), 0);
        write(p + "/.Spotlight-V100/Store-V2/db", "index");
        write(p + "/.Trashes/501/old.txt", "trash");
        write(p + "/photo.jpg", "kept");
        // Such a user cannot read the device; the desktop's udev names its file system, as here.
        const QString udev = QFileInfo(media).path() + "/udev";
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(vol.device()).constData(), &st), 0);
        write(udev + QString("/data/b%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev)),
              "E:ID_FS_TYPE=exfat\nE:ID_FS_VERSION=1.0\n");
        qputenv("PURVANEX_UDEV_ROOT", QFile::encodeName(udev));
        const auto unset = qScopeGuard([udev] {
            qunsetenv("PURVANEX_UDEV_ROOT");
            QDir(udev).removeRecursively();
        });

        const ToolRun erase = runAs("nobody", Bundle::toolsDir() + "/mdutil", {"-E", p});
        QVERIFY2(erase.exitCode == 0, qPrintable(erase.err));
        const ToolRun deletion = runAs("nobody", PX_DELETER_PATH, {p, ".Trashes"});
        QVERIFY2(deletion.exitCode == 0, qPrintable(deletion.err));
        QCOMPARE(deletion.out.trimmed(), QString("0"));
        QCOMPARE(Junk::listTree(p), QStringList{"photo.jpg"});
    }

    // Only the whole of a FAT or exFAT file system is a volume: a folder of a volume bound elsewhere, a
    // tmpfs given the volume's loop device as its source, and a pass-through of a folder on the system
    // disk whose driver holds the card's device (a descriptor it inherited) are refused by every check and
    // never unmounted as one. The card itself stays the card; where the kernel does not tell which
    // mount the pass-through's driver serves, that driver holding the card keeps it in use.
    void onlyAWholeFatFileSystemIsAVolume_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a folder of a volume bound elsewhere") << "bind";
        QTest::newRow("a tmpfs with the loop device as its source") << "tmpfs";
        QTest::newRow("a pass-through whose driver holds the card's device") << "pass-through";
        QTest::newRow("a FUSE mount named like a network volume") << "network";
    }
    void onlyAWholeFatFileSystemIsAVolume()
    {
        QFETCH(QString, what);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "WHOLE");
        write(vol.mountPoint() + "/photos/a.jpg", "photo");
        QTemporaryDir dir;
        const QString at = dir.path() + "/x";
        QVERIFY(QDir().mkpath(at));
        std::unique_ptr<MountGuard> mounted;
        std::unique_ptr<FuseMount> network;
        QProcess passThrough;
        const auto unmount = qScopeGuard([&] {
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
            passThrough.waitForFinished(ToolWaitMs);
        });
        if (what == "network") {
            // Its source names no device, as sshfs's "host:/folder" does: a volume of another kind, not a
            // card whose device the system does not tell. Its driver serves an image file.
            PX_REQUIRE_VOLUMES(Kind::Fat16);
            const QString image = dir.path() + "/served.img";
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(12 << 20));
            f.close();
            QVERIFY(runQuietly("mkfs.fat", {"-F", "16", image}));
            network = std::make_unique<FuseMount>(
                at, "fusefat", QStringList{"-f", "-s", "-o", "rw+,fsname=server:/photos", image, at});
            QVERIFY(network->ok());
            QCOMPARE(mountSourceOf(at), QString("server:/photos"));
            write(at + "/.DS_Store", "the server's");
            QVERIFY(!VolumeService::instance().facts(at).deviceUntold);
        } else if (what == "pass-through") {
            if (QStandardPaths::findExecutable("bindfs").isEmpty())
                PX_CANNOT_RUN(QStringLiteral("bindfs (scripts/setup installs it)"));
            write(dir.path() + "/data/.DS_Store", "the system disk's");
            write(dir.path() + "/data/.Spotlight-V100/store.db", "the system disk's");
            QVERIFY(mountPassThrough(passThrough, vol.device(), dir.path() + "/data", at));
        } else {
            mounted = what == "bind"
                          ? std::make_unique<MountGuard>(vol.mountPoint() + "/photos", at, nullptr, MS_BIND)
                          : std::make_unique<MountGuard>(vol.device(), at, "tmpfs", 0);
            QVERIFY(mounted->ok());
        }
        write(at + "/mine.txt", "kept");
        const QStringList before = Junk::listTree(at);

        VolumeService &vs = VolumeService::instance();
        QVERIFY(!vs.isFatVolumeRoot(at));
        QVERIFY(!vs.facts(at).wholeDeviceMount);
        QCOMPARE(vs.mountPointOfDevice(vol.device()), vol.mountPoint());
        Module1::FileSystemType = "before";
        QVERIFY(!Module1::GetFStype(FolderItem(at)));
        QCOMPARE(Module1::FileSystemType, QString("before"));
        const ToolRun info = tool("diskutil", {"info", at});
        QVERIFY(info.exitCode != 0);
        QVERIFY2(info.out.isEmpty(), qPrintable(info.out));
        QVERIFY(tool("diskutil", {"unmount", at}).exitCode != 0);
        QCOMPARE(vs.unmount(at), EINVAL);
        QVERIFY(tool("mdutil", {"-E", at}).exitCode != 0);
        QCOMPARE(Junk::listTree(at), before);
        // The volume itself still is one, and diskutil finds it by its device only as itself.
        QVERIFY(vs.isFatVolumeRoot(vol.mountPoint()));
        const ToolRun byDevice = tool("diskutil", {"info", vol.device()});
        QCOMPARE(byDevice.exitCode, 0);
        QVERIFY2(byDevice.out.contains("Mount Point:") && byDevice.out.contains(vol.mountPoint() + "\n") &&
                     !byDevice.out.contains(at),
                 qPrintable(byDevice.out));
        if (what != "pass-through")
            return;
        const bool told = vol.driverConnectionTold();
        const ToolRun eject = tool("diskutil", {"unmount", vol.device()});
        if (told) {
            QVERIFY2(eject.exitCode == 0, qPrintable(eject.err));
            QVERIFY(!vol.isMounted());
        } else {
            QVERIFY2(eject.exitCode == 1 && eject.err.contains(std::strerror(EBUSY)), qPrintable(eject.err));
            QVERIFY(vol.isMounted());
        }
        QVERIFY2(mountPoints().contains(at), "the pass-through is not the card's to unmount");
        QCOMPARE(Junk::listTree(at), before);
    }

    // A card's file system is claimed by its own mount only. What shows it otherwise (a copy of its
    // image mounted under its name, a pass-through of a copy or of a tmpfs with as many inodes as the card
    // has clusters, whose driver holds the card's device, a larger clone named like it, another user's
    // image named like it, stopped drivers of images named like it) is refused by every check, never
    // taken for the card by its device, and never unmounted with it; its files stay as they were. The
    // card is found by its device where its own mount can be told from them, and ejects where nothing
    // holds it that cannot be told apart; elsewhere the eject fails before anything goes. A card mounted
    // without naming its device is the card's only where the kernel tells which mount its driver serves.
    void aCardIsClaimedByItsOwnMountOnly_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("foundTold");   // diskutil finds the card by its device (newer kernels)
        QTest::addColumn<int>("ejectTold");    // the card's eject (newer kernels)
        QTest::addColumn<bool>("foundUntold"); // ... where the kernel does not tell a driver's mount (6.1)
        QTest::addColumn<int>("ejectUntold");
        QTest::newRow("a copy of a plain card's image, named like it")
            << "image" << true << 0 << false << int(EINVAL);
        QTest::newRow("a pass-through of a copy, its driver holding the card")
            << "copy pass-through" << true << int(EBUSY) << false << int(EBUSY);
        QTest::newRow("a pass-through of a tmpfs with the card's cluster count")
            << "tmpfs pass-through" << true << 0 << true << int(EBUSY);
        QTest::newRow("a larger clone named like the card") << "clone" << true << 0 << false << int(EBUSY);
        QTest::newRow("a larger clone named like a card the kernel mounted")
            << "kernel clone" << true << 0 << true << int(EBUSY);
        QTest::newRow("another user's image named like the card")
            << "user" << true << 0 << false << int(EBUSY);
        QTest::newRow("stopped images named like the card") << "stopped" << true << 0 << false << int(EBUSY);
    }
    void aCardIsClaimedByItsOwnMountOnly()
    {
        QFETCH(QString, what);
        if (what.contains("pass-through") && QStandardPaths::findExecutable("bindfs").isEmpty())
            PX_CANNOT_RUN(QStringLiteral("bindfs (scripts/setup installs it)"));
        // Not every kernel has a FAT driver of its own (Debian's has; some built for virtual machines
        // have not): the row is for the kernels that have one, not a capability the machine lacks.
        const QString noKernelFat = TestVolume::missingCapability(Kind::KernelFat32);
        if (what == "kernel clone" && !noKernelFat.isEmpty() &&
            TestVolume::missingCapability(Kind::Fat32).isEmpty())
            QSKIP(qPrintable("this kernel: " + noKernelFat));
        QTemporaryDir dir("/tmp/px-claims-XXXXXX"); // outlives the mounts in it
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        TestVolume::Options options;
        if (what == "copy pass-through")
            options.sizeMiB = 40; // the copy has the card's layout
        if (what == "image")
            options.fsname = QString();
        PX_MAKE_VOLUME(vol, what == "kernel clone" ? Kind::KernelFat32 : Kind::Fat32, "CARD", options);
        Junk::populate(vol.mountPoint());
        const QString device = vol.device();
        const std::optional<FatGeometry> geometry = FatGeometry::fromBootSector(readBootSector(device));
        QVERIFY(geometry);
        const QString at = dir.path() + "/other";
        QVERIFY(QDir().mkpath(at));
        std::unique_ptr<TestVolume> copy;
        std::vector<std::unique_ptr<FuseMount>> others;
        std::vector<std::unique_ptr<LoopImage>> loops;
        std::unique_ptr<MountGuard> tmpfs;
        QProcess passThrough;
        const auto down = qScopeGuard([&] {
            ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
            passThrough.waitForFinished(ToolWaitMs);
        });
        // An image file holding a FAT file system of size bytes, made as the card was, then grown.
        const auto image = [&](const QString &name, qint64 size, qint64 grown) {
            const QString path = dir.path() + '/' + name;
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(size))
                return QString();
            f.close();
            if (!runQuietly("mkfs.fat", {"-F", "32", "-n", "IMPOSTOR", path}) || !f.resize(size + grown) ||
                ::chmod(QFile::encodeName(path).constData(), 0666) != 0)
                return QString();
            return path;
        };
        QString impostor = at; // where the files that must stay are
        if (what == "image") {
            // A backup of the card on the system disk, mounted under the card's name.
            QFile card(device), backup(dir.path() + "/backup.img");
            QVERIFY(card.open(QIODevice::ReadOnly) && backup.open(QIODevice::WriteOnly));
            // A device's size is not its file's: read to its end.
            for (QByteArray part = card.read(1 << 20); !part.isEmpty(); part = card.read(1 << 20))
                QCOMPARE(backup.write(part), part.size());
            QVERIFY(backup.size() >= 40 << 20);
            backup.close();
            others.push_back(std::make_unique<FuseMount>(
                at, "fusefat", QStringList{"-f", "-s", "-o", "rw+,fsname=" + device, backup.fileName(), at}));
        } else if (what == "copy pass-through" || what == "tmpfs pass-through") {
            QString data;
            if (what == "copy pass-through") {
                copy = std::make_unique<TestVolume>(Kind::Fat32, "COPY", options);
                QVERIFY2(copy->ok(), qPrintable(copy->error()));
                data = copy->mountPoint() + "/sub";
            } else {
                data = dir.path() + "/tmpfs";
                QVERIFY(QDir().mkpath(data));
                const QString given = QString("nr_inodes=%1,size=%2")
                                          .arg(geometry->clusters)
                                          .arg(geometry->clusters * geometry->clusterSize);
                tmpfs = std::make_unique<MountGuard>("tmpfs", data, "tmpfs", 0, given.toUtf8());
                QVERIFY(tmpfs->ok());
                struct statvfs shown {};
                QVERIFY(::statvfs(QFile::encodeName(data).constData(), &shown) == 0);
                QCOMPARE(quint64(shown.f_files), geometry->clusters);
            }
            Junk::populate(data);
            QVERIFY(mountPassThrough(passThrough, device, data, at));
        } else if (what == "clone" || what == "kernel clone") {
            // Made as the card was, on a larger device.
            const QString clone = image("clone.img", qint64(geometry->volumeBytes), 16 << 20);
            QVERIFY(!clone.isEmpty());
            loops.push_back(std::make_unique<LoopImage>(clone));
            QVERIFY(!loops.back()->device().isEmpty());
            others.push_back(std::make_unique<FuseMount>(
                at, "fusefat",
                QStringList{"-f", "-s", "-o", "rw+,fsname=" + device, loops.back()->device(), at}));
        } else if (what == "user") {
            const QString fake = image("fake.img", 16 << 20, 0);
            QVERIFY(!fake.isEmpty());
            const passwd *pw = ::getpwnam("nobody");
            QVERIFY(pw && ::chown(QFile::encodeName(at).constData(), pw->pw_uid, pw->pw_gid) == 0);
            others.push_back(std::make_unique<FuseMount>(
                at, "fusefat", QStringList{"-f", "-s", "-o", "rw+,fsname=" + device, fake, at}, "nobody"));
        } else if (what == "stopped") {
            for (int i = 0; i < 3; ++i) {
                const QString point = i == 0 ? at : dir.path() + QString("/stopped%1").arg(i);
                QVERIFY(QDir().mkpath(point));
                const QString fake = image(QString("stopped%1.img").arg(i), 16 << 20, 0);
                QVERIFY(!fake.isEmpty());
                others.push_back(std::make_unique<FuseMount>(
                    point, "fusefat", QStringList{"-f", "-s", "-o", "rw+,fsname=" + device, fake, point}));
            }
        }
        for (const auto &m : others)
            QVERIFY(m->ok());
        if (what != "user")
            Junk::populate(impostor);
        else
            QVERIFY(runAs("nobody", "sh", {"-c", "mkdir -p \"$0/DCIM\" && echo mine > \"$0/DCIM/a.jpg\"", at})
                        .exitCode == 0);
        const auto before = what == "user" ? decltype(contentsOf(at))() : contentsOf(impostor);
        if (what == "stopped")
            for (const auto &m : others)
                QCOMPARE(::kill(m->pid(), SIGSTOP), 0);
        const bool told =
            TestVolume::connectionToldBy(vol.driverPid() ? vol.driverPid() : others.front()->pid());
        QFETCH(bool, foundTold);
        QFETCH(int, ejectTold);
        QFETCH(bool, foundUntold);
        QFETCH(int, ejectUntold);
        const bool found = told ? foundTold : foundUntold;
        const int ejected = told ? ejectTold : ejectUntold;

        // What is not the card's own mount is no volume, by any check.
        VolumeService &vs = VolumeService::instance();
        if (what != "stopped") {
            QVERIFY(!vs.facts(at).isFatVolume());
            const ToolRun info = tool("diskutil", {"info", at});
            QVERIFY2(info.exitCode == 1 && !info.out.contains(device), qPrintable(info.out + info.err));
            QVERIFY(tool("diskutil", {"unmount", at}).exitCode != 0);
            QVERIFY(tool("mdutil", {"-E", at}).exitCode != 0);
        }
        // The card by its device: its own mount, or none.
        const ToolRun byDevice = tool("diskutil", {"info", device});
        if (found) {
            QVERIFY2(byDevice.exitCode == 0 && byDevice.out.contains("Mount Point:") &&
                         byDevice.out.contains(vol.mountPoint() + "\n") && !byDevice.out.contains(at),
                     qPrintable(byDevice.out + byDevice.err));
        } else {
            QVERIFY2(byDevice.exitCode == 1 && !byDevice.out.contains(at), qPrintable(byDevice.out));
            // Never that a driver did not answer: nothing that borrowed the name is asked.
            QVERIFY2(!byDevice.err.contains(std::strerror(ETIMEDOUT)), qPrintable(byDevice.err));
        }
        QCOMPARE(vs.unmount(vol.mountPoint()), ejected);
        QCOMPARE(vol.isMounted(), ejected != 0);
        QVERIFY2(mountPoints().contains(at), "what is not the card's is never unmounted with it");
        for (const auto &m : others)
            ::kill(m->pid(), SIGCONT);
        if (what != "user")
            QCOMPARE(contentsOf(impostor), before);
        else
            QCOMPARE(runAs("nobody", "cat", {at + "/DCIM/a.jpg"}).out, QString("mine\n"));
    }

    // A card with a partition table: a device stacked on its whole disk (a loop device reading it, whose
    // own partition shows the card's file system) keeps the card in use. The eject fails before anything
    // goes while the stacked partition is mounted, and while the stack is there at all; it is done once
    // the stack is let go.
    void aPartitionedCardIsFreeOnlyWhenItsDiskIs()
    {
        PX_REQUIRE_VOLUMES(Kind::Fat32);
        QTemporaryDir dir;
        // A disk of 48 MiB with one FAT32 partition from 1 MiB on, as cards are sold.
        const QString image = dir.path() + "/disk.img";
        {
            QFile f(image);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(48 << 20));
            QByteArray mbr(512, '\0');
            const quint32 start = 2048, sectors = (48 << 11) - start;
            mbr[446 + 4] = char(0x0c); // FAT32 (LBA)
            for (int i = 0; i < 4; ++i) {
                mbr[446 + 8 + i] = char((start >> (8 * i)) & 0xff);
                mbr[446 + 12 + i] = char((sectors >> (8 * i)) & 0xff);
            }
            mbr[510] = char(0x55);
            mbr[511] = char(0xaa);
            QCOMPARE(f.write(mbr), qint64(512));
        }
        LoopImage disk(image, true);
        QVERIFY(!disk.device().isEmpty());
        const QString part = disk.device() + "p1";
        // The kernel reads the table while the loop device is set up.
        if (!QFileInfo::exists("/sys/class/block/" + QFileInfo(part).fileName()))
            QSKIP("this kernel reads no MS-DOS partition table (Debian's does)");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(part), ToolWaitMs);
        QVERIFY(runQuietly("mkfs.fat", {"-F", "32", "-n", "PARTED", part}));
        const QString card = dir.path() + "/card", elsewhere = dir.path() + "/elsewhere";
        QVERIFY(QDir().mkpath(card) && QDir().mkpath(elsewhere));
        FuseMount own(card, "fusefat", {"-f", "-s", "-o", "rw+,fsname=" + part, part, card});
        QVERIFY(own.ok());
        write(card + "/photo.jpg", "photo");

        auto stacked = std::make_unique<LoopImage>(disk.device(), true);
        QVERIFY(!stacked->device().isEmpty());
        const QString stackedPart = stacked->device() + "p1";
        QVERIFY(QFileInfo::exists("/sys/class/block/" + QFileInfo(stackedPart).fileName()));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(stackedPart), ToolWaitMs);
        {
            FuseMount shown(elsewhere, "fusefat",
                            {"-f", "-s", "-o", "ro,fsname=" + stackedPart, stackedPart, elsewhere});
            QVERIFY(shown.ok());
            const ToolRun eject = tool("diskutil", {"unmount", part});
            QVERIFY2(eject.exitCode == 1 && eject.err.contains(std::strerror(EBUSY)), qPrintable(eject.err));
            QVERIFY2(mountPoints().contains(card), "nothing goes while the card's disk is stacked");
            QVERIFY(mountPoints().contains(elsewhere));
        }
        const ToolRun unmountedElsewhere = tool("diskutil", {"unmount", part});
        QVERIFY2(unmountedElsewhere.exitCode == 1 && unmountedElsewhere.err.contains(std::strerror(EBUSY)),
                 qPrintable(unmountedElsewhere.err));
        QVERIFY(mountPoints().contains(card));
        stacked.reset();
        const ToolRun eject = tool("diskutil", {"unmount", part});
        QVERIFY2(eject.exitCode == 0, qPrintable(eject.err));
        QVERIFY(!mountPoints().contains(card));
    }

    // The eject leaves no mount of the volume's file system anywhere: a second mount elsewhere, one
    // inside the volume itself, and a second FUSE driver on the same device (which the mount table
    // gives a device number of its own) go too, innermost first and the volume's own mount last. A
    // second mount that cannot go (busy, or with something else mounted over it, which is never
    // touched) ends the eject there: the volume's own mount stays, and the reason is that it is busy. A
    // second driver mounted the ordinary way (its program's name as source) cannot be told from another
    // instance of the card's file system: the eject fails before anything goes.
    void ejectLeavesNoMountOfTheVolume_data()
    {
        QTest::addColumn<Kind>("kind");
        // "elsewhere", "inside", "covered", "driver", "unnamed driver" (its source not the device) or
        // "detached driver" (unnamed, its mount detached while in use: it serves on, but no mount here
        // can end it)
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("readOnly"); // a second driver mounts read-only
        QTest::addColumn<bool>("busy");     // a file held open on the second mount
        QTest::newRow("bound elsewhere, FAT32") << Kind::Fat32 << "elsewhere" << false << false;
        QTest::newRow("bound elsewhere, exFAT") << Kind::ExFat << "elsewhere" << false << false;
        QTest::newRow("bound inside itself") << Kind::Fat32 << "inside" << false << false;
        QTest::newRow("bound elsewhere and busy") << Kind::Fat32 << "elsewhere" << false << true;
        QTest::newRow("bound elsewhere under another mount") << Kind::ExFat << "covered" << false << false;
        QTest::newRow("a second FAT driver on the device") << Kind::Fat32 << "driver" << false << false;
        QTest::newRow("a second FAT driver, read-only") << Kind::Fat16 << "driver" << true << false;
        QTest::newRow("a second exFAT driver on the device") << Kind::ExFat << "driver" << false << false;
        QTest::newRow("a second FAT driver, busy") << Kind::Fat32 << "driver" << false << true;
        QTest::newRow("a second FAT driver without the device's name")
            << Kind::Fat32 << "unnamed driver" << false << false;
        QTest::newRow("a second FAT driver without the device's name, busy")
            << Kind::Fat16 << "unnamed driver" << false << true;
        QTest::newRow("a second FAT driver detached while in use")
            << Kind::Fat32 << "detached driver" << false << true;
    }
    void ejectLeavesNoMountOfTheVolume()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, second);
        QFETCH(bool, readOnly);
        QFETCH(bool, busy);
        QTemporaryDir dir; // outlives the volume, which takes a second driver's mount down with it
        PX_MAKE_VOLUME(vol, kind, "TWICE");
        const QString p = vol.mountPoint();
        write(p + "/inner/readme.txt", "inner");
        const QString at = second == "inside" ? p + "/inner" : dir.path() + "/second";
        QVERIFY(QDir().mkpath(at));
        std::unique_ptr<MountGuard> bound;
        if (second.endsWith("driver")) {
            const bool named = second == "driver";
            QVERIFY2(vol.mountAgain(at, readOnly, named), qPrintable(vol.error()));
            QCOMPARE(mountSourceOf(at) == vol.device(), named);
            // A FUSE mount's number is its connection's, not the device's (fuseblk shows the device's).
            if (kind != Kind::ExFat)
                QVERIFY(devNumberOf(at) != devNumberOf(p));
        } else {
            bound = std::make_unique<MountGuard>(p, at, nullptr, MS_BIND);
            QVERIFY(bound->ok());
            QCOMPARE(mountsOf(devNumberOf(p)).size(), 2);
        }
        const QString secondNumber = devNumberOf(at);
        // The second mount's root held open keeps it busy.
        const int held =
            busy ? ::open(QFile::encodeName(at).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        const auto release = qScopeGuard([held] {
            if (held >= 0)
                ::close(held);
        });
        QVERIFY(!busy || held >= 0);
        if (second == "detached driver")
            QCOMPARE(::umount2(QFile::encodeName(at).constData(), MNT_DETACH), 0);
        std::unique_ptr<MountGuard> cover;
        if (second == "covered") {
            cover = std::make_unique<MountGuard>("tmpfs", at, "tmpfs", 0);
            QVERIFY(cover->ok());
            write(at + "/tmpfs.txt", "the other mount's");
        }

        // A second driver that does not name the device cannot be told from another instance of the card's
        // file system beside the card's own mount: a driver holding the card whose mount is not the card's.
        const int rc = VolumeService::instance().unmount(p);
        const bool ejected = !busy && second != "covered" && second != "unnamed driver";
        if (ejected) {
            QCOMPARE(rc, 0);
            // By their points: a freed number is handed out again at once, to another run's card too.
            QVERIFY(!vol.isMounted());
            QVERIFY(!mountPoints().contains(at));
        } else {
            QCOMPARE(rc, EBUSY);
            QVERIFY2(vol.isMounted(), "a failed eject leaves the volume's own mount");
            if (second != "detached driver")
                QVERIFY(!mountsOf(secondNumber).isEmpty());
        }
        if (cover)
            QVERIFY2(QFile::exists(at + "/tmpfs.txt"), "the mount over the second one is not touched");
    }

    // A kernel that names no FUSE connection in a driver's descriptors (Debian 12's 6.1): the eject goes
    // on only while the drivers that hold the device are no more than the card's mounts that show it
    // (a fuseblk mount, whose number is the device's own, counts as one). /proc is shown as such a kernel
    // shows it, made from the real one.
    void ejectWhereTheKernelTellsNoConnection_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("second"); // "", "driver", "unnamed driver" or "bind"
        QTest::newRow("the volume's own driver alone") << Kind::Fat32 << "";
        QTest::newRow("a second driver naming the device") << Kind::Fat32 << "driver";
        QTest::newRow("a second driver without the device's name") << Kind::Fat32 << "unnamed driver";
        QTest::newRow("exFAT, the volume's own driver alone") << Kind::ExFat << "";
        QTest::newRow("the volume bound elsewhere") << Kind::Fat32 << "bind";
    }
    void ejectWhereTheKernelTellsNoConnection()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, second);
        QTemporaryDir dir;
        // Of a size of its own (the fixture's default): another run's card of its size would be its twin.
        PX_MAKE_VOLUME(vol, kind, "UNTOLD");
        const QString p = vol.mountPoint();
        const QString at = dir.path() + "/second";
        std::unique_ptr<MountGuard> bound;
        if (second == "bind") {
            QVERIFY(QDir().mkpath(at));
            bound = std::make_unique<MountGuard>(p, at, nullptr, MS_BIND);
            QVERIFY(bound->ok());
        } else if (!second.isEmpty()) {
            QVERIFY(QDir().mkpath(at));
            QVERIFY2(vol.mountAgain(at, false, second == "driver"), qPrintable(vol.error()));
        }
        const QString proc = dir.path() + "/proc";
        QVERIFY(QDir().mkpath(proc));
        QVERIFY(QFile::link("/proc/self", proc + "/self"));
        int drivers = 0;
        for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!pid.front().isDigit() || pid == QString::number(::getpid()))
                continue;
            const QDir fds("/proc/" + pid + "/fd");
            bool holds = false;
            for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
                const QString target = QFile::symLinkTarget(fds.filePath(fd));
                if (target != vol.device() && target != "/dev/fuse")
                    continue;
                holds = holds || target == vol.device();
                QVERIFY(QDir().mkpath(proc + "/" + pid + "/fd") &&
                        QDir().mkpath(proc + "/" + pid + "/fdinfo"));
                QVERIFY(QFile::link(target, proc + "/" + pid + "/fd/" + fd));
                QFile real("/proc/" + pid + "/fdinfo/" + fd);
                QVERIFY(real.open(QIODevice::ReadOnly));
                QByteArray info;
                for (const QByteArray &line : real.readAll().split('\n'))
                    if (!line.startsWith("fuse_connection:"))
                        info += line + '\n';
                write(proc + "/" + pid + "/fdinfo/" + fd, info);
            }
            drivers += holds;
        }
        QCOMPARE(drivers, second.isEmpty() || second == "bind" ? 1 : 2);
        SystemRoots::Roots roots;
        roots.proc = proc;
        SystemRoots::set(roots);
        const auto reset = qScopeGuard([] { SystemRoots::reset(); });

        const int rc = VolumeService::instance().unmount(p);
        if (second == "unnamed driver") {
            QCOMPARE(rc, EBUSY);
            QVERIFY2(vol.isMounted(), "a failed eject leaves the volume's own mount");
            QVERIFY(mountPoints().contains(at));
        } else {
            QCOMPARE(rc, 0);
            QVERIFY(!vol.isMounted());
            QVERIFY(!mountPoints().contains(at));
        }
    }

    // A stuck FUSE driver does not hold the eject: neither another volume's (a file held open on it, a
    // FUSE mount whose source is an image file on it, or a volume listed before the card, which diskutil
    // passes on its way to a card named by its device) nor a driver of the card itself, a second one or
    // its own. The eject asks no other file system anything, and the card's own mounts only what they
    // are, within a limit. A stopped second driver of the card cannot show that it is the card's, and
    // may hold what it has not written: the eject fails before anything goes. With its own driver
    // stopped the card may stay too: the eject then ends as failed, the card still mounted.
    void ejectBesideAStuckFuseVolume_data()
    {
        // "held file", "image source", "second driver", "named second driver", "own driver" or
        // "volume before"
        QTest::addColumn<QString>("stuck");
        QTest::addColumn<bool>("byDevice"); // diskutil is given the card's device, not its mount point
        QTest::newRow("a file held open on another volume") << "held file" << false;
        QTest::newRow("a FUSE mount from an image file on another volume") << "image source" << false;
        QTest::newRow("a second driver of the card") << "second driver" << false;
        QTest::newRow("a second driver of the card, named by a file on another volume")
            << "named second driver" << false;
        QTest::newRow("the card's own driver") << "own driver" << false;
        QTest::newRow("the card's own driver, the card named by its device") << "own driver" << true;
        QTest::newRow("a volume listed before the card, the card named by its device")
            << "volume before" << true;
    }
    void ejectBesideAStuckFuseVolume()
    {
        QFETCH(QString, stuck);
        QFETCH(bool, byDevice);
        QTemporaryDir dir;
        PX_MAKE_VOLUME(vol, Kind::Fat32, "EJECTED");
        const QString second = dir.path() + "/second";
        std::unique_ptr<TestVolume> other;
        QProcess holder, inner;
        const QString innerPoint = dir.path() + "/inner";
        pid_t driver = 0;
        if (stuck == "own driver") {
            driver = pid_t(vol.driverPid());
        } else if (stuck == "second driver") {
            QVERIFY(QDir().mkpath(second));
            // Read-only: two writing FAT drivers on one device would spoil each other's table.
            QVERIFY2(vol.mountAgain(second, true), qPrintable(vol.error()));
            for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                const QDir fds("/proc/" + pid + "/fd");
                for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
                    if (pid.front().isDigit() && pid.toLongLong() != vol.driverPid() &&
                        QFile::symLinkTarget(fds.filePath(fd)) == vol.device())
                        driver = pid_t(pid.toInt());
            }
        } else {
            other = std::make_unique<TestVolume>(Kind::Fat32, "STUCK");
            QVERIFY2(other->ok(), qPrintable(other->error()));
            driver = pid_t(other->driverPid());
            if (stuck == "held file") {
                write(other->mountPoint() + "/held.txt", "held");
                holder.start("sh", {"-c", "exec sleep 600 < \"$0\"", other->mountPoint() + "/held.txt"});
                QVERIFY(holder.waitForStarted());
            } else if (stuck == "named second driver") {
                const QString name = other->mountPoint() + "/name.txt";
                write(name, "a name");
                QVERIFY(QDir().mkpath(second));
                inner.start("fusefat", {"-f", "-s", "-o", "ro,fsname=" + name, vol.device(), second});
                QVERIFY(inner.waitForStarted());
                QTRY_VERIFY_WITH_TIMEOUT(mountPoints().contains(second), ToolWaitMs);
                QCOMPARE(mountSourceOf(second), name);
            } else if (stuck == "volume before") {
                // The card comes after it in the mount table.
                const QString moved = dir.path() + "/card";
                QVERIFY(QDir().mkpath(moved));
                QVERIFY2(vol.moveTo(moved), qPrintable(vol.error()));
                QVERIFY(mountPoints().indexOf(other->mountPoint()) < mountPoints().indexOf(moved));
            } else {
                const QString image = other->mountPoint() + "/inner.img";
                QVERIFY(runQuietly("mkfs.fat", {"-C", dir.path() + "/inner.img", "1024"}));
                QVERIFY(QFile::copy(dir.path() + "/inner.img", image));
                QVERIFY(QDir().mkpath(innerPoint));
                inner.start("fusefat", {"-f", "-s", "-o", "ro,fsname=" + image, image, innerPoint});
                QVERIFY(inner.waitForStarted());
                QTRY_VERIFY_WITH_TIMEOUT(mountPoints().contains(innerPoint), ToolWaitMs);
                QCOMPARE(mountSourceOf(innerPoint), image);
            }
        }
        QVERIFY(driver > 0);
        QVERIFY(::kill(driver, SIGSTOP) == 0);
        // Goes on before the holder ends and the inner mount goes: both wait for the driver.
        const auto resume = qScopeGuard([&] {
            ::kill(driver, SIGCONT);
            if (inner.state() != QProcess::NotRunning) {
                for (const QString &point : {innerPoint, second})
                    ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
                inner.waitForFinished(ToolWaitMs);
            }
        });
        // What the system knows of the stuck volume's files runs out meanwhile.
        QTest::qWait(3000);

        // A second driver that names no device of the card cannot be told from another instance of the
        // card's file system beside the card's own mount: it holds the card beyond every mount of it.
        const bool secondStays = stuck == "second driver" || stuck == "named second driver";
        if (stuck == "own driver") {
            // Its own driver stopped, the card does not answer what it is: diskutil says so, by its mount
            // point as by its device.
            const ToolRun info = tool("diskutil", {"info", byDevice ? vol.device() : vol.mountPoint()});
            QVERIFY2(info.exitCode == 1 &&
                         info.err.contains("does not answer: " + QString(std::strerror(ETIMEDOUT))),
                     qPrintable(info.err));
        }
        const ToolRun eject = runProgram(Bundle::toolsDir() + "/diskutil",
                                         {"unmount", byDevice ? vol.device() : vol.mountPoint()}, 60000);
        if (secondStays || (stuck == "own driver" && eject.exitCode != 0)) {
            QVERIFY2(eject.exitCode == 1 && eject.err.contains("failed to unmount"), qPrintable(eject.err));
            QVERIFY2(vol.isMounted(), "a failed eject leaves the card mounted");
        } else {
            QVERIFY2(eject.exitCode == 0, qPrintable(eject.err));
            QVERIFY(!vol.isMounted());
        }
        QCOMPARE(mountPoints().contains(second), secondStays);
        if (other)
            QVERIFY2(other->isMounted(), "the stuck volume is not touched");
    }

    // Ejecting a card takes its own mounts only, whatever another card's mount is named and whatever
    // its driver holds: another card's driver that holds the card's device too (a descriptor it
    // inherited) serves its own card when its mount names that one; where its mount names no device
    // it cannot be told apart, and the eject fails before anything goes. Another card whose mount
    // names the card's device is not the card, nor, since its own device has a twin (the card), its
    // own: it is refused in its facts and in diskutil's report, and diskutil, given the card's device,
    // ejects the card even where the other one comes first in the mount table. The other card stays
    // mounted, its bytes unchanged. The two
    // cards are alike (the same size and layout), so only their drivers tell them apart: where the
    // kernel does not tell which mount a driver serves, the cards cannot be told apart, and neither is
    // taken for the other: the eject fails before anything goes.
    void ejectTakesOnlyTheCard_data()
    {
        QTest::addColumn<QString>("other"); // "holds the card", "holds the card, unnamed" or "named like it"
        QTest::addColumn<bool>("ejected");
        QTest::addColumn<bool>("byDevice"); // the other card comes first; diskutil is given the device
        QTest::newRow("another card's driver holds the card's device") << "holds the card" << true << false;
        QTest::newRow("another card's driver holds the card's device, its mount names nothing")
            << "holds the card, unnamed" << false << false;
        QTest::newRow("another card's mount names the card's device") << "named like it" << true << false;
        QTest::newRow("another card's mount names the card's device, the card named by its device")
            << "named like it" << true << true;
    }
    void ejectTakesOnlyTheCard()
    {
        QFETCH(QString, other);
        QFETCH(bool, ejected);
        // Where the kernel does not tell the drivers' connections (below), nothing goes.
        QFETCH(bool, byDevice);
        QTemporaryDir dir;
        TestVolume::Options options;
        options.sizeMiB = 40; // alike
        PX_MAKE_VOLUME(vol, Kind::Fat32, "CARD", options);
        write(vol.mountPoint() + "/card.txt", "the card's");
        if (other == "named like it")
            options.fsname = vol.device();
        else if (other.endsWith("unnamed"))
            options.fsname = QString();
        // Every process started while it is open inherits it: the other card's driver among them.
        const int inherited =
            other.startsWith("holds") ? ::open(QFile::encodeName(vol.device()).constData(), O_RDONLY) : -1;
        auto second = std::make_unique<TestVolume>(Kind::Fat32, "OTHER", options);
        if (inherited >= 0)
            ::close(inherited);
        QVERIFY2(second->ok(), qPrintable(second->error()));
        if (other.startsWith("holds")) {
            QVERIFY(inherited >= 0);
            const QDir fds(QString("/proc/%1/fd").arg(second->driverPid()));
            QStringList held;
            for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
                held << QFile::symLinkTarget(fds.filePath(fd));
            QVERIFY2(held.contains(vol.device()) && held.contains(second->device()),
                     qPrintable(held.join(' ')));
        } else {
            QCOMPARE(mountSourceOf(second->mountPoint()), vol.device());
        }
        if (byDevice) {
            QVERIFY(QDir().mkpath(dir.path() + "/card"));
            QVERIFY2(vol.moveTo(dir.path() + "/card"), qPrintable(vol.error()));
            QVERIFY(mountPoints().indexOf(second->mountPoint()) < mountPoints().indexOf(vol.mountPoint()));
        }
        const bool told = vol.driverConnectionTold();
        if (!told)
            ejected = false;
        if (other == "named like it" && !told) {
            QVERIFY(!VolumeService::instance().facts(second->mountPoint()).isFatVolume());
            QVERIFY(!VolumeService::instance().facts(vol.mountPoint()).isFatVolume());
            QCOMPARE(tool("diskutil", {"info", second->mountPoint()}).exitCode, 1);
        } else if (other == "named like it") {
            const auto deviceLine = [](const QString &device) {
                return QRegularExpression("^ *Device Node: *" + QRegularExpression::escape(device) + "$",
                                          QRegularExpression::MultilineOption);
            };
            // The other card names this one and shows its layout, but its driver holds its own device,
            // which has a twin (this card): it is taken for neither. This card is its own.
            QVERIFY(!VolumeService::instance().facts(second->mountPoint()).isFatVolume());
            QCOMPARE(tool("diskutil", {"info", second->mountPoint()}).exitCode, 1);
            const VolumeFacts f = VolumeService::instance().facts(vol.mountPoint());
            QVERIFY(f.isFatVolume());
            QCOMPARE(f.deviceNode, vol.device());
            QCOMPARE(f.label, vol.label());
            const ToolRun info = tool("diskutil", {"info", vol.mountPoint()});
            QCOMPARE(info.exitCode, 0);
            QVERIFY2(info.out.contains(deviceLine(vol.device())) &&
                         info.out.contains(QRegularExpression("^ *Volume Label: *" + vol.label() + "$",
                                                              QRegularExpression::MultilineOption)),
                     qPrintable(info.out));
            // A user, who cannot look into root's drivers, still gets the card by the device its mount
            // names.
            const ToolRun asUser =
                runAs("nobody", Bundle::toolsDir() + "/diskutil", {"info", vol.mountPoint()});
            QCOMPARE(asUser.exitCode, 0);
            QVERIFY2(asUser.out.contains(deviceLine(vol.device())), qPrintable(asUser.out));
        }
        Junk::populate(second->mountPoint());
        const QStringList otherFiles = Junk::listTree(second->mountPoint());
        QStringList files;
        for (const QString &f : otherFiles)
            if (QFileInfo(second->mountPoint() + '/' + f).isFile())
                files << f;
        const auto sums = Junk::checksums(second->mountPoint(), files);

        if (byDevice) {
            const ToolRun eject = tool("diskutil", {"unmount", vol.device()});
            QVERIFY2(eject.exitCode == (ejected ? 0 : 1), qPrintable(eject.err));
            QCOMPARE(vol.isMounted(), !ejected);
        } else {
            const int rc = VolumeService::instance().unmount(vol.mountPoint());
            if (ejected) {
                QCOMPARE(rc, 0);
                QVERIFY(!vol.isMounted());
            } else {
                QCOMPARE(rc, EBUSY);
                QVERIFY(vol.isMounted());
                QCOMPARE(QFile(vol.mountPoint() + "/card.txt").size(), qint64(10));
            }
        }
        QVERIFY2(second->isMounted(), "another card is never ejected with this one");
        QCOMPARE(Junk::listTree(second->mountPoint()), otherFiles);
        QCOMPARE(Junk::checksums(second->mountPoint(), files), sums);
    }

    // An eject is done only when nothing the system shows still holds the card: a mount of it that
    // another mount namespace keeps (its driver goes on serving it), or a loop device stacked on it and
    // mounted elsewhere, keeps it in use. The eject then fails with that reason; a stacked device is seen
    // before anything goes, a namespace only once the card's mounts here are gone. Once the holder lets
    // go the eject is done: a namespace that ends while the eject waits for it, a stacked device taken
    // away before the next eject.
    void ejectIsDoneOnlyWhenTheCardIsFree_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("holder"); // "namespace" or "stacked"
        QTest::addColumn<bool>("letGo");     // the namespace ends while the eject waits for it
        QTest::newRow("FAT32, mounted in another mount namespace") << Kind::Fat32 << "namespace" << false;
        QTest::newRow("FAT32, mounted in another mount namespace that ends meanwhile")
            << Kind::Fat32 << "namespace" << true;
        QTest::newRow("exFAT, mounted in another mount namespace") << Kind::ExFat << "namespace" << false;
        QTest::newRow("exFAT, mounted in another mount namespace that ends meanwhile")
            << Kind::ExFat << "namespace" << true;
        QTest::newRow("a loop device stacked on it, mounted elsewhere") << Kind::Fat32 << "stacked" << true;
    }
    void ejectIsDoneOnlyWhenTheCardIsFree()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, holder);
        QFETCH(bool, letGo);
        QTemporaryDir dir;
        PX_MAKE_VOLUME(vol, kind, "HELD");
        write(vol.mountPoint() + "/photo.jpg", "photo");
        QProcess keeper, stackedDriver;
        QString stacked;
        const QString elsewhere = dir.path() + "/stacked";
        const auto unstack = [&] {
            ::umount2(QFile::encodeName(elsewhere).constData(), MNT_DETACH);
            stackedDriver.waitForFinished(ToolWaitMs);
            runQuietly("losetup", {"-d", stacked});
            stacked.clear();
        };
        const auto release = qScopeGuard([&] {
            keeper.kill();
            keeper.waitForFinished(ToolWaitMs);
            if (!stacked.isEmpty())
                unstack();
        });
        if (holder == "namespace") {
            // A namespace that holds this card alone: its copy stays when the card goes here.
            keeper.start(PX_OWNMOUNTS_PATH,
                         {"--hold", vol.mountPoint(), "--", "sh", "-c", "echo in && exec sleep 600"});
            QVERIFY2(keeper.waitForReadyRead(ToolWaitMs), keeper.readAllStandardError().constData());
            QVERIFY(QFile::symLinkTarget(QString("/proc/%1/ns/mnt").arg(keeper.processId())) !=
                    QFile::symLinkTarget("/proc/self/ns/mnt"));
        } else {
            QVERIFY(runQuietly("losetup", {"-f", "--show", vol.device()}, &stacked));
            stacked = stacked.trimmed();
            QVERIFY(QDir().mkpath(elsewhere));
            stackedDriver.start("fusefat", {"-f", "-s", "-o", "ro,fsname=" + stacked, stacked, elsewhere});
            QVERIFY(stackedDriver.waitForStarted(ToolWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(mountPoints().contains(elsewhere), ToolWaitMs);
        }
        const auto keeperShows = [&] {
            QFile table(QString("/proc/%1/mountinfo").arg(keeper.processId()));
            return table.open(QIODevice::ReadOnly) &&
                   table.readAll().contains(" " + QFile::encodeName(vol.mountPoint()) + " ");
        };
        QVERIFY(holder != "namespace" || keeperShows());

        if (holder == "namespace" && letGo) {
            QProcess eject;
            eject.start(Bundle::toolsDir() + "/diskutil", {"unmount", vol.mountPoint()});
            QVERIFY(QTest::qWaitFor([&] { return !vol.isMounted() || eject.state() == QProcess::NotRunning; },
                                    ToolWaitMs));
            // The card's mounts here went; the eject waits for the namespace, and is not done meanwhile.
            QTest::qWait(2000);
            QVERIFY2(eject.state() == QProcess::Running, eject.readAllStandardError().constData());
            QVERIFY(keeperShows());
            keeper.kill();
            QVERIFY(keeper.waitForFinished(ToolWaitMs));
            QVERIFY(eject.waitForFinished(ToolWaitMs));
            QVERIFY2(eject.exitStatus() == QProcess::NormalExit && eject.exitCode() == 0,
                     eject.readAllStandardError().constData());
            QVERIFY(!vol.isMounted());
            return;
        }
        const ToolRun eject = tool("diskutil", {"unmount", vol.mountPoint()});
        QVERIFY2(eject.exitCode == 1 && eject.err.contains(std::strerror(EBUSY)), qPrintable(eject.err));
        if (holder == "namespace") {
            QVERIFY2(keeperShows(), "the other namespace keeps its mount");
            return;
        }
        QVERIFY2(vol.isMounted(), "nothing goes while a device is stacked on the card");
        QVERIFY(mountPoints().contains(elsewhere));
        unstack();
        const ToolRun freed = tool("diskutil", {"unmount", vol.mountPoint()});
        QVERIFY2(freed.exitCode == 0, qPrintable(freed.err));
        QVERIFY(!vol.isMounted());
    }

    // A user may not unmount what root mounted: root's card, or root's second mount of the user's own
    // card. The eject says so, as the system does, and nothing goes. The user reads neither root's
    // mount nor the device: the file system's type comes from the udev database, as on a desktop.
    void ejectOfWhatRootMountedIsNotPermitted_data()
    {
        QTest::addColumn<bool>("usersCard"); // the user mounted the card, root mounted it a second time
        QTest::newRow("root's card") << false;
        QTest::newRow("root's second mount of the user's card") << true;
    }
    void ejectOfWhatRootMountedIsNotPermitted()
    {
        QFETCH(bool, usersCard);
        // The user's eject goes to fusermount, which reads /etc/mtab first; a bare root (a chroot) has
        // none, and there it fails for that, whoever mounted the card.
        if (!QFileInfo::exists("/etc/mtab"))
            PX_CANNOT_RUN(QStringLiteral("a user's unmount, for which fusermount needs /etc/mtab"));
        TestVolume::Options options;
        if (usersCard)
            options.mountedBy = "nobody";
        QTemporaryDir dir("/tmp/px-roots-XXXXXX"); // where the user reaches it; outlives the volume
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "ROOTS", options);
        QString reached = vol.mountPoint();
        if (usersCard) {
            reached = dir.path() + "/second";
            QVERIFY(QDir().mkpath(reached));
            QVERIFY2(vol.mountAgain(reached, true), qPrintable(vol.error()));
        } else {
            QVERIFY(QDir().mkpath(dir.path() + "/card"));
            QVERIFY2(vol.moveTo(dir.path() + "/card"), qPrintable(vol.error()));
            reached = vol.mountPoint();
        }
        struct stat device {};
        QVERIFY(::stat(QFile::encodeName(vol.device()).constData(), &device) == 0);
        write(dir.path() + QString("/udev/data/b%1:%2").arg(major(device.st_rdev)).arg(minor(device.st_rdev)),
              "E:ID_FS_TYPE=vfat\nE:ID_FS_VERSION=FAT32\n");
        qputenv("PURVANEX_UDEV_ROOT", QFile::encodeName(dir.path() + "/udev"));
        const auto noUdev = qScopeGuard([] { qunsetenv("PURVANEX_UDEV_ROOT"); });
        const ToolRun eject =
            runAs("nobody", Bundle::toolsDir() + "/diskutil", {"unmount", vol.mountPoint()});
        QVERIFY2(eject.exitCode == 1 &&
                     eject.err.contains(QString("failed to unmount: ") + std::strerror(EPERM)),
                 qPrintable(eject.err));
        QVERIFY(vol.isMounted());
        QVERIFY(mountPoints().contains(reached));
    }

    // Entries made undeletable for root too: a file with a mount on it (EBUSY), a read-only bind mount
    // (EROFS) and a mount point inside the tree, which is never entered.
    void deleteEntireFolderFailures()
    {
        PX_REQUIRE_VOLUMES(Kind::Fat32);
        QTemporaryDir dir;
        const QString t = dir.path() + "/tree";
        write(dir.path() + "/decoy", "bound over a file");

        // continueOnError false, three files of which the second cannot go.
        {
            write(t + "/1.txt", "1");
            write(t + "/2.txt", "2");
            write(t + "/3.txt", "3");
            write(t + "/sub/s.txt", "s");
            MountGuard busy(dir.path() + "/decoy", t + "/2.txt", nullptr, MS_BIND);
            QVERIFY(busy.ok());
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), false), qint64(EBUSY));
            QCOMPARE(Junk::listTree(t), (QStringList{"2.txt", "3.txt", "sub", "sub/s.txt"}));
        }
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), false), 0);

        // continueOnError true, the undeletable file two folders down.
        {
            write(t + "/a.txt", "a");
            write(t + "/x/b.txt", "b");
            write(t + "/x/y/busy.txt", "c");
            write(t + "/x/y/d.txt", "d");
            write(t + "/x/y/z/e.txt", "e");
            write(t + "/w/f.txt", "f");
            MountGuard busy(dir.path() + "/decoy", t + "/x/y/busy.txt", nullptr, MS_BIND);
            QVERIFY(busy.ok());
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), true), qint64(EBUSY));
            QCOMPARE(Junk::listTree(t), (QStringList{"x", "x/y", "x/y/busy.txt"}));
        }
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), true), 0);

        // Two failures: the code of the one attempted first (files before subfolders).
        {
            write(dir.path() + "/ro-source/kept.txt", "kept");
            write(t + "/a/placeholder", "");
            write(t + "/z.txt", "z");
            MountGuard readOnly(dir.path() + "/ro-source", t + "/a", nullptr, MS_BIND | MS_RDONLY);
            MountGuard busy(dir.path() + "/decoy", t + "/z.txt", nullptr, MS_BIND);
            QVERIFY(readOnly.ok() && busy.ok());
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), true), qint64(EBUSY));
            // Named itself, the bound folder is a mount point like any other (same device or not): refused
            // whole.
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t + "/a"), true), qint64(EXDEV));
            QVERIFY(QFile::exists(dir.path() + "/ro-source/kept.txt"));
        }
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), true), 0);

        // Another file system mounted inside the tree is left whole.
        {
            write(t + "/f.txt", "f");
            QDir().mkpath(t + "/mnt");
            MountGuard other("tmpfs", t + "/mnt", "tmpfs", 0);
            QVERIFY(other.ok());
            write(t + "/mnt/precious.txt", "precious");
            // Named itself, it is refused whole.
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t + "/mnt"), true), qint64(EXDEV));
            QCOMPARE(Junk::listTree(t), (QStringList{"f.txt", "mnt", "mnt/precious.txt"}));
            QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), true), qint64(EBUSY));
            QCOMPARE(Junk::listTree(t), (QStringList{"mnt", "mnt/precious.txt"}));
        }
        QCOMPARE(Module1::DeleteEntireFolder(FolderItem(t), true), 0);
        QVERIFY(!QFileInfo::exists(t));
    }
};

PX_TEST_GUILESS_MAIN(TestVolumes)
#include "test_volumes.moc"
