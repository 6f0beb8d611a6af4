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
#include "platform/Localization.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (typed || !dialog || !dialog->isActiveWindow() || !XServer::hasInputFocus(dialog))
                return;
            typed = true;
            XServer::tool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                      QStringLiteral("40"), vol.mountPoint()});
            XServer::keys({"Escape"}); // a completion list the typing opened, if any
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
};

int main(int argc, char **argv)
{
    return runOnOwnXServer<App, TestDesktopClean>(argc, argv);
}

#include "test_desktop_clean.moc"
