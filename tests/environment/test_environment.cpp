// The surroundings every test starts in: a folder that a test killed or crashed left behind goes when
// the next test starts, and no folder of a test that still runs is touched; a test that could not run
// here is counted as skipped, never as passed.
#include "common/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char childMode[] = "PX_ENVIRONMENT_CHILD";
const char casesMode[] = "PX_ENVIRONMENT_CASES";

// The ID of a process that has ended.
pid_t endedProcess()
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

} // namespace

// The cases of a child run: one that cannot run here, and rows that pass or fail as asked: "passes",
// or "fails N" with N failing rows.
class ChildCases : public QObject {
    Q_OBJECT
private slots:
    void cannotRun() { PX_CANNOT_RUN(QStringLiteral("a child that lacks something")); }
    void runs_data()
    {
        QTest::addColumn<bool>("fails");
        const QByteArray mode = qgetenv(casesMode);
        const int failing = mode.startsWith("fails ") ? mode.mid(6).toInt() : 0;
        QTest::newRow("passes") << false;
        for (int i = 0; i < failing; ++i)
            QTest::addRow("fails %d", i) << true;
    }
    void runs()
    {
        QFETCH(bool, fails);
        QVERIFY(!fails);
    }
};

class TestEnvironmentFolders : public QObject {
    Q_OBJECT

    // Starts a test as ctest does, with tmp as the temporary folder it finds, and waits until it has
    // ended: the folder it made, or an empty text when it failed.
    static QString runTestIn(const QString &tmp)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PX_TEST_ROOT"));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QLatin1String(childMode), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationFilePath(), {});
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return {};
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

private slots:
    void foldersOfEndedTestsGoAtTheNextStart()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir dir(tmp.path());
        const QString ended = QStringLiteral("px-test-%1-Ab3dEf").arg(endedProcess());
        // Of a test that runs: this one.
        const QString running = QStringLiteral("px-test-%1-Gh1jKl").arg(::getpid());
        // Its process ID names no process here, but its lock is held: a test of another process
        // namespace runs in it.
        const QString locked = QStringLiteral("px-test-%1-Mn0pQr").arg(endedProcess());
        // Names that say nothing of an owner: an older build's, and others.
        const QStringList kept = {running, locked, QStringLiteral("px-test-St4vWx"),
                                  QStringLiteral("px-test-12x-Yz0aBc"),
                                  QStringLiteral("px-tests-%1-Cd5fGh").arg(endedProcess())};
        for (const QString &name : kept + QStringList{ended}) {
            QVERIFY(dir.mkpath(name + "/home/.config"));
            QFile notes(dir.filePath(name + "/home/notes"));
            QVERIFY(notes.open(QIODevice::WriteOnly));
        }
        const int lock = ::open(QFile::encodeName(dir.filePath(locked)).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_SH), 0);

        const QString own = runTestIn(tmp.path());
        ::close(lock);
        QVERIFY2(own.startsWith(tmp.path() + "/px-test-"), qPrintable(own));
        QVERIFY2(!dir.exists(ended), "the folder of an ended test stays");
        for (const QString &name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name + "/home/notes")), qPrintable(name + " was touched"));
        // The test's own folder went with it.
        QVERIFY(!QFile::exists(own));
    }

    void aCaseThatCouldNotRunMakesTheTestSkippedUnlessOneFailed()
    {
        // As many failures as the skip's exit number still fail.
        const QList<std::pair<QByteArray, int>> runs{
            {"passes", TestEnvironment::CannotRunExit},
            {"fails 1", 1},
            {"fails " + QByteArray::number(TestEnvironment::CannotRunExit),
             TestEnvironment::CannotRunExit + 1}};
        for (const auto &[mode, exit] : runs) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("CI"));
            env.insert(QLatin1String(casesMode), QString::fromLatin1(mode));
            p.setProcessEnvironment(env);
            p.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), exit);
        }
    }

    // ctest as an ordinary user on this build's own registration of a test with a case that only root
    // can run: it reports the test skipped, where root sees it pass.
    void ctestCountsATestThatNeedsRootAsSkippedForAUser()
    {
        if (::geteuid() != 0)
            PX_CANNOT_RUN(QStringLiteral("running a test as another user needs root"));
        const passwd *user = ::getpwnam("nobody");
        QVERIFY(user);
        const QStringList asNobody{QStringLiteral("--reuid=%1").arg(user->pw_uid),
                                   QStringLiteral("--regid=%1").arg(user->pw_gid),
                                   QStringLiteral("--clear-groups"), QStringLiteral("--")};
        if (QProcess::execute(
                QStringLiteral("setpriv"),
                asNobody +
                    QStringList{QStringLiteral("test"), QStringLiteral("-x"),
                                QStringLiteral(PX_BUILD_DIR "/tests/core/test_preferences_storage")}) != 0)
            PX_CANNOT_RUN(
                QStringLiteral("nobody cannot reach this build (a folder above it is closed to others, "
                               "as /root is)"));
        // A folder of ctest's own that the user may write, beside the build's registration.
        QByteArray folder = "/tmp/px-ctest-XXXXXX";
        QVERIFY(::mkdtemp(folder.data()));
        const QString dir = QFile::decodeName(folder);
        const auto removeDir = qScopeGuard([&] { QDir(dir).removeRecursively(); });
        QVERIFY(::chmod(folder.constData(), 0777) == 0);
        QFile registration(dir + QStringLiteral("/CTestTestfile.cmake"));
        QVERIFY(registration.open(QIODevice::WriteOnly));
        registration.write("subdirs(\"" PX_BUILD_DIR "/tests/core\")\n");
        registration.close();

        const auto runCtest = [&](bool asUser) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("CI"));
            env.remove(QStringLiteral("PX_TEST_ROOT"));
            env.insert(QStringLiteral("HOME"), dir);
            env.insert(QStringLiteral("TMPDIR"), dir);
            p.setProcessEnvironment(env);
            p.setWorkingDirectory(dir);
            QStringList args{QStringLiteral(PX_CTEST), QStringLiteral("--test-dir"), dir,
                             QStringLiteral("-R"), QStringLiteral("^test_preferences_storage$")};
            if (asUser)
                args = asNobody + args;
            p.start(asUser ? QStringLiteral("setpriv") : args.takeFirst(), args);
            p.waitForFinished(120000);
            return QString::fromLocal8Bit(p.readAllStandardOutput());
        };
        const QString asUser = runCtest(true);
        QVERIFY2(
            asUser.contains(QRegularExpression(QStringLiteral("test_preferences_storage \\.+\\*+Skipped"))),
            qPrintable(asUser));
        QVERIFY2(!asUser.contains(QStringLiteral("Passed")), qPrintable(asUser));
        const QString asRoot = runCtest(false);
        QVERIFY2(asRoot.contains(QRegularExpression(QStringLiteral("test_preferences_storage \\.+ +Passed"))),
                 qPrintable(asRoot));
    }
};

int main(int argc, char **argv)
{
    // A test that starts and ends at once: where its surroundings were made.
    if (qEnvironmentVariableIsSet(childMode)) {
        std::printf("%s\n", qgetenv("PX_TEST_ROOT").constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(casesMode)) {
        ChildCases cases;
        return TestEnvironment::exitStatus(QTest::qExec(&cases, argc, argv));
    }
    TestEnvironmentFolders test;
    return TestEnvironment::exitStatus(QTest::qExec(&test, argc, argv));
}

#include "test_environment.moc"
