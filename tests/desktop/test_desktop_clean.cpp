// A cleaning by keyboard alone, as a user does it on a real X server: the application starts, Ctrl+O
// opens the folder dialog, the volume's path is typed, Return chooses it and Return again cleans and
// ejects it. A real FUSE volume, the real worker executables and stand-in tools; with and without a
// window manager, in English and in German.
#include "app/App.h"
#include "cleaning/Window1.h"
#include "core/Module1.h"
#include "desktop/DesktopFixture.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/FolderDialog.h"
#include "platform/Localization.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <memory>
#include <vector>

using Kind = TestVolume::Kind;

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
};

int main(int argc, char **argv)
{
    return runOnOwnXServer<App, TestDesktopClean>(argc, argv);
}

#include "test_desktop_clean.moc"
