// End to end: the main window in this process, the real worker executables on real local sockets,
// the stand-in tools on PATH and real FUSE-mounted volumes. A volume is handed over as a real drag
// and drop on the drop target, the Clean button is clicked, and the timers run at their own pace.
#include "cleaning/Indexlet.h"
#include "cleaning/Window1.h"
#include "common/OwnBundle.h"
#include "common/TestEnvironment.h"
#include "common/TextFit.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Pictures.h"
#include "e2e/VolumeDrag.h"
#include "fixtures/MountList.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Localization.h"
#include "platform/MountTable.h"
#include "platform/Probe.h"
#include "platform/SystemRoots.h"
#include "volumeinfo/WindowVolumeInfo.h"
#include "volumes/Volume.h"

#include <QAction>
#include <QDBusConnection>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using Kind = TestVolume::Kind;

namespace {

// The path of the volume the window holds; empty while it holds none. Asking the Nil item itself would
// throw, which ends the whole run rather than the case.
QString chosenPath()
{
    return Module1::HDDFolder.isNil() ? QString() : Module1::HDDFolder.nativePath();
}

// Every file given, with all of its parent folders.
QStringList withParents(const QStringList &files)
{
    QStringList out;
    for (const QString &f : files) {
        out << f;
        for (QString d = QFileInfo(f).path(); d != QLatin1String("."); d = QFileInfo(d).path())
            out << d;
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

// The log of a run: each line behind a form feed, nothing else.
QString logOf(const QStringList &lines)
{
    QString out;
    for (const QString &l : lines)
        out += u'\f' + l;
    return out;
}

QStringList stepLines(bool thumbs, bool vbt5, bool userFiles, bool german = false)
{
    QStringList l{german ? u"Dateien löschen: „.DS_Store“"_qs : "Delete folder '.DS_Store'..."};
    if (thumbs)
        l << (german ? u"Dateien löschen: „Thumbs.db“"_qs : "Delete Thumbs.db");
    if (german)
        l << u"Ordner löschen: „TrueDelete“"_qs << u"Eintrag löschen: „.apdisk“"_qs
          << u"Ordner löschen: „.TemporaryItems“"_qs << u"Befehl ausführen: „dot_clean -m“"_qs
          << u"Ordner löschen: „.Trashes“"_qs << u"Ordner löschen: „.fseventsd“"_qs;
    else
        l << "Delete folder TrueDelete"
          << "Delete entry .apdisk"
          << "Delete folder.TemporaryItems"
          << "Clean volume with command 'dot_clean -m'..."
          << "Delete folder '.Trashes'...\""
          << "Delete folder '.fseventsd'...";
    if (vbt5)
        l << (german ? u"VirusBarrier®-Datei löschen: „.vbt5“"_qs : u"Delete (VirusBarrier®) .vbt5 file"_qs);
    if (userFiles)
        l << (german ? u"Dateien Ihrer eigenen Liste löschen"_qs : "Delete user specific files");
    return l;
}

// What a cleaning with the default settings leaves: the user's data, and the junk of the optional steps.
QStringList keptByDefault(const Junk::Layout &layout)
{
    QStringList kept = layout.userData + layout.userNamed;
    for (const QString &j : layout.otherJunk)
        if (j.endsWith("Thumbs.db") || j == ".vbt5")
            kept << j;
    return kept;
}

// An entry as the kernel writes it in its mount table: blanks, tabs, newlines and backslashes as \ooo.
QByteArray mountInfoLine(const MountEntry &e)
{
    const auto field = [](const QString &text) {
        QByteArray out;
        for (const char c : QFile::encodeName(text)) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
                out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
            else
                out += c;
        }
        return out;
    };
    return QByteArray::number(e.mountId) + " 1 " + e.devNumber.toLatin1() + ' ' + field(e.root) + ' ' +
           field(e.mountPoint) + ' ' + e.options.toLatin1() + " - " + field(e.type) + ' ' + field(e.source) +
           " rw\n";
}

QList<QByteArray> sorted(const QHash<QString, QByteArray> &sums)
{
    QStringList keys = sums.keys();
    keys.sort();
    QList<QByteArray> out;
    for (const QString &k : keys)
        out << k.toUtf8() + ' ' + sums.value(k);
    return out;
}

// Set in a child of this test: the mount point of the volume it cleans as the application does.
const char cleaningChild[] = "PX_E2E_CLEANING_CHILD";

// The processes whose command line names the path, by process ID.
QList<qint64> processesNaming(const QString &path)
{
    QList<qint64> found;
    const QByteArray name = QFile::encodeName(path);
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(name))
            found << id;
    }
    return found;
}

// The application's part in a cleaning that the test ends from outside: the main window takes the
// volume and cleans it; the test's own tools come first on its commands' path.
int cleanInChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bundle::putToolsOnPath();
    qputenv("PATH", qgetenv("PX_E2E_TOOLS") + ':' + qgetenv("PATH"));
    Dialogs::setMessageBoxHandler(
        [](const QString &text) { std::fprintf(stderr, "box: %s\n", qPrintable(text)); });
    Window1 *w = Window1::instance();
    w->show();
    w->CanvasHDD_DropObject(FolderItem(qEnvironmentVariable(cleaningChild)));
    if (Module1::HDDFolder.isNil() || Module1::HDDFolder.nativePath() != qEnvironmentVariable(cleaningChild))
        return 3;
    w->PushButtonClean_Pressed();
    return app.exec();
}

} // namespace

// The desktop's notification service, as far as the cleaning uses it: it keeps each text it is sent.
class NotificationRecorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList texts;

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body,
                const QStringList &, const QVariantMap &, int)
    {
        texts << body;
        return uint(texts.size());
    }
};

class TestE2EClean : public QObject {
    Q_OBJECT

    QTemporaryDir m_scratch;
    OwnBundle m_bundle;
    QString m_gate;           // while this file exists, no worker process can start
    QStringList m_boxes;      // texts of the message boxes shown
    QStringList m_dialogDirs; // folders the folder dialog was opened in
    bool m_german = false;    // the run's texts are German
    QString m_dialogAnswer;
    NotificationRecorder m_notifications;
    QDBusConnection m_bus{QString()};
    QHash<QString, QStringList> m_fresh; // mount point -> entries before any file was written

    // Fills the volume with junk and user data, noting first what the fresh volume shows.
    Junk::Layout populate(const TestVolume &vol, const QStringList &userNames = {"secret.tmp"})
    {
        m_fresh.insert(vol.mountPoint(), Junk::listTree(vol.mountPoint()));
        return Junk::populate(vol.mountPoint(), userNames);
    }

    Window1 *window() { return Window1::instance(); }

    // A case once with external disks off and once with them on.
    static void externalDisksRows()
    {
        QTest::addColumn<bool>("externalDisks");
        QTest::newRow("external disks off") << false;
        QTest::newRow("external disks on") << true;
    }

    bool drop(const QString &path) { return dragOntoDropTarget(window(), path); }

    bool samePicture(const QPixmap &a, const QPixmap &b) { return !a.isNull() && a.toImage() == b.toImage(); }

    // The name field shows the volume's one name: its label (every test volume has one).
    void verifyTaken(const TestVolume &vol, const QString &personality)
    {
        const QString shownName = vol.label();
        Window1 *w = window();
        QCOMPARE(chosenPath(), vol.mountPoint());
        QVERIFY(!w->PushButtonClean->isHidden());
        QVERIFY(!w->cvInfo->isHidden());
        QVERIFY(w->MnuVolumeInfo()->isVisible());
        QCOMPARE(w->LabelFSType->text(), personality);
        QCOMPARE(w->TextFieldFolderName->text(), shownName);
        QCOMPARE(w->TextFieldFolderName->toolTip(), w->TextFieldFolderName->text());
        QCOMPARE(w->ProtokollText->Text(), QString());
    }

