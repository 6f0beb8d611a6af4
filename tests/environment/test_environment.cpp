// The folders of the surroundings every test starts in: one that a test killed or crashed left behind
// goes when the next test starts, and no folder of a test that still runs is touched.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char childMode[] = "PX_ENVIRONMENT_CHILD";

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
};

int main(int argc, char **argv)
{
    // A test that starts and ends at once: where its surroundings were made.
    if (qEnvironmentVariableIsSet(childMode)) {
        std::printf("%s\n", qgetenv("PX_TEST_ROOT").constData());
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestEnvironmentFolders test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_environment.moc"
