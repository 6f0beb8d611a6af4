// The preferences and window-frame files where the storage is hostile: a full disk, a link where a
// file is to be set aside.

#include "common/Preferences.h"
#include "common/TestMain.h"
#include "core/Module1.h"
#include "core/WindowFrames.h"
#include "platform/Dialogs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Returns the marker "<unreadable>" when the file cannot be opened, so the comparison with real
// contents fails visibly instead of matching an empty array.
static QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Everything in a folder, links and hidden files included.
static QStringList entries(const QString &dir)
{
    // Sorted by name, so the results can be compared with literal lists.
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                               QDir::Name);
}

// There is no shared config folder; each case sets up its own folder and environment.
class TestPreferencesStorage : public QObject {
    Q_OBJECT

    QStringList m_boxes;

private slots:
    void initTestCase()
    {
        Dialogs::setMessageBoxHandler([this](const QString &t) { m_boxes << t; });
    }

    void init()
    {
        resetPreferences();
        m_boxes.clear();
    }

    void fullDiskKeepsTheOldFiles()
    {
        if (::geteuid() != 0)
            PX_CANNOT_RUN(QStringLiteral("mounting a small tmpfs needs root"));
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString config = base.filePath("config");
        QVERIFY(QDir().mkpath(config));
        // A 64 KiB tmpfs is small enough for dd to fill. The guard unmounts it on every exit.
        QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", config}), 0);
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {config}); });
        // The config folder as a user has it: below XDG_CONFIG_HOME.
        qunsetenv("PURVANEX_CONFIG_DIR");
        qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
        const QString folder = config + "/purvanex";
        QCOMPARE(QFileInfo(Module1::PrefsFilePath()).absolutePath(), folder);

        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileList = "notes.txt,draft.doc";
        Module1::PrefsWrite();
        QWidget window;
        window.setGeometry(100, 120, 300, 200);
        WindowFrames::save(&window, "Frame");
        QVERIFY(m_boxes.isEmpty());
        const QByteArray prefs = contents(Module1::PrefsFilePath());
        const QByteArray frames = contents(WindowFrames::filePath());
        QVERIFY(prefs.contains("notes.txt,draft.doc"));
        QVERIFY(frames.contains("Frame"));

        // dd writes zeros until no room is left, so its exit status is ignored. statvfs then
        // confirms that no blocks are left.
        QProcess::execute("dd", {"if=/dev/zero", "of=" + config + "/filler", "bs=4096"});
        struct statvfs fs {};
        QCOMPARE(::statvfs(qPrintable(config), &fs), 0);
        QCOMPARE(fs.f_bavail, fsblkcnt_t(0));

        Module1::EnableNotify = true;
        // The write fails with a single message and leaves the old file byte-for-byte.
        Module1::PrefsWrite();
        QCOMPARE(m_boxes, QStringList{"Can not write preferences"});
        QCOMPARE(contents(Module1::PrefsFilePath()), prefs);
        window.setGeometry(140, 160, 320, 220);
        // Saving the frames also fails, and the old frames file stays as it was.
        WindowFrames::save(&window, "Frame");
        QCOMPARE(contents(WindowFrames::filePath()), frames);
        QCOMPARE(m_boxes.size(), 1); // the frames are saved without a word
        // No temporary or partial file is left behind in the folder.
        QCOMPARE(entries(folder), (QStringList{"preferences.json", "window-frames.json"}));

        // Once there is room again, the next change stores what the user set meanwhile.
        QVERIFY(QFile::remove(config + "/filler"));
        Module1::DeleteThumbsDB = true;
        // With room again, this write also stores EnableNotify, which was set while the disk was
        // full; no new message is shown.
        Module1::PrefsWrite();
        QCOMPARE(m_boxes.size(), 1);
        resetPreferences();
        Module1::PrefsRead();
        QCOMPARE(Module1::EnableNotify, true);
        QCOMPARE(Module1::DeleteThumbsDB, true);
        QCOMPARE(Module1::DirFileListItems, (QStringList{"notes.txt", "draft.doc"}));
    }

    void setAsideNeverFollowsALink()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        const QString folder = base.filePath("purvanex");
        const QString outside = base.filePath("outside");
        QVERIFY(QDir().mkpath(folder) && QDir().mkpath(outside));
        qputenv("PURVANEX_CONFIG_DIR", folder.toLocal8Bit());
        const QByteArray bytes("{\"DirFileList\": \"keep,me\", \"PlaySound\": fal");
        {
            QFile f(Module1::PrefsFilePath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // A dangling link, pointing out of the folder, at every name a set-aside in the next
        // half minute would take.
        QStringList links;
        const QDateTime now = QDateTime::currentDateTime();
        // One link for each second from one before now to 29 after. Each points at a file named 0
        // to 30 in outside, none of which exists.
        for (int s = -1; s < 30; ++s) {
            const QString name =
                "preferences.unreadable-" + now.addSecs(s).toString("yyyy-MM-dd-HHmmss") + ".json";
            const QString target = outside + "/" + QString::number(s + 1);
            QCOMPARE(::symlink(qPrintable(target), qPrintable(folder + "/" + name)), 0);
            links << name;
        }

        // The unreadable file has to be moved aside under a name that is not one of the links.
        Module1::PrefsRead();

        // An empty outside folder shows that no write went through a link.
        QCOMPARE(entries(outside), QStringList{});
        QStringList kept;
        for (const QString &name : entries(folder)) {
            struct stat st {};
            QCOMPARE(::lstat(qPrintable(folder + "/" + name), &st), 0);
            if (S_ISLNK(st.st_mode))
                QVERIFY2(links.contains(name), qPrintable(name));
            else
                kept << name;
        }
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept[0].startsWith("preferences.unreadable-"), qPrintable(kept[0]));
        QCOMPARE(contents(folder + "/" + kept[0]), bytes);
        // Every link is still there, plus the one set-aside file; preferences.json itself is gone.
        QCOMPARE(entries(folder).size(), links.size() + 1);
        QCOMPARE(m_boxes, QStringList{"The preferences could not be read. They were set aside as '" + folder +
                                      "/" + kept[0] + "'; Purvanex starts with the default settings."});
        QVERIFY(Module1::DirFileListItems.isEmpty());
    }
};

PX_TEST_MAIN(TestPreferencesStorage)
#include "test_preferences_storage.moc"