    // Clicks Clean and waits for the end of the run.
    void cleanAndWait()
    {
        Window1 *w = window();
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QVERIFY(w->isCleaning());
        QVERIFY(w->PushButtonClean->isHidden());
        QVERIFY(!w->ProgressWheel1->isHidden());
        QCOMPARE(w->cursor().shape(), Qt::WaitCursor);
        QCOMPARE(w->LabelFSType->text(), m_german ? u"Wird bereinigt …"_qs : u"Cleaning..."_qs);
        QCOMPARE(w->TextFieldFolderName->text(), chosenPath());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), ToolWaitMs);
    }

    void verifyReset()
    {
        Window1 *w = window();
        QVERIFY(w->ProgressWheel1->isHidden());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!w->TimerClean->isActive());
        QVERIFY(!w->TimerWorker->isActive());
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), PurvanexIconAbout128()));
        QVERIFY(w->TextFieldFolderName->isHidden());
        QCOMPARE(w->TextFieldFolderName->text(), QString());
        QCOMPARE(w->LabelFSType->text(),
                 m_german ? u"Bereinigung abgeschlossen"_qs : u"Cleaning process is finished"_qs);
        QVERIFY(!w->MnuVolumeInfo()->isVisible());
        QVERIFY(w->PushButtonClean->isHidden());
    }

    // Mounts the cleaned volume again (read-only) and compares its whole tree and its user data.
    void verifyContent(TestVolume &vol, const QStringList &expectedFiles,
                       const QHash<QString, QByteArray> &sums)
    {
        // What a fresh volume already shows (fusefat lists the label entry as a file) stays as well.
        const QStringList fresh = m_fresh.value(vol.mountPoint());
        QVERIFY(!vol.isMounted());
        QVERIFY2(vol.remount(true), qPrintable(vol.error()));
        const QStringList tree = Junk::listTree(vol.mountPoint());
        const QStringList expected = withParents(expectedFiles + fresh);
        QStringList extra, missing;
        for (const QString &p : tree)
            if (!expected.contains(p))
                extra << p;
        for (const QString &p : expected)
            if (!tree.contains(p))
                missing << p;
        QVERIFY2(extra.isEmpty() && missing.isEmpty(),
                 qPrintable("left over: " + extra.join(", ") + "; gone: " + missing.join(", ")));
        QCOMPARE(sorted(Junk::checksums(vol.mountPoint(), sums.keys())), sorted(sums));
    }

    // A bundle of the test's own whose worker executables wait while the gate file exists.
    void makeGatedBundle()
    {
        QVERIFY(m_bundle.make());
        m_gate = m_scratch.path() + "/gate";
        for (const char *name :
             {"Indexlet", "Runlet1", "Runlet2", "Runlet3", "Runlet4", "Runlet5", "Runlet6"}) {
            const QString real = m_bundle.sharedWorker(QLatin1String(name));
            QVERIFY2(QFileInfo(real).isExecutable(), qPrintable(real));
            const QString own = m_gate + '-' + QLatin1String(name);
            QVERIFY(m_bundle.scriptWorker(QLatin1String(name),
                                          ("while [ -e '" + m_gate + "' ] || [ -e '" + own +
                                           "' ]; do sleep 0.05; done\n[ -e '" + own +
                                           ".crash' ] && kill -SEGV $$\nexec '" + real + "' \"$@\"\n")
                                              .toUtf8()));
        }
        QCOMPARE(Bundle::contentsDir(), m_bundle.contents());
    }

    // While closed, no worker process (or only those of the named worker) can start.
    void setGate(bool closed, const QString &worker = QString())
    {
        const QString gate = worker.isEmpty() ? m_gate : m_gate + '-' + worker;
        if (closed) {
            QFile f(gate);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QFile::remove(gate));
        }
    }

    void setRunletGates(bool closed)
    {
        for (int k = 1; k <= 6; ++k)
            setGate(closed, QStringLiteral("Runlet%1").arg(k));
    }

    // The named worker's processes crash as they start.
    void setCrashing(const QString &worker, bool crashing)
    {
        QFile f(m_gate + '-' + worker + ".crash");
        if (crashing)
            QVERIFY(f.open(QIODevice::WriteOnly));
        else
            f.remove();
    }

    // A run that ended as a failure without an unmount: the failure line last, the window reset and
    // ready for a new volume.
    void verifyFailedWithoutUnmount()
    {
        Window1 *w = window();
        QVERIFY(!w->isCleaning());
        QVERIFY(w->ProtokollText->Text().endsWith("\f" + failedText()));
        QVERIFY(!w->ProtokollText->Text().contains("Umount volume"));
        QVERIFY(!w->ProtokollText->Text().contains("Failed to eject"));
        QVERIFY(m_boxes.isEmpty());
        QCOMPARE(w->LabelFSType->text(), failedText());
        QVERIFY(w->ProgressWheel1->isHidden());
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(!w->TimerClean->isActive());
        QVERIFY(!w->TimerWorker->isActive());
    }

    static QString failedText() { return QStringLiteral("Cleaning failed"); }
    static QString goneText()
    {
        return QStringLiteral("The volume was removed or replaced: nothing more was done");
    }
    static QString mountedText(const QString &item)
    {
        return "'" + item + QStringLiteral("' stayed: something else is mounted there");
    }

    // Files as a user keeps them and as a cleaning would remove them, below root.
    static QStringList placeBait(const QString &root)
    {
        const QStringList bait = {".DS_Store",    "sub/.DS_Store", "Thumbs.db",         "._photo.jpg",
                                  "TrueDelete/x", ".apdisk",       ".TemporaryItems/y", ".Trashes/501/y",
                                  ".fseventsd/z", "secret.tmp",    "photo.jpg"};
        for (const QString &b : bait)
            writeFile(root + '/' + b, b.contains("._") ? Junk::appleDoubleBytes() : b.toUtf8() + " is mine");
        return bait;
    }

    // Every file below root with its digest.
    static QList<QByteArray> filesAndSums(const QString &root)
    {
        QStringList files;
        for (const QString &p : Junk::listTree(root))
            if (QFileInfo(root + '/' + p).isFile())
                files << p;
        return sorted(Junk::checksums(root, files));
    }

    // A sysfs tree in which the volume's block device is a partition of a fixed, non-removable disk.
    QString fixedDiskSys(const QString &device)
    {
        struct stat st {};
        if (::stat(QFile::encodeName(device).constData(), &st) != 0)
            return {};
        const QString number = QStringLiteral("%1:%2").arg(major(st.st_rdev)).arg(minor(st.st_rdev));
        const QString sys = m_scratch.path() + "/sys-fixed-" + QString(number).replace(u':', u'-');
        const QString disk = sys + "/devices/pci0000:00/ata1/block/sdz";
        QDir().mkpath(disk + "/sdz1");
        QDir().mkpath(sys + "/class/block");
        QDir().mkpath(sys + "/dev/block");
        const auto write = [](const QString &path, const QByteArray &text) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write(text);
        };
        write(disk + "/removable", "0\n");
        write(disk + "/ro", "0\n");
        write(disk + "/sdz1/partition", "1\n");
        write(disk + "/sdz1/ro", "0\n");
        write(disk + "/sdz1/dev", number.toUtf8() + '\n');
        QFile::link(disk, sys + "/class/block/sdz");
        QFile::link(disk + "/sdz1", sys + "/class/block/sdz1");
        QFile::link(disk + "/sdz1", sys + "/dev/block/" + number);
        return sys;
    }

    // The texts of the run are in this language from now on.
    void setLanguage(const QByteArray &language)
    {
        qputenv("PURVANEX_LANGUAGE", language);
        Localization::reset();
        m_german = language.startsWith("de");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_scratch.isValid());
        makeGatedBundle();
        Bundle::putToolsOnPath();
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "recorder");
        QVERIFY2(m_bus.isConnected(), "a private session bus is needed");
        QVERIFY(m_bus.registerObject("/org/freedesktop/Notifications", &m_notifications,
                                     QDBusConnection::ExportAllSlots));
        QVERIFY(m_bus.registerService("org.freedesktop.Notifications"));
        Dialogs::setMessageBoxHandler([this](const QString &text) { m_boxes << text; });
        Dialogs::setFolderHandler([this](const QString &, const QString &startDir) {
            m_dialogDirs << startDir;
            return m_dialogAnswer;
        });
    }

    void init()
    {
        setLanguage("en-us");
        delete Window1::existing();
        Module1::HDDFolder = FolderItem();
        Module1::FileSystemType.clear();
        Module1::OutName.clear();
        Module1::EnableDisabledHDD = false;
        Module1::EnableNotify = false;
        Module1::PlaySound = false;
        Module1::DeleteThumbsDB = false;
        Module1::DeleteVBT5File = false;
        Module1::DeleteUserSelectedFiles = false;
        Module1::DirFileListItems.clear();
        Module1::Debug = false;
        Module1::WindowVolumeInfoOpen = false;
        m_boxes.clear();
        m_notifications.texts.clear();
        m_dialogDirs.clear();
        m_dialogAnswer.clear();
        QVERIFY(window()->isVisible());
    }

    void cleanup()
    {
        Probe::setListener({});
        SystemRoots::reset();
        for (const QString &gate : QDir(m_scratch.path()).entryList({"gate*"}, QDir::Files))
            QFile::remove(m_scratch.path() + '/' + gate);
        // A run cut short by a failed check must not act on the next test's volumes.
        if (Window1 *w = Window1::existing()) {
            w->TimerClean->stop();
            w->TimerWorker->stop();
            delete w;
        }
    }

    // Every option on, a user list with a blank, a quote and "*", a volume name with a blank and a
    // quote: the log holds every step in order, every piece of junk is gone, the user's data is
    // byte-identical, the volume is unmounted and the window is empty again. In German every name of
    // the log and the notifications stands in German quotation marks, one blank before it.
    void fat32WithEveryOption_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("unmounted");
        QTest::addColumn<QStringList>("notified");
        QTest::newRow("English") << QByteArray("en-us") << u"Umount volume 'CARD A'"_qs
                                 << QStringList{"Delete Thumbs.db",
                                                "Delete folder TrueDelete",
                                                "Delete entry .apdisk",
                                                "Delete folder TemporaryItems",
                                                "Clean volume with command 'dot_clean -m'...",
                                                "Delete folder '.Trashes'...\"",
                                                u"Delete (VirusBarrier®) .vbt5 file"_qs,
                                                "Delete user specific files"};
        QTest::newRow("German") << QByteArray("de") << u"Das Medium „CARD A“ wurde ausgeworfen"_qs
                                << QStringList{u"Dateien löschen: „Thumbs.db“"_qs,
                                               u"Ordner löschen: „TrueDelete“"_qs,
                                               u"Eintrag löschen: „.apdisk“"_qs,
                                               u"Ordner löschen: „TemporaryItems“"_qs,
                                               u"Befehl ausführen: „dot_clean -m“"_qs,
                                               u"Ordner löschen: „.Trashes“"_qs,
                                               u"VirusBarrier®-Datei löschen: „.vbt5“"_qs,
                                               u"Dateien Ihrer eigenen Liste löschen"_qs};
    }
    void fat32WithEveryOption()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, unmounted);
        QFETCH(QStringList, notified);
        setLanguage(language);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "Card 'A'");
        const Junk::Layout layout =
            populate(vol, {QStringLiteral("my notes.tmp"), QStringLiteral("it's.tmp")});
        // Would go if "my notes.tmp" fell apart into two words, or "*" were a pattern.
        const QStringList bait = {"my", "notes.tmp", "it", "s.tmp"};
        for (const QString &b : bait) {
            QFile f(vol.mountPoint() + "/Documents/" + b);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("bait " + b.toUtf8());
        }
        QStringList userData = layout.userData;
        for (const QString &b : bait)
            userData << "Documents/" + b;
        const auto sums = Junk::checksums(vol.mountPoint(), userData);

        Module1::DeleteThumbsDB = true;
        Module1::DeleteVBT5File = true;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = {"my notes.tmp", "it's.tmp", "*"};
        Module1::EnableNotify = true;

        QVERIFY(drop(vol.mountPoint()));
        verifyTaken(vol, "MS-DOS FAT32");
        cleanAndWait();

        QCOMPARE(Module1::OutName, QString("CARD A"));
        QCOMPARE(window()->ProtokollText->Text(), logOf(stepLines(true, true, true, m_german) << unmounted));
        QVERIFY(m_boxes.isEmpty());
        verifyReset();
        // Every step but the .DS_Store and .fseventsd steps is announced; the .TemporaryItems step in
        // words of its own.
        QTRY_COMPARE(m_notifications.texts, notified);
        verifyContent(vol, userData, sums);
    }

    // The default settings: the optional steps neither log nor act. The index job, whose output is not
    // empty, completes once: that stops all of its processes, so its whole line ran once in each
    // process that had asked before, at least once and at most once per process.
    void defaultSettings_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("personality");
        QTest::addColumn<bool>("named"); // the mount names its device; else as mounted by hand, without
        QTest::newRow("exFAT") << int(Kind::ExFat) << "ExFAT" << true;
        QTest::newRow("FAT32") << int(Kind::Fat32) << "MS-DOS FAT32" << true;
        QTest::newRow("FAT16") << int(Kind::Fat16) << "MS-DOS FAT16" << true;
        QTest::newRow("FAT32 mounted without naming its device")
            << int(Kind::Fat32) << "MS-DOS FAT32" << false;
    }
    void defaultSettings()
    {
        QFETCH(int, kind);
        QFETCH(QString, personality);
        QFETCH(bool, named);
        TestVolume::Options options;
        if (!named)
            options.fsname = QString();
        PX_MAKE_VOLUME(vol, Kind(kind), "Stick 2", options);
        QCOMPARE(mountSourceOf(vol.mountPoint()) == vol.device(), named);
        const Junk::Layout layout = populate(vol);
        const QStringList kept = keptByDefault(layout);
        const auto sums = Junk::checksums(vol.mountPoint(), kept);
        // A kernel that does not tell a FUSE driver's connection leaves such a mount without a device:
        // it is refused, and why.
        if (!named && !vol.driverConnectionTold()) {
            const QStringList all = Junk::listTree(vol.mountPoint());
            QVERIFY(drop(vol.mountPoint()));
            QCOMPARE(window()->LabelFSType->text(), QString("The system does not name this volume's device"));
            QVERIFY(Module1::HDDFolder.isNil());
            QVERIFY(window()->PushButtonClean->isHidden());
            QCOMPARE(Junk::listTree(vol.mountPoint()), all);
            return;
        }
        QStringList indexCalls;
        Probe::setListener([&](Probe::Kind k, const QString &what, bool ended) {
            if (k == Probe::Kind::Command && !ended && what == Indexlet::instance()->RunletCMD)
                indexCalls << what;
        });
        QSignalSpy indexCompleted(Indexlet::instance(), &Worker::JobCompleted);

        QVERIFY(drop(vol.mountPoint()));
        verifyTaken(vol, personality);
        cleanAndWait();
        Probe::setListener({});

        QCOMPARE(window()->ProtokollText->Text(),
                 logOf(stepLines(false, false, false) << "Umount volume '" + vol.label() + "'"));
        verifyReset();
        QCOMPARE(indexCompleted.count(), 1);
        QVERIFY2(!indexCalls.isEmpty() && indexCalls.size() <= Indexlet::instance()->processes().size(),
                 qPrintable(QString::number(indexCalls.size())));
        verifyContent(vol, kept, sums);
    }

    // A file system other than FAT or exFAT is refused by the file-system check, whichever driver
    // mounted it; the info line gets its type back on the info-line timer's next tick, not the type of
    // the volume before.
    void ext4IsRefused_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::newRow("through FUSE") << Kind::Ext4;
        QTest::newRow("by the kernel") << Kind::KernelExt4;
    }
    void ext4IsRefused()
    {
        QFETCH(Kind, kind);
        PX_MAKE_VOLUME(vol, kind, "linux");
        Module1::FileSystemType = "MS-DOS FAT32";
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes with FAT16/32, NTFS or ExFAT"));
        QCOMPARE(Module1::FileSystemType, QString("ext4"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->PushButtonClean->isHidden());
        QVERIFY(w->cvInfo->isHidden());
        QVERIFY(!w->MnuVolumeInfo()->isVisible());
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), PurvanexIconAbout128()));
        QVERIFY(w->TimerInfoLine->isActive());
        QCOMPARE(w->TimerInfoLine->interval(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(w->LabelFSType->text(), QString("ext4"), 30000);
    }

    // A read-only FAT volume after an accepted one: refused with its name, the earlier volume stays
    // chosen and the ways to its facts stay open.
    void readOnlyIsRefused()
    {
        PX_MAKE_VOLUME(good, Kind::Fat16, "GOOD");
        TestVolume::Options ro;
        ro.readOnly = true;
        TestVolume locked(Kind::Fat16, "Locked One", ro);
        QVERIFY2(locked.ok(), qPrintable(locked.error()));
        Window1 *w = window();
        QVERIFY(drop(good.mountPoint()));
        verifyTaken(good, "MS-DOS FAT16");

        QVERIFY(drop(locked.mountPoint()));
        QCOMPARE(w->LabelFSType->text(), QString("Selected media: LOCKED ONE is not writeable"));
        QCOMPARE(chosenPath(), good.mountPoint());
        QVERIFY(w->PushButtonClean->isHidden());
        QVERIFY(w->TextFieldFolderName->isHidden());
        QVERIFY(!w->cvInfo->isHidden());
        QVERIFY(w->MnuVolumeInfo()->isVisible());
    }

    // A folder inside a volume is no volume: a drag of it is not taken, and the info line says why as
    // it does for the folder dialog; the refused drag ends (released or taken away) without wiping it.
    // Handed over anyway (or chosen in the folder dialog) it is refused at the volume test.
    void folderIsNoVolume()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat16, "HASDIR");
        const QString folder = vol.mountPoint() + "/Photos";
        QVERIFY(QDir().mkpath(folder));
        Window1 *w = window();
        QVERIFY(!drop(folder));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(w->TimerInfoLine->isActive());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(w->CanvasHDD, &leave);
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());

        w->CanvasHDD_DropObject(FolderItem(folder));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());

        m_dialogAnswer = folder;
        QVERIFY(w->_MnuOpenVolume_Action());
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->PushButtonClean->isHidden());
        QVERIFY(!w->MnuVolumeInfo()->isVisible());
    }

    // A volume that goes away while its drag hovers (unmounted, its folder removed) and is then
    // dropped: refused as no volume, with the window back in its empty state.
    void volumeGoneWhileDragged_data() { externalDisksRows(); }
    void volumeGoneWhileDragged()
    {
        QFETCH(bool, externalDisks);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "LEAVING");
        Module1::EnableDisabledHDD = externalDisks;
        Window1 *w = window();
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(vol.mountPoint())});
        QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(w->CanvasHDD, &enter);
        QVERIFY(enter.isAccepted());
        QCOMPARE(w->TextFieldFolderName->text(), QString("LEAVING"));

        const QByteArray at = QFile::encodeName(vol.mountPoint());
        QCOMPARE(::umount2(at.constData(), MNT_DETACH), 0);
        QCOMPARE(::rmdir(at.constData()), 0);
        // Put back for the fixture to take down.
        const auto restore = qScopeGuard([&] { QDir().mkpath(vol.mountPoint()); });

        QDragMoveEvent move(QPoint(70, 70), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(w->CanvasHDD, &move);
        QVERIFY(move.isAccepted());
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), hardDiskStop128()));
        QDropEvent dropped(QPointF(70, 70), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                           Qt::NoModifier);
        QCoreApplication::sendEvent(w->CanvasHDD, &dropped);
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(w->TimerInfoLine->isActive());
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), PurvanexIconAbout128()));
        QVERIFY(w->TextFieldFolderName->isHidden());
        QCOMPARE(w->TextFieldFolderName->text(), QString());
        QVERIFY(w->PushButtonClean->isHidden());
        QVERIFY(w->cvInfo->isHidden());
        QVERIFY(!w->MnuVolumeInfo()->isVisible());
        QVERIFY(Module1::HDDFolder.isNil());
    }

    // A volume whose mount point is named with bytes that are no UTF-8 cannot be named by this
    // application: its drag is taken, and the drop refused with the volume test's message, never
    // ignored.
    void mountPointNamedWithoutUtf8IsRefusedWithAMessage_data() { externalDisksRows(); }
    void mountPointNamedWithoutUtf8IsRefusedWithAMessage()
    {
        QFETCH(bool, externalDisks);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "CARD");
        const QByteArray at = QFile::encodeName(m_scratch.path()) + "/card-\xff\xfe";
        QCOMPARE(::mkdir(at.constData(), 0755), 0);
        const bool bound = ::mount(QFile::encodeName(vol.mountPoint()).constData(), at.constData(), nullptr,
                                   MS_BIND, nullptr) == 0;
        const auto unmount = qScopeGuard([&] {
            if (bound)
                ::umount2(at.constData(), MNT_DETACH);
            ::rmdir(at.constData());
        });
        QVERIFY(bound);
        Module1::EnableDisabledHDD = externalDisks;
        Window1 *w = window();
        QVERIFY(dragOntoDropTarget(w, QUrl::fromEncoded("file://" + at.toPercentEncoding("/"))));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->PushButtonClean->isHidden());
    }

    // Only the whole of a FAT or exFAT file system is a volume: a folder of one bound elsewhere, a tmpfs
    // given its loop device as source, or a pass-through of a folder on the system disk whose driver
    // holds the card's device (a descriptor it inherited), dropped or chosen in the folder dialog, is
    // refused as no volume, and nothing of it is touched.
    void onlyAWholeFatFileSystemIsTaken_data()
    {
        QTest::addColumn<QString>("what"); // "bind", "tmpfs", "pass-through" or "image copy"
        QTest::newRow("a folder of a volume bound elsewhere") << "bind";
        QTest::newRow("a tmpfs with the loop device as its source") << "tmpfs";
        QTest::newRow("a pass-through whose driver holds the card's device") << "pass-through";
        QTest::newRow("a copy of a plain card's image on the system disk, named like the card")
            << "image copy";
    }
    void onlyAWholeFatFileSystemIsTaken()
    {
        QFETCH(QString, what);
        TestVolume::Options options;
        if (what == "image copy")
            options.fsname = QString(); // mounted plainly, as by hand
        PX_MAKE_VOLUME(vol, Kind::Fat32, "WHOLE", options);
        QVERIFY(writeFile(vol.mountPoint() + "/photos/a.jpg", "photo"));
        const QString at = m_scratch.path() + "/" + QString(what).replace(' ', '-');
        QVERIFY(QDir().mkpath(at));
        const QByteArray atName = QFile::encodeName(at);
        QProcess passThrough;
        if (what == "image copy") {
            QVERIFY(writeFile(vol.mountPoint() + "/.DS_Store", "the card's"));
            QVERIFY(writeFile(vol.mountPoint() + "/.Trashes/501/old.txt", "the card's"));
            QFile card(vol.device()), backup(m_scratch.path() + "/backup.img");
            QVERIFY(card.open(QIODevice::ReadOnly) && backup.open(QIODevice::WriteOnly));
            // A device's size is not its file's: read to its end.
            for (QByteArray part = card.read(1 << 20); !part.isEmpty(); part = card.read(1 << 20))
                QCOMPARE(backup.write(part), part.size());
            QVERIFY(backup.size() >= 40 << 20);
            backup.close();
            passThrough.start("fusefat",
                              {"-f", "-s", "-o", "rw+,fsname=" + vol.device(), backup.fileName(), at});
            QVERIFY(passThrough.waitForStarted(ToolWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(at + "/.DS_Store"), ToolWaitMs);
        } else if (what == "pass-through") {
            const QString data = m_scratch.path() + "/data";
            QVERIFY(writeFile(data + "/.DS_Store", "the system disk's"));
            QVERIFY(writeFile(data + "/.Trashes/501/old.txt", "the system disk's"));
            if (QStandardPaths::findExecutable("bindfs").isEmpty())
                PX_CANNOT_RUN(QStringLiteral("bindfs (scripts/setup installs it)"));
            QVERIFY(mountPassThrough(passThrough, vol.device(), data, at));
        } else {
            const QByteArray source =
                QFile::encodeName(what == "bind" ? vol.mountPoint() + "/photos" : vol.device());
            QCOMPARE(::mount(source.constData(), atName.constData(), what == "bind" ? nullptr : "tmpfs",
                             what == "bind" ? MS_BIND : 0, nullptr),
                     0);
        }
        const auto unmount = qScopeGuard([&] {
            ::umount2(atName.constData(), MNT_DETACH);
            passThrough.waitForFinished(ToolWaitMs);
        });
        QVERIFY(writeFile(at + "/mine.txt", "kept"));
        const QStringList before = Junk::listTree(at);
        Window1 *w = window();

        QVERIFY(drop(at));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->PushButtonClean->isHidden());
        m_dialogAnswer = at;
        QVERIFY(w->_MnuOpenVolume_Action());
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->PushButtonClean->isHidden());
        QCOMPARE(Junk::listTree(at), before);
        QVERIFY(vol.isMounted());
        QVERIFY(what != "image copy" || QFile::exists(vol.mountPoint() + "/.DS_Store"));
    }

    // The volume's file system is also mounted at a second place, bound there or by a second driver on
    // its device: the eject unmounts that mount too, so none is left; when the second mount is busy the
    // eject is reported as failed and the volume stays where it was.
    void ejectLeavesNoMount_data()
    {
        QTest::addColumn<bool>("driver"); // a second driver on the device, else a bind
        QTest::addColumn<bool>("busy");
        QTest::newRow("second mount") << false << false;
        QTest::newRow("second mount busy") << false << true;
        QTest::newRow("second driver") << true << false;
        QTest::newRow("second driver busy") << true << true;
    }
    void ejectLeavesNoMount()
    {
        QFETCH(bool, driver);
        QFETCH(bool, busy);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "SHARED");
        populate(vol);
        const QString second = m_scratch.path() + "/second-mount";
        QVERIFY(QDir().mkpath(second));
        const QByteArray secondName = QFile::encodeName(second);
        if (driver) {
            // Read-only: two writing FAT drivers on one device would spoil each other's table.
            QVERIFY2(vol.mountAgain(second, true), qPrintable(vol.error()));
        } else {
            QCOMPARE(::mount(QFile::encodeName(vol.mountPoint()).constData(), secondName.constData(), nullptr,
                             MS_BIND, nullptr),
                     0);
            QCOMPARE(mountsOfTheFileSystemAt(vol.mountPoint()).size(), 2);
        }
        const auto unmount = qScopeGuard([&] {
            if (!driver)
                ::umount2(secondName.constData(), MNT_DETACH);
        });
        // The second mount's root held open keeps it busy.
        const int held = busy ? ::open(secondName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        const auto release = qScopeGuard([held] {
            if (held >= 0)
                ::close(held);
        });
        QVERIFY(!busy || held >= 0);

        QVERIFY(drop(vol.mountPoint()));
        cleanAndWait();
        const QString log = window()->ProtokollText->Text();
        if (busy) {
            QVERIFY2(log.endsWith("\fFailed to eject the media: SHARED"), qPrintable(log));
            QCOMPARE(m_boxes, QStringList{"Failed to eject the media: "});
            QVERIFY(vol.isMounted());
            QVERIFY(!mountsOfTheFileSystemAt(second).isEmpty());
        } else {
            QVERIFY2(log.endsWith("\fUmount volume 'SHARED'"), qPrintable(log));
            QVERIFY(m_boxes.isEmpty());
            QVERIFY(mountsOfTheFileSystemAt(second).isEmpty());
            QVERIFY(!vol.isMounted());
        }
        verifyReset();
    }

    // A FAT volume on a fixed disk: refused while external disks are off (the drag preview shows the
    // stop picture), taken when they are on.
    void fixedDiskNeedsTheSetting()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "FIXED");
        const QString sys = fixedDiskSys(vol.device());
        QVERIFY(!sys.isEmpty());
        SystemRoots::Roots roots;
        roots.sys = sys;
        SystemRoots::set(roots);
        QVERIFY(!VolumeService::instance().isEjectable(vol.mountPoint()));
        Window1 *w = window();

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(vol.mountPoint())});
        QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->CanvasHDD, &enter);
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), hardDiskStop128()));

        QVERIFY(drop(vol.mountPoint()));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->cvInfo->isHidden());

        Module1::EnableDisabledHDD = true;
        QVERIFY(drop(vol.mountPoint()));
        verifyTaken(vol, "MS-DOS FAT32");
    }

    // A usable volume dragged over the target is previewed with its name; dragged away again it leaves
    // the target empty, though the volume taken before stays chosen.
    void dragOverAndAway()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat16, "Hover");
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(vol.mountPoint())});
        QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w->CanvasHDD, &enter);
        QVERIFY(enter.isAccepted());
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), hardDiskCleanInverse()));
        QCOMPARE(w->TextFieldFolderName->text(), QString("HOVER"));
        QVERIFY(!w->TextFieldFolderName->isHidden());

        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(w->CanvasHDD, &leave);
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), PurvanexIconAbout128()));
        QVERIFY(w->TextFieldFolderName->isHidden());
        QCOMPARE(w->TextFieldFolderName->text(), QString());
        QVERIFY(w->PushButtonClean->isHidden());
        QCOMPARE(w->LabelFSType->text(), QString());
        QCOMPARE(chosenPath(), vol.mountPoint());
    }

    // A FAT volume on the disk that holds the root file system is the system's own: refused, whatever
    // its name.
    void volumeOnTheSystemDiskIsRefused()
    {
        TestVolume::Options options;
        options.label = "OTHERLBL";
        PX_MAKE_VOLUME(vol, Kind::Fat16, "On System Disk", options);
        // The mount table as it would read with "/" on a partition of the same disk: a kernel mount,
        // numbered as its device.
        struct stat device {};
        QCOMPARE(::stat(QFile::encodeName(vol.device()).constData(), &device), 0);
        QList<MountEntry> table = MountTable::read();
        auto root =
            std::find_if(table.begin(), table.end(), [](const MountEntry &e) { return e.mountPoint == "/"; });
        if (root == table.end()) {
            // A chroot's table shows no "/" of its own: it goes first, as the kernel lists it.
            MountEntry added;
            for (const MountEntry &e : std::as_const(table))
                added.mountId = std::max(added.mountId, e.mountId + 1);
            added.root = added.mountPoint = "/";
            added.options = "rw,relatime";
            table.prepend(added);
            root = table.begin();
        }
        root->type = "vfat";
        root->source = vol.device();
        root->devNumber = MountTable::devNumberText(device.st_rdev);
        const QString proc = m_scratch.path() + "/proc-systemdisk";
        QVERIFY(QDir().mkpath(proc + "/self"));
        QFile fixture(proc + "/self/mountinfo");
        QVERIFY(fixture.open(QIODevice::WriteOnly));
        for (const MountEntry &e : table)
            fixture.write(mountInfoLine(e));
        fixture.close();
        SystemRoots::Roots roots;
        roots.proc = proc;
        SystemRoots::set(roots);

        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        QCOMPARE(w->LabelFSType->text(), QString("You can not use the boot disk"));
        QVERIFY(Module1::HDDFolder.isNil());
        QVERIFY(w->PushButtonClean->isHidden());
    }

    // The folder dialog starts where volumes are mounted; a chosen volume is taken and shown,
    // a cancelled dialog changes nothing but hiding the name field and the information icon.
    void openVolumeDialog()
    {
        TestVolume::Options labelled;
        labelled.label = "LABELX";
        PX_MAKE_VOLUME(vol, Kind::Fat16, "Opened", labelled);
        Window1 *w = window();
        Module1::EnableNotify = true;
        m_dialogAnswer = vol.mountPoint();
        // Through the menu item, as the user chooses it.
        QApplication::setActiveWindow(w);
        QTRY_COMPARE(QApplication::activeWindow(), w);
        QVERIFY(MenuBar1::instance()->trigger("MnuOpenVolume"));
        QCOMPARE(m_dialogDirs, QStringList{Window1::mountedVolumesFolder()});
        // Every text names the volume as the name field and the volume-information window do: by its
        // label, not by the folder it is mounted at.
        verifyTaken(vol, "MS-DOS FAT16");
        QVERIFY(w->_MnuVolumeInfo_Action());
        QVERIFY(WindowVolumeInfo::existing());
        QCOMPARE(WindowVolumeInfo::existing()->name->text(), QString("LABELX"));
        QCOMPARE(WindowVolumeInfo::existing()->vname->text(), QString("LABELX"));
        WindowVolumeInfo::existing()->close();
        QTRY_COMPARE(m_notifications.texts, QStringList{"Selected media: LABELX"});

        m_dialogAnswer.clear();
        QVERIFY(!w->_MnuOpenVolume_Action());
        QVERIFY(w->cvInfo->isHidden());
        QVERIFY(w->TextFieldFolderName->isHidden());
        QVERIFY(!w->PushButtonClean->isHidden());
        QCOMPARE(chosenPath(), vol.mountPoint());
    }

    // A FAT card taken, then an ext4 volume chosen and refused: the card stays the volume, and its
    // information shows the card's type with the card's other facts, not the type tested last.
    void volumeInformationShowsOneVolume()
    {
        TestVolume::Options labelled;
        labelled.label = "INFOKARTE";
        PX_MAKE_VOLUME(card, Kind::Fat16, "Infokarte", labelled);
        PX_MAKE_VOLUME(other, Kind::Ext4, "linux");
        Window1 *w = window();
        m_dialogAnswer = card.mountPoint();
        QVERIFY(w->_MnuOpenVolume_Action());
        verifyTaken(card, "MS-DOS FAT16");
        m_dialogAnswer = other.mountPoint();
        QVERIFY(w->_MnuOpenVolume_Action());
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes with FAT16/32, NTFS or ExFAT"));
        QCOMPARE(Module1::FileSystemType, QString("ext4"));
        QCOMPARE(Module1::HDDFolder.nativePath(), card.mountPoint());
        QVERIFY(!w->cvInfo->isHidden());

        QVERIFY(w->_MnuVolumeInfo_Action());
        WindowVolumeInfo *info = WindowVolumeInfo::existing();
        QVERIFY(info);
        QCOMPARE(info->vname->text(), QString("INFOKARTE"));
        QCOMPARE(info->DeviceNode->text(), card.device());
        QCOMPARE(info->TabPanel1->tabText(1), QString("MS-DOS FAT16"));
        QCOMPARE(info->FSType->text(), QString("MS-DOS FAT16"));
        info->close();
    }

    // A second cleaning in the same run of the application waits for the jobs it starts itself,
    // although the done flags of the first cleaning are still set.
    void secondCleaningWaitsForItsOwnJobs()
    {
        PX_MAKE_VOLUME(first, Kind::Fat16, "FIRST");
        populate(first);
        QVERIFY(drop(first.mountPoint()));
        cleanAndWait();
        QVERIFY(!first.isMounted());
        QVERIFY(Module1::IndexletIsDone && Module1::Runlet1IsDone && Module1::Runlet6IsDone);

        PX_MAKE_VOLUME(second, Kind::Fat16, "SECOND");
        const Junk::Layout layout = populate(second);
        const QStringList kept = keptByDefault(layout);
        const auto sums = Junk::checksums(second.mountPoint(), kept);
        QVERIFY(drop(second.mountPoint()));
        setGate(true);
        Window1 *w = window();
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        // No worker process can start: the run waits, whatever the flags said before.
        QTest::qWait(5000);
        QVERIFY(w->isCleaning());
        QVERIFY(second.isMounted());
        QVERIFY(!w->ProtokollText->Text().contains("Umount"));
        setGate(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        QCOMPARE(w->ProtokollText->Text(), logOf(stepLines(false, false, false) << "Umount volume 'SECOND'"));
        verifyContent(second, kept, sums);
    }

    // Clean without a volume only notes the name field's text and hides the button.
    void cleanWithoutVolume()
    {
        Window1 *w = window();
        w->TextFieldFolderName->setText("left over");
        w->PushButtonClean->setVisible(true);
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QCOMPARE(Module1::OutName, QString("left over"));
        QVERIFY(w->PushButtonClean->isHidden());
        QVERIFY(!w->isCleaning());
        QVERIFY(w->ProgressWheel1->isHidden());
    }

    // A volume that goes away before the steps begin: its empty mount point, now a folder of the
    // system's disk, is left alone, and the run ends as a failure that says why, in the user's language;
    // the info line shows its short text whole.
    void volumeGoneBeforeTheSteps_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("failed");
        QTest::newRow("English") << "en-us" << goneText() << failedText();
        QTest::newRow("German")
            << "de"
            << QString("Das Medium wurde entfernt oder ersetzt; die Bereinigung wurde nicht fortgesetzt")
            << QString("Bereinigung fehlgeschlagen");
    }
    void volumeGoneBeforeTheSteps()
    {
        QFETCH(QString, language);
        QFETCH(QString, why);
        QFETCH(QString, failed);
        setLanguage(language.toUtf8());
        PX_MAKE_VOLUME(vol, Kind::Fat16, "GONE");
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QVERIFY(w->isCleaning());
        // Pulled: the volume leaves its path at once, though the run still holds its root.
        QCOMPARE(::umount2(QFile::encodeName(vol.mountPoint()).constData(), MNT_DETACH), 0);
        // What a cleaning would remove, now on the disk under the mount point.
        const QStringList bait = placeBait(vol.mountPoint());
        const QList<QByteArray> before = filesAndSums(vol.mountPoint());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        QCOMPARE(w->ProtokollText->Text(), logOf({why, failed}));
        QCOMPARE(w->LabelFSType->text(), failed);
        QCOMPARE(TextFit::cut(w->LabelFSType), QString());
        QCOMPARE(filesAndSums(vol.mountPoint()), before);
        QVERIFY(QDir(vol.mountPoint()).removeRecursively());
        QVERIFY(QDir().mkpath(vol.mountPoint()));
    }

    // The volume is pulled, or swapped for another medium at the same path, after the steps began and
    // before the shell jobs ran: nothing there is touched, nothing is unmounted, the run fails.
    void volumeGoneBeforeTheJobs_data()
    {
        QTest::addColumn<bool>("swapped");
        QTest::newRow("pulled") << false;
        QTest::newRow("another medium at the same path") << true;
    }
    void volumeGoneBeforeTheJobs()
    {
        QFETCH(bool, swapped);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "NO NAME");
        PX_MAKE_VOLUME(other, Kind::Ext4, "other/NO NAME");
        populate(vol);
        Module1::DeleteThumbsDB = true;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = {"secret.tmp"};
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        setRunletGates(true);
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w->TimerWorker->isActive(), 60000);

        const QByteArray mp = QFile::encodeName(vol.mountPoint());
        QCOMPARE(::umount2(mp.constData(), MNT_DETACH), 0); // pulled, though the run holds its root
        QString root = vol.mountPoint();
        if (swapped) {
            QCOMPARE(::mount(QFile::encodeName(other.mountPoint()).constData(), mp.constData(), nullptr,
                             MS_BIND, nullptr),
                     0);
            root = other.mountPoint();
        }
        placeBait(vol.mountPoint());
        const QList<QByteArray> before = filesAndSums(root);
        setRunletGates(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        // Let any worker process still on its way find its socket gone.
        QTest::qWait(1500);

        QCOMPARE(w->ProtokollText->Text(), logOf(stepLines(true, false, true) << goneText() << failedText()));
        verifyFailedWithoutUnmount();
        QCOMPARE(filesAndSums(root), before);
        if (swapped) {
            QVERIFY(other.isMounted());
            QCOMPARE(::umount2(mp.constData(), 0), 0);
        } else {
            QVERIFY(QDir(vol.mountPoint()).removeRecursively());
            QVERIFY(QDir().mkpath(vol.mountPoint()));
        }
    }

    // Something mounted inside the volume (an outside folder, or a folder of the volume itself, bound
    // over a junk folder's name or somewhere deeper) is never entered: every file in it stays. A junk
    // folder that stays for it is named in the log and makes the run a failure: a whole-folder command
    // is not run at all and the run ends at once; an in-app deletion refuses, and the run goes on to
    // its unmount. An outside mount inside keeps the unmount from succeeding; a folder of the volume
    // itself bound there is a mount of the volume, which the eject takes away with the volume.
    void foreignMountsStayWhole_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("own"); // a folder of the volume itself is bound there, else an outside one
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("unmountTried");
        QTest::newRow(".Trashes") << ".Trashes" << false << true << true;
        QTest::newRow(".Spotlight-V100") << ".Spotlight-V100" << false << true << true;
        QTest::newRow("TrueDelete") << "TrueDelete" << false << true << false;
        QTest::newRow(".TemporaryItems") << ".TemporaryItems" << false << true << false;
        QTest::newRow("nested folder") << "NEST/inner" << false << false << true;
        QTest::newRow("own folder at .Spotlight-V100") << ".Spotlight-V100" << true << true << true;
        QTest::newRow("own folder at .Trashes") << ".Trashes" << true << true << true;
        QTest::newRow("own folder at TrueDelete") << "TrueDelete" << true << true << false;
        QTest::newRow("own folder at a subfolder") << "NEST/inner" << true << false << true;
    }
    void foreignMountsStayWhole()
    {
        QFETCH(QString, at);
        QFETCH(bool, own);
        QFETCH(bool, fails);
        QFETCH(bool, unmountTried);
        PX_MAKE_VOLUME(vol, Kind::Fat32, "BOUND");
        populate(vol);
        QString source;
        if (own) {
            source = vol.mountPoint() + "/MyWork";
            QVERIFY(writeFile(source + "/thesis.txt", "chapter one"));
            QVERIFY(writeFile(source + "/sub/data.csv", "1,2,3\n"));
        } else {
            source = m_scratch.path() + "/outside-" + QString(at).replace('/', '-');
            Junk::populate(source, {"secret.tmp"});
        }
        const QList<QByteArray> before = filesAndSums(source);
        const QString target = vol.mountPoint() + '/' + at;
        QVERIFY(QDir().mkpath(target));
        const QByteArray targetName = QFile::encodeName(target);
        QCOMPARE(
            ::mount(QFile::encodeName(source).constData(), targetName.constData(), nullptr, MS_BIND, nullptr),
            0);
        Module1::DeleteThumbsDB = true;
        Module1::DeleteVBT5File = true;
        Module1::DeleteUserSelectedFiles = true;
        Module1::DirFileListItems = {"secret.tmp"};

        QVERIFY(drop(vol.mountPoint()));
        cleanAndWait();
        const QString log = window()->ProtokollText->Text();
        ::umount2(targetName.constData(), MNT_DETACH);

        const bool ejected = own && unmountTried;
        if (ejected) {
            QVERIFY(!vol.isMounted());
            QVERIFY2(vol.remount(true), qPrintable(vol.error()));
        }
        QCOMPARE(filesAndSums(source), before);
        // mdutil -E refused the bound index store: its step failed too.
        QCOMPARE(log.contains("\f'.Spotlight-V100': its command failed\f"), at == ".Spotlight-V100");
        const QString why = "\f" + mountedText(at.section('/', 0, 0)) + "\f" + failedText();
        QVERIFY2(log.contains(why) == fails, qPrintable(log));
        QCOMPARE(window()->LabelFSType->text(),
                 fails ? failedText() : QString("Cleaning process is finished"));
        if (ejected) {
            QVERIFY2(log.endsWith("\fUmount volume 'BOUND'"), qPrintable(log));
        } else if (unmountTried) {
            // The mount inside kept the volume busy.
            QVERIFY2(log.endsWith("\fFailed to eject the media: BOUND"), qPrintable(log));
        } else {
            QVERIFY2(log.endsWith(why), qPrintable(log));
            verifyFailedWithoutUnmount();
            QVERIFY(vol.isMounted());
        }
    }

    // A volume that turns read-only during the run (as the kernel does with a failing stick): nothing
    // could be removed, so the run says it failed, and the volume is still unmounted.
    void volumeTurnsReadOnly()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "FAILING");
        populate(vol);
        const QStringList tree = Junk::listTree(vol.mountPoint());
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        setGate(true);
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QCOMPARE(::mount(nullptr, QFile::encodeName(vol.mountPoint()).constData(), nullptr,
                         MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                 0);
        setGate(false);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        QCOMPARE(w->ProtokollText->Text(), logOf(stepLines(false, false, false)
                                                 << "The volume is read-only: nothing more could be removed"
                                                 << failedText() << "Umount volume 'FAILING'"));
        QCOMPARE(w->LabelFSType->text(), failedText());
        QVERIFY(!vol.isMounted());
        QVERIFY2(vol.remount(true), qPrintable(vol.error()));
        QCOMPARE(Junk::listTree(vol.mountPoint()), tree);
    }

    // A worker whose processes crash ends the run as a failure, leaves the volume mounted, and the
    // window takes the volume again and cleans it.
    void crashingWorkerEndsTheRun()
    {
        PX_MAKE_VOLUME(vol, Kind::ExFat, "CRASHY");
        const Junk::Layout layout = populate(vol);
        const QStringList kept = keptByDefault(layout);
        const auto sums = Junk::checksums(vol.mountPoint(), kept);
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        setCrashing("Runlet3", true);
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        QVERIFY(w->ProtokollText->Text().contains("\nWorker Error"));
        QVERIFY(
            w->ProtokollText->Text().endsWith("\f'TrueDelete' stayed: its worker failed\f" + failedText()));
        verifyFailedWithoutUnmount();
        QVERIFY(vol.isMounted());

        setCrashing("Runlet3", false);
        QVERIFY(drop(vol.mountPoint()));
        verifyTaken(vol, "ExFAT");
        cleanAndWait();
        QCOMPARE(w->ProtokollText->Text(), logOf(stepLines(false, false, false) << "Umount volume 'CRASHY'"));
        verifyReset();
        verifyContent(vol, kept, sums);
    }

    // A tool of a worker's command that crashes or fails fails that step: the run goes on, ejects the
    // volume and ends as failed, naming the step. Every call of the index job counts, not only its last:
    // the first that fails ends the job's line.
    void failingToolFailsItsStep_data()
    {
        QTest::addColumn<QByteArray>("script");  // REAL stands for the shipped mdutil
        QTest::addColumn<QStringList>("called"); // the options mdutil was called with, in order, once each
        QTest::newRow("mdutil crashes") << QByteArray("kill -SEGV $$") << QStringList{"-i"};
        QTest::newRow("mdutil exits with 1") << QByteArray("exit 1") << QStringList{"-i"};
        QTest::newRow("mdutil -i off crashes")
            << QByteArray("[ \"$1\" = -i ] && kill -SEGV $$\nexec REAL \"$@\"") << QStringList{"-i"};
        QTest::newRow("mdutil -d fails")
            << QByteArray("[ \"$1\" = -d ] && exit 1\nexec REAL \"$@\"") << QStringList{"-i", "-d"};
    }
    void failingToolFailsItsStep()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, called);
        PX_MAKE_VOLUME(vol, Kind::Fat16, "TOOLFAIL");
        populate(vol);
        const QString bin = m_scratch.path() + "/failing-tools";
        const QString calls = m_scratch.path() + "/mdutil-calls";
        QFile::remove(calls);
        script.replace("REAL", "'" + QFile::encodeName(m_bundle.shared()) + "/Helpers/Tools/mdutil'");
        QVERIFY(writeFile(bin + "/mdutil",
                          "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(calls) + "'\n" + script + "\n"));
        QVERIFY(QFile::setPermissions(bin + "/mdutil", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        QVERIFY(drop(vol.mountPoint()));
        cleanAndWait();
        qputenv("PATH", path);
        QFile::remove(bin + "/mdutil");
        QCOMPARE(window()->ProtokollText->Text(),
                 logOf(stepLines(false, false, false) << "'.Spotlight-V100': its command failed"
                                                      << failedText() << "Umount volume 'TOOLFAIL'"));
        QCOMPARE(window()->LabelFSType->text(), failedText());
        QVERIFY(!vol.isMounted());
        // The index job may run once in each of its processes; each run ends at its first failure.
        QFile f(calls);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(!lines.isEmpty() && lines.size() % called.size() == 0);
        for (qsizetype i = 0; i < lines.size(); ++i)
            QCOMPARE(lines.at(i), called.at(i % called.size()));
    }

    // The FUSE driver of the volume dies while the cleaning deletes (a card pulled from its driver): the
    // volume no longer answers, and the log says so, not that it is read-only; the run ends as failed
    // at once, without an unmount, and nothing more is done on the volume.
    void driverKilledMidDeletion_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("probe"); // Probe::Kind of the call before which the driver dies
        QTest::addColumn<QString>("call");
        QTest::newRow("FAT32, an in-app deletion")
            << int(Kind::Fat32) << int(Probe::Kind::TreeDeletion) << "/.Trashes";
        QTest::newRow("exFAT, a worker's command")
            << int(Kind::ExFat) << int(Probe::Kind::Command) << "dot_clean";
    }
    void driverKilledMidDeletion()
    {
        QFETCH(int, kind);
        QFETCH(int, probe);
        QFETCH(QString, call);
        PX_MAKE_VOLUME(vol, Kind(kind), "PULLED");
        populate(vol);
        bool killed = false;
        Probe::setListener([&](Probe::Kind k, const QString &what, bool ended) {
            if (!ended && !killed && int(k) == probe && what.contains(call))
                killed = vol.killDriver();
        });
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        Probe::setListener({});
        QVERIFY2(killed, qPrintable(vol.error()));
        const QString log = w->ProtokollText->Text();
        QVERIFY2(log.endsWith("\fThe volume was removed or is no longer reachable: nothing more was done\f" +
                              failedText()),
                 qPrintable(log));
        QVERIFY(!log.contains("read-only"));
        const QStringList steps = stepLines(false, false, false);
        QVERIFY(log.startsWith(logOf(steps.mid(0, steps.indexOf("Delete folder '.Trashes'...\"") + 1))));
        verifyFailedWithoutUnmount();
    }

    // The application is ended from outside while a command of the cleaning deletes on the card: the
    // command ends with it, and everything the command started. Within moments no process names the
    // card any more, and its files stay as the deletion left them.
    void applicationEndedDuringACommand_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("signal");
        QTest::newRow("FAT32, killed") << int(Kind::Fat32) << int(SIGKILL);
        QTest::newRow("exFAT, terminated") << int(Kind::ExFat) << int(SIGTERM);
    }
    void applicationEndedDuringACommand()
    {
        QFETCH(int, kind);
        QFETCH(int, signal);
        PX_MAKE_VOLUME(vol, Kind(kind), "ENDED");
        const QString p = vol.mountPoint();
        // Junk for the first command, "find … -exec rm", which takes its time: each rm waits a moment.
        constexpr int junk = 40;
        for (int i = 0; i < junk; ++i)
            QVERIFY(writeFile(p + QStringLiteral("/d%1/.DS_Store").arg(i), "junk"));
        QVERIFY(writeFile(p + "/photo.jpg", "mine"));
        const auto junkLeft = [&] {
            return Junk::listTree(p).filter(QRegularExpression("/\\.DS_Store$")).size();
        };
        const QString tools = m_scratch.path() + "/slow-tools";
        QVERIFY(writeFile(tools + "/rm", "#!/bin/sh\nsleep 0.2\nexec /bin/rm \"$@\"\n"));
        QVERIFY(QFile::setPermissions(tools + "/rm", QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // The card's driver names it from the start.
        const QList<qint64> drivers = processesNaming(p);

        QProcess application;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(cleaningChild, p);
        env.insert("PX_E2E_TOOLS", tools);
        application.setProcessEnvironment(env);
        application.setProcessChannelMode(QProcess::ForwardedChannels);
        application.start(QCoreApplication::applicationFilePath(), {});
        const auto reap = qScopeGuard([&] {
            application.kill();
            application.waitForFinished(30000);
        });
        const auto strangers = [&] {
            QList<qint64> found = processesNaming(p);
            found.removeIf([&](qint64 pid) { return drivers.contains(pid) || pid == ::getpid(); });
            return found;
        };
        // Under way: a few deleted, and the command's processes at work on the card.
        QTRY_VERIFY_WITH_TIMEOUT(junkLeft() <= junk - 3 && !strangers().isEmpty(), ToolWaitMs);
        QVERIFY(junkLeft() > 0);
        QCOMPARE(::kill(pid_t(application.processId()), signal), 0);
        QVERIFY(application.waitForFinished(30000));
        QCOMPARE(application.exitStatus(), QProcess::CrashExit);
        QVERIFY2(QTest::qWaitFor([&] { return strangers().isEmpty(); }, 2000),
                 qPrintable(QString::number(strangers().size()) + " processes still name the card"));
        const QStringList left = Junk::listTree(p);
        // Longer than the deletion of several more files would have taken.
        QTest::qWait(3000);
        QCOMPARE(Junk::listTree(p), left);
        QVERIFY(left.filter(QRegularExpression("/\\.DS_Store$")).size() > 0);
        QFile photo(p + "/photo.jpg");
        QVERIFY(photo.open(QIODevice::ReadOnly));
        QCOMPARE(photo.readAll(), QByteArray("mine"));
    }

    // Another card takes the volume's place during the deletion (the volume lazily unmounted, the other
    // card mounted at its path): the deletion goes on on the checked card alone, the run stops before
    // its next step, and not one file of the other card changes.
    void anotherCardInPlaceIsNeverTouched()
    {
        PX_MAKE_VOLUME(vol, Kind::Fat32, "CHECKED");
        PX_MAKE_VOLUME(other, Kind::Fat32, "OTHER");
        populate(vol);
        Junk::populate(other.mountPoint());
        const QList<QByteArray> before = filesAndSums(other.mountPoint());
        const QString p = vol.mountPoint();
        bool swapped = false;
        Probe::setListener([&](Probe::Kind k, const QString &what, bool ended) {
            if (!ended && !swapped && k == Probe::Kind::TreeDeletion && what.endsWith("/.Trashes")) {
                swapped = true;
                ::umount2(QFile::encodeName(p).constData(), MNT_DETACH);
                other.moveTo(p);
            }
        });
        Window1 *w = window();
        QVERIFY(drop(p));
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        Probe::setListener({});
        QVERIFY(swapped);
        QVERIFY2(other.isMounted(), qPrintable(other.error()));
        QCOMPARE(filesAndSums(p), before);
        QVERIFY2(w->ProtokollText->Text().endsWith("\f" + goneText() + "\f" + failedText()),
                 qPrintable(w->ProtokollText->Text()));
        verifyFailedWithoutUnmount();
        // The checked card, mounted again: the deletion that ran took its trash; the step after it never ran.
        other.tearDown();
        QVERIFY2(vol.remount(false), qPrintable(vol.error()));
        QVERIFY(!QFileInfo::exists(p + "/.Trashes"));
        QVERIFY(QFileInfo::exists(p + "/.fseventsd"));
    }

    // An exception escaping a step of the run (thrown here from inside the platform call the step makes)
    // or a worker's job handler ends the run as a failure without the unmount; the window then takes the
    // next volume and cleans it.
    void exceptionEndsTheRun_data()
    {
        QTest::addColumn<int>("kind"); // Probe::Kind of the call that throws
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("why");
        QTest::newRow("the .Trashes deletion step") << int(Probe::Kind::TreeDeletion) << "/.Trashes"
                                                    << "An internal error stopped the cleaning";
        QTest::newRow("the dot_clean job handler") << int(Probe::Kind::Command) << "dot_clean"
                                                   << "'._*' stayed: its worker failed";
    }
    void exceptionEndsTheRun()
    {
        QFETCH(int, kind);
        QFETCH(QString, call);
        QFETCH(QString, why);
        PX_MAKE_VOLUME(vol, Kind::Fat16, "THROWS");
        const Junk::Layout layout = populate(vol);
        const QStringList kept = keptByDefault(layout);
        const auto sums = Junk::checksums(vol.mountPoint(), kept);
        bool thrown = false;
        Probe::setListener([&](Probe::Kind k, const QString &what, bool ended) {
            if (!ended && !thrown && int(k) == kind && what.contains(call)) {
                thrown = true;
                throw std::runtime_error("injected failure");
            }
        });
        Window1 *w = window();
        QVERIFY(drop(vol.mountPoint()));
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        Probe::setListener({});
        QVERIFY(thrown);
        QVERIFY2(w->ProtokollText->Text().endsWith("\f" + why + "\f" + failedText()),
                 qPrintable(w->ProtokollText->Text()));
        verifyFailedWithoutUnmount();
        QVERIFY(vol.isMounted());

        QVERIFY(drop(vol.mountPoint()));
        verifyTaken(vol, "MS-DOS FAT16");
        cleanAndWait();
        QCOMPARE(w->ProtokollText->Text(), logOf(stepLines(false, false, false) << "Umount volume 'THROWS'"));
        verifyReset();
        verifyContent(vol, kept, sums);
    }

    // The volume is busy: the unmount fails, the log names the volume (by its label, as the name field
    // does, not by its mount folder), a message box says so, and the window is reset all the same.
    void busyVolumeFailsToUnmount_data()
    {
        QTest::addColumn<QByteArray>("language");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("box");
        QTest::newRow("English") << QByteArray("en-us") << u"Failed to eject the media: MYSTICK"_qs
                                 << u"Failed to eject the media: "_qs;
        QTest::newRow("German") << QByteArray("de")
                                << u"Das Medium konnte nicht ausgeworfen werden: „MYSTICK“"_qs
                                << u"Das Medium konnte nicht ausgeworfen werden."_qs;
    }
    void busyVolumeFailsToUnmount()
    {
        QFETCH(QByteArray, language);
        QFETCH(QString, logged);
        QFETCH(QString, box);
        setLanguage(language);
        TestVolume::Options labelled;
        labelled.label = "MYSTICK";
        PX_MAKE_VOLUME(vol, Kind::Fat32, "mnt-a", labelled);
        populate(vol);
        QFile held(vol.mountPoint() + "/readme.txt");
        QVERIFY(held.open(QIODevice::ReadOnly));
        QVERIFY(drop(vol.mountPoint()));
        cleanAndWait();
        QCOMPARE(window()->ProtokollText->Text(), logOf(stepLines(false, false, false, m_german) << logged));
        QCOMPARE(m_boxes, QStringList{box});
        QVERIFY(vol.isMounted());
        verifyReset();
        held.close();
    }

    // While a run is under way nothing is taken: not by a drop, the folder dialog or Clean; the run
    // ends on the volume it started with.
    void nothingIsTakenDuringARun()
    {
        PX_MAKE_VOLUME(running, Kind::Fat32, "RUNNING");
        PX_MAKE_VOLUME(other, Kind::Fat16, "OTHER");
        populate(running);
        populate(other);
        const QStringList otherTree = Junk::listTree(other.mountPoint());
        Window1 *w = window();
        QVERIFY(drop(running.mountPoint()));
        QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
        QVERIFY(w->isCleaning());

        QVERIFY(!drop(other.mountPoint()));
        w->CanvasHDD_DropObject(FolderItem(other.mountPoint()));
        m_dialogAnswer = other.mountPoint();
        QVERIFY(w->_MnuOpenVolume_Action());
        QVERIFY(m_dialogDirs.isEmpty());
        w->PushButtonClean_Pressed();
        QCOMPARE(chosenPath(), running.mountPoint());
        QCOMPARE(Module1::OutName, QString("RUNNING"));
        QCOMPARE(w->TextFieldFolderName->text(), running.mountPoint());

        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 60000);
        QVERIFY(w->ProtokollText->Text().endsWith("\fUmount volume 'RUNNING'"));
        QVERIFY(!running.isMounted());
        QVERIFY(other.isMounted());
        QCOMPARE(Junk::listTree(other.mountPoint()), otherTree);
    }
};

int main(int argc, char **argv)
{
    TestEnvironment::runOnPrivateBus(argc, argv);
    if (qEnvironmentVariableIsSet(cleaningChild))
        return cleanInChild(argc, argv);
    QApplication app(argc, argv);
    TestE2EClean test;
    return TestEnvironment::exitStatus(QTest::qExec(&test, argc, argv));
}
#include "test_e2e_clean.moc"
