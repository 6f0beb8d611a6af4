// A cleaning by keyboard alone, as a user does it on a real X server: the application starts, Ctrl+O
// opens the folder dialog, the volume's path is typed, Return chooses it and Return again cleans and
// ejects it. A real FUSE volume, the real worker executables and stand-in tools; with and without a
// window manager, in English and in German.
#include "app/App.h"
#include "cleaning/Window1.h"
#include "common/IsolatedHome.h"
#include "core/Module1.h"
#include "desktop/DesktopFixture.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/FolderDialog.h"
#include "platform/Localization.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <optional>
#include <vector>

using Kind = TestVolume::Kind;

namespace {
// A process as /proc tells it: its parent, state, start time (which tells a reused ID apart) and
// command line (arguments joined by blanks).
struct ProcessSeen {
    qint64 pid = 0;
    qint64 parent = 0;
    char state = 0;
    QByteArray start;
    QByteArray command;
};

QList<ProcessSeen> processes()
{
    QList<ProcessSeen> all;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!number || !stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // After the command's closing parenthesis: state, parent, ..., start time as the 20th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (fields.size() < 20 || !cmdline.open(QIODevice::ReadOnly))
            continue;
        all.append(
            {pid, fields[1].toLongLong(), fields[0].at(0), fields[19], cmdline.readAll().replace('\0', ' ')});
    }
    return all;
}

// The processes below pid, its own children and theirs.
QList<ProcessSeen> descendants(qint64 pid)
{
    const QList<ProcessSeen> all = processes();
    QList<ProcessSeen> found;
    QList<qint64> parents{pid};
    for (qsizetype i = 0; i < parents.size(); ++i) {
        for (const ProcessSeen &p : all) {
            if (p.parent == parents[i]) {
                found << p;
                parents << p.pid;
            }
        }
    }
    return found;
}

// Still there and not ended: the same process (by its start time), and no zombie.
bool stillRuns(const ProcessSeen &seen)
{
    const QList<ProcessSeen> all = processes();
    return std::any_of(all.begin(), all.end(), [&](const ProcessSeen &p) {
        return p.pid == seen.pid && p.start == seen.start && p.state != 'Z' && p.state != 'X';
    });
}

// A kill is pending for the process: it ends as soon as the call it is in returns (a FUSE request its
// stopped driver has already taken holds it until the driver answers).
bool killPending(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigPnd:") || line.startsWith("ShdPnd:")) {
            if ((line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGKILL - 1)) & 1)
                return true;
        }
    }
    return false;
}

// The visible top-level window of the process of that window type ("NORMAL", "DIALOG"), or "".
QString windowOf(qint64 pid, const QString &type)
{
    const QString ids =
        XServer::tool(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(pid), QStringLiteral("--name"), QStringLiteral(".*")},
                      true);
    for (const QString &id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        if (XServer::tool(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")}, true)
                .contains(QStringLiteral("_NET_WM_WINDOW_TYPE_") + type))
            return id;
    }
    return {};
}
} // namespace

