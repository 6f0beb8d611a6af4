// End to end: the application started by a user from a folder that user cannot enter (as runuser
// started from root's home does it) cleans the user's own card as it does from anywhere else. The test
// runs itself once more as that user, in that folder, and the child cleans with the real worker
// executables and stand-in tools; the card is the user's own FUSE mount.
#include "cleaning/Window1.h"
#include "common/TestEnvironment.h"
#include "e2e/VolumeDrag.h"
#include "fixtures/TestVolume.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

const char childMode[] = "PX_START_FOLDER_CARD";
const char user[] = "nobody";

// A program run as the user, to its end: its exit code (-1 when it did not end) and its output.
int runAsUser(const QStringList &command, QString *output = nullptr)
{
    const passwd *pw = ::getpwnam(user);
    if (!pw)
        return -1;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("setpriv"), QStringList{QStringLiteral("--reuid=%1").arg(pw->pw_uid),
                                                   QStringLiteral("--regid=%1").arg(pw->pw_gid),
                                                   QStringLiteral("--clear-groups"), QStringLiteral("--")} +
                                           command);
    if (!p.waitForFinished(ToolWaitMs))
        return -1;
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The child: drops the card on the main window, cleans it and prints the log and any message box.
int cleanTheCard(int argc, char **argv)
{
    QApplication app(argc, argv);
    Bundle::putToolsOnPath();
    QStringList boxes;
    Dialogs::setMessageBoxHandler([&boxes](const QString &text) { boxes << text; });
    Window1 *w = Window1::instance();
    w->show();
    if (!dragOntoDropTarget(w, qEnvironmentVariable(childMode))) {
        std::printf("not taken: %s\n", qPrintable(w->LabelFSType->text()));
        return 2;
    }
    QTest::mouseClick(w->PushButtonClean, Qt::LeftButton);
    const bool ended = QTest::qWaitFor([w] { return !w->isCleaning(); }, ToolWaitMs);
    std::printf("%s\n", qPrintable(w->ProtokollText->Text() + u'\n' + boxes.join(u'\n')));
    return ended ? 0 : 3;
}

} // namespace

class TestE2EStartFolder : public QObject {
    Q_OBJECT

private slots:
    void cleaningFromAFolderTheUserCannotEnter()
    {
        if (::geteuid() != 0)
            PX_CANNOT_RUN(QStringLiteral("starting the application as another user needs root"));
        // fusermount checks a user's unmount against /etc/mtab, which a bare root (a chroot) lacks.
        if (!QFileInfo::exists("/etc/mtab"))
            PX_CANNOT_RUN(QStringLiteral("a user's eject, for which fusermount needs /etc/mtab"));
        if (runAsUser({"test", "-x", QCoreApplication::applicationFilePath()}) != 0)
            PX_CANNOT_RUN(QStringLiteral("%1 cannot reach this build (a folder above it is closed to others, "
                                         "as /root is)")
                              .arg(user));
        TestVolume::Options options;
        options.mountedBy = user;
        PX_MAKE_VOLUME(vol, TestVolume::Kind::Fat32, "Card", options);
        const QString p = vol.mountPoint();
        QString fresh; // what the fresh card shows (fusefat lists its label entry as a file)
        QCOMPARE(runAsUser({"find", p, "-type", "f"}, &fresh), 0);
        // The user's files, written as the user: the card is their own mount.
        QCOMPARE(runAsUser({"sh", "-c",
                            "mkdir -p \"$1/Photos\" && echo photo >\"$1/Photos/IMG_0001.JPG\" && "
                            "echo finder >\"$1/.DS_Store\" && echo finder >\"$1/Photos/.DS_Store\"",
                            "sh", p}),
                 0);
        QTemporaryDir closed; // root's own, mode 0700
        QVERIFY(closed.isValid());

        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Surroundings of its own, made by the user.
        env.remove(QStringLiteral("PX_TEST_ROOT"));
        env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        env.insert(QLatin1String(childMode), p);
        app.setProcessEnvironment(env);
        app.setWorkingDirectory(closed.path());
        const passwd *pw = ::getpwnam(user);
        QVERIFY(pw);
        app.start(QStringLiteral("setpriv"),
                  {QStringLiteral("--reuid=%1").arg(pw->pw_uid), QStringLiteral("--regid=%1").arg(pw->pw_gid),
                   QStringLiteral("--clear-groups"), QStringLiteral("--"),
                   QCoreApplication::applicationFilePath()});
        QVERIFY(app.waitForFinished(2 * ToolWaitMs));
        const QString said = QString::fromLocal8Bit(app.readAllStandardOutput() + app.readAllStandardError());
        QVERIFY2(app.exitStatus() == QProcess::NormalExit && app.exitCode() == 0, qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("\fDelete folder '.DS_Store'...")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("Cleaning failed")), qPrintable(said));
        QVERIFY2(said.contains("\fUmount volume '" + vol.label() + "'"), qPrintable(said));
        QVERIFY(!vol.isMounted());

        QVERIFY2(vol.remount(true), qPrintable(vol.error()));
        QString left;
        QCOMPARE(runAsUser({"find", p, "-type", "f"}, &left), 0);
        QStringList expected = fresh.split(u'\n', Qt::SkipEmptyParts) << p + "/Photos/IMG_0001.JPG";
        QStringList found = left.split(u'\n', Qt::SkipEmptyParts);
        expected.sort();
        found.sort();
        QCOMPARE(found, expected);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(childMode))
        return cleanTheCard(argc, argv);
    QApplication app(argc, argv);
    TestE2EStartFolder test;
    return TestEnvironment::exitStatus(QTest::qExec(&test, argc, argv));
}

#include "test_e2e_start_folder.moc"