class TestDesktopClean : public DesktopFixture {
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        setUpEnvironment(m_config);
        Bundle::putToolsOnPath();
    }

    void cleanup()
    {
        delete Window1::existing();
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
        Localization::installQtTranslations();
    }

    void keyboardOnlyCleaning_data()
    {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("language");
        for (const char *language : {"en-us", "de-de"}) {
            QTest::addRow("window manager, %s", language) << true << language;
            QTest::addRow("no window manager, %s", language) << false << language;
        }
    }
    void keyboardOnlyCleaning()
    {
        QFETCH(bool, windowManager);
        QFETCH(QString, language);
        if (!onServer(windowManager))
            return;
        PX_MAKE_VOLUME(vol, Kind::Fat32, "KeyStick");
        const Junk::Layout junk = Junk::populate(vol.mountPoint());
        const auto sums = Junk::checksums(vol.mountPoint(), junk.userData);
        resetSettings();
        Module1::PlaySound = false;
        qputenv("PURVANEX_LANGUAGE", language.toLatin1());
        Localization::reset();
        Localization::installQtTranslations();

        // The start: the main window has the keyboard of the X server by itself.
        Window1 *w = Window1::instance();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && XServer::hasInputFocus(w), 30000);

        // Return before a volume is chosen opens nothing. The keys after it find the window as it was:
        // an open menu would have taken them.
        QVERIFY(XServer::keys({"Return"}));

        // The folder dialog runs its own loop inside Ctrl+O: the path is typed from there once the
        // dialog has the keyboard.
        bool typed = false;
        bool menuSeen = false;
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, this, [&] {
            menuSeen = menuSeen || qobject_cast<QMenu *>(QApplication::activePopupWidget());
            auto *dialog = qobject_cast<FolderDialog *>(QApplication::activeModalWidget());
            if (typed || !dialog || !dialog->isActiveWindow() || !XServer::hasInputFocus(dialog))
                return;
            typed = true;
            XServer::tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                      QStringLiteral("40"), vol.mountPoint()});
            XServer::keys({"Return"});
        });
        poll.start();
        QVERIFY(XServer::keys({"ctrl+o"}));
        QTRY_VERIFY_WITH_TIMEOUT(typed, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 60000);
        poll.stop();
        QVERIFY2(!menuSeen, "Return opened a menu");
        QTRY_VERIFY_WITH_TIMEOUT(
            !Module1::HDDFolder.isNil() && Module1::HDDFolder.nativePath() == vol.mountPoint(), 60000);
        QVERIFY(w->PushButtonClean->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && XServer::hasInputFocus(w), 30000);

        // Return is the Clean button's: the volume is cleaned and ejected.
        QVERIFY(XServer::keys({"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(w->isCleaning(), 30000);
        QVERIFY(!QApplication::activePopupWidget());
        QTRY_VERIFY_WITH_TIMEOUT(!w->isCleaning(), 180000);
        QVERIFY2(!vol.isMounted(), qPrintable(w->ProtokollText->Text()));

        QVERIFY2(vol.remount(false), qPrintable(vol.error()));
        for (const QString &file : junk.appleDouble)
            QVERIFY2(!QFileInfo::exists(vol.mountPoint() + u'/' + file), qPrintable(file));
        QVERIFY(!QFileInfo::exists(vol.mountPoint() + QStringLiteral("/.DS_Store")));
        QCOMPARE(Junk::checksums(vol.mountPoint(), junk.userData), sums);
    }

    // Open Volume in a folder where other FUSE volumes beside the card have stopped drivers, as a
    // failing card or a stalled network volume: the dialog shows the folder and takes the typed card at
    // once, or closes on Escape, asking those volumes nothing.
    void openVolumeBesideStoppedVolumes_data()
    {
        QTest::addColumn<int>("stopped");
        QTest::addColumn<QString>("keys");     // "path": the card's path and Return; "escape": Escape alone
        QTest::addColumn<bool>("throughLink"); // the folder is shown by a link to it
        for (const int stopped : {1, 4}) {
            QTest::addRow("%d stopped, the card's path typed", stopped)
                << stopped << QString("path") << false;
            QTest::addRow("%d stopped, Escape", stopped) << stopped << QString("escape") << false;
        }
        QTest::addRow("1 stopped, the folder shown through a link, the card's path typed")
            << 1 << QString("path") << true;
    }
    void openVolumeBesideStoppedVolumes()
    {
        QFETCH(int, stopped);
        QFETCH(QString, keys);
        QFETCH(bool, throughLink);
        if (!onServer(false))
            return;
        PX_MAKE_VOLUME(card, Kind::Fat32, "card");
        const QString realFolder = QFileInfo(card.mountPoint()).path();
        // The mount table names the mount points by their real paths, never by the link.
        QTemporaryDir links;
        QVERIFY(links.isValid());
        const QString folder = throughLink ? links.path() + QStringLiteral("/folder") : realFolder;
        if (throughLink)
            QVERIFY(QFile::link(realFolder, folder));
        std::vector<std::unique_ptr<TestVolume>> beside;
        // Going on before anything is taken down: a stopped driver would hold its unmount.
        const auto goOn = qScopeGuard([&] {
            for (const auto &v : beside)
                if (v->driverPid() > 0)
                    ::kill(pid_t(v->driverPid()), SIGCONT);
        });
        QStringList names;
        for (int i = 0; i < stopped; ++i) {
            PX_REQUIRE_VOLUMES(Kind::Fat32);
            beside.push_back(std::make_unique<TestVolume>(Kind::Fat32, QStringLiteral("stalled%1").arg(i)));
            TestVolume &v = *beside.back();
            names << QStringLiteral("stalled%1").arg(i);
            QVERIFY(QDir().mkpath(realFolder + u'/' + names.constLast()));
            QVERIFY2(v.ok() && v.moveTo(realFolder + u'/' + names.constLast()), qPrintable(v.error()));
            QVERIFY(v.driverPid() > 0);
            QCOMPARE(::kill(pid_t(v.driverPid()), SIGSTOP), 0);
        }
        resetSettings();
        Module1::PlaySound = false;
        Window1 *w = Window1::instance();
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && XServer::hasInputFocus(w), 30000);
        const auto chosen = [] {
            return Module1::HDDFolder.isNil() ? QString() : Module1::HDDFolder.nativePath();
        };
        const QString before = chosen();

        // The dialog runs its own loop inside Ctrl+O: from there it is shown the folder, and given the
        // keys once it lists the card and the stopped volumes.
        bool sent = false;
        QElapsedTimer sentAt;
        QTimer poll;
        poll.setInterval(100);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<FolderDialog *>(QApplication::activeModalWidget());
            if (sent || !dialog || !dialog->isActiveWindow() || !XServer::hasInputFocus(dialog))
                return;
            if (dialog->directory() != folder) {
                dialog->setDirectory(folder);
                return;
            }
            QStringList listed;
            for (int row = 0; row < dialog->treeView->model()->rowCount(); ++row)
                listed << dialog->treeView->model()->index(row, 0).data().toString();
            if (!listed.contains(QStringLiteral("card")) ||
                !std::all_of(names.cbegin(), names.cend(),
                             [&](const QString &n) { return listed.contains(n); }))
                return;
            sent = true;
            if (keys == "path")
                XServer::tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                          QStringLiteral("40"), card.mountPoint()});
            sentAt.start();
            XServer::keys({keys == "path" ? "Return" : "Escape"});
        });
        poll.start();
        QVERIFY(XServer::keys({"ctrl+o"}));
        QTRY_VERIFY_WITH_TIMEOUT(sent, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 60000);
        poll.stop();
        if (keys == "path") {
            QTRY_COMPARE_WITH_TIMEOUT(chosen(), card.mountPoint(), 60000);
            qInfo("the card was taken %lld ms after Return", sentAt.elapsed());
            QVERIFY(w->PushButtonClean->isVisible());
        } else {
            qInfo("the dialog closed %lld ms after Escape", sentAt.elapsed());
            QCOMPARE(chosen(), before);
        }
        // The window answers as it did: the keyboard is back in it.
        QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow() && XServer::hasInputFocus(w), 30000);
    }

    // The card's driver stops while a command of the cleaning waits on it, and the user quits: the
    // application ends within the bus limits, ending the command and everything it started, says that
    // the cleaning failed, and leaves the card as it stands. The application binary as a user starts
    // it, on a real FUSE card whose driver is stopped and woken again however the case ends. The
    // command is the removal of a large "TrueDelete" folder, which has no limit of its own.
    void quitWhileACommandWaitsOnAStoppedCard_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<QString>("quit"); // the keys that quit
        QTest::addRow("FAT32, no window manager, Ctrl+Q") << int(Kind::Fat32) << false << "ctrl+q";
        QTest::addRow("exFAT, window manager, Ctrl+Q") << int(Kind::ExFat) << true << "ctrl+q";
        // The window manager closes the last window (openbox's Alt+F4).
        QTest::addRow("FAT32, window manager, the window closed") << int(Kind::Fat32) << true << "alt+F4";
    }
    void quitWhileACommandWaitsOnAStoppedCard()
    {
        QFETCH(int, kind);
        QFETCH(bool, windowManager);
        QFETCH(QString, quit);
        if (!onServer(windowManager))
            return;
        TestVolume::Options big;
        big.sizeMiB = 64;
        PX_REQUIRE_VOLUMES(Kind(kind));
        TestVolume vol(Kind(kind), QStringLiteral("StopCard"), big);
        QVERIFY2(vol.ok(), qPrintable(vol.error()));
        const Junk::Layout junk = Junk::populate(vol.mountPoint());
        const auto sums = Junk::checksums(vol.mountPoint(), junk.userData);
        // A removal that takes a while, file by file.
        const QString trueDelete = vol.mountPoint() + QStringLiteral("/TrueDelete");
        for (int folder = 0; folder < 30; ++folder)
            for (int file = 0; file < 50; ++file)
                QVERIFY(writeFile(trueDelete + QStringLiteral("/%1/%2.txt").arg(folder).arg(file), "gone\n"));
        const qint64 driver = vol.driverPid();
        QVERIFY(driver > 0);
        // Going on before anything is taken down: a stopped driver would hold its unmount.
        const auto goOn = qScopeGuard([&] { ::kill(pid_t(driver), SIGCONT); });

        IsolatedHome home;
        QVERIFY(home.make());
        QProcessEnvironment env = home.environment("PX_NO_CHILD");
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        ApplicationStarts starts;
        QProcess *app = starts.start(env);
        QByteArray said;
        const auto saying = [&] { return (said += app->readAllStandardError()).constData(); };
        const auto focus = [&](const QString &type) {
            QString id;
            return QTest::qWaitFor([&] { return !(id = windowOf(app->processId(), type)).isEmpty(); },
                                   XWait) &&
                   !XServer::tool(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id})
                        .isNull();
        };

        // Ctrl+O, the card's path, Return to choose it, Return to clean it.
        QVERIFY2(focus(QStringLiteral("NORMAL")), saying());
        QVERIFY(XServer::keys({"ctrl+o"}));
        QVERIFY2(focus(QStringLiteral("DIALOG")), saying());
        XServer::tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                  QStringLiteral("40"), vol.mountPoint()});
        QVERIFY(XServer::keys({"Return"}));
        QTRY_VERIFY_WITH_TIMEOUT(windowOf(app->processId(), QStringLiteral("DIALOG")).isEmpty(), XWait);
        QVERIFY2(focus(QStringLiteral("NORMAL")), saying());
        QVERIFY(XServer::keys({"Return"}));

        // The driver stops as soon as the removal works on the card.
        const auto removing = [&] {
            const QList<ProcessSeen> below = descendants(app->processId());
            const auto it = std::find_if(below.begin(), below.end(), [&](const ProcessSeen &p) {
                return p.command.startsWith("/bin/sh") && p.command.contains(QFile::encodeName(trueDelete));
            });
            return it == below.end() ? std::optional<ProcessSeen>() : std::optional<ProcessSeen>(*it);
        };
        std::optional<ProcessSeen> command;
        QVERIFY2(QTest::qWaitFor([&] { return (command = removing()).has_value(); }, 120000), saying());
        QCOMPARE(::kill(pid_t(driver), SIGSTOP), 0);
        // What runs below the application now: the command's group, the workers.
        QTest::qWait(1000);
        const QList<ProcessSeen> started = descendants(app->processId());
        QVERIFY2(stillRuns(*command), "the removal ended before the quit: nothing waited on the card");

        QElapsedTimer clock;
        clock.start();
        QVERIFY(XServer::keys({quit}));
        QVERIFY2(QTest::qWaitFor([&] { return app->state() == QProcess::NotRunning; }, 60000), saying());
        qInfo("the application ended %lld ms after %s", clock.elapsed(), qPrintable(quit));
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(app->exitStatus(), QProcess::NormalExit);
        QCOMPARE(app->exitCode(), 0);
        QVERIFY2(QByteArray(saying()).contains("the window closed while cleaning " +
                                               QFile::encodeName(vol.mountPoint()) + "; the cleaning failed"),
                 saying());
        // Nothing it started is left: the command, what the command started, the workers; one still in
        // a request the stopped driver had taken is killed, and goes once the driver goes on.
        for (const ProcessSeen &p : started)
            QTRY_VERIFY2_WITH_TIMEOUT(!stillRuns(p) || killPending(p.pid), p.command.constData(), 10000);
        QCOMPARE(::kill(pid_t(driver), SIGCONT), 0);
        for (const ProcessSeen &p : started)
            QTRY_VERIFY2_WITH_TIMEOUT(!stillRuns(p), p.command.constData(), 10000);

        // The card as it stands: still mounted, the user's files whole, and the removal cut where it
        // was: nothing goes on with it.
        QVERIFY(vol.isMounted());
        QCOMPARE(Junk::checksums(vol.mountPoint(), junk.userData), sums);
        const auto left = [&] {
            return QDir(trueDelete).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        };
        const QStringList leftAtQuit = left();
        QVERIFY(!leftAtQuit.isEmpty());
        QTest::qWait(2000);
        QCOMPARE(left(), leftAtQuit);
    }
};

int main(int argc, char **argv)
{
    return runOnOwnXServer<App, TestDesktopClean>(argc, argv);
}

#include "test_desktop_clean.moc"
