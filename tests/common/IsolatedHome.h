#pragma once

// The application binary of the bundle and a user's folders of its own to start it in.

#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/resource.h>

// The application binary of the bundle, as a user starts it.
inline QString applicationBinary()
{
    return QString::fromLocal8Bit(qgetenv("PURVANEX_CONTENTS")) + "/MacOS/Purvanex";
}

// A home of its own: runtime folder (mode 0700, as a session has it) and config folder inside.
struct IsolatedHome {
    QTemporaryDir dir;
    QString run() const { return dir.filePath("run"); }
    QString config() const { return dir.filePath("config"); }
    // The application's own folder in the config folder.
    QString folder() const { return config() + "/purvanex"; }
    bool make() const
    {
        return dir.isValid() && QDir(dir.path()).mkpath("run") && QDir(dir.path()).mkpath("config") &&
               QFile::setPermissions(run(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The environment of a user with this home; without the variable that makes a test's child.
    QProcessEnvironment environment(const char *childMode) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("PURVANEX_CONFIG_DIR");
        env.remove(childMode);
        env.insert("HOME", dir.path());
        env.insert("XDG_RUNTIME_DIR", run());
        env.insert("XDG_CONFIG_HOME", config());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        return env;
    }
    QStringList runFiles(const QString &pattern) const
    {
        return QDir(run()).entryList({pattern}, QDir::Files | QDir::System | QDir::Hidden);
    }
};

// Starts of the application binary that a test makes: killed and collected however the test ends,
// and each with a limit on its memory, so that a start that reads without end cannot take the
// machine's memory with it.
class ApplicationStarts {
public:
    ApplicationStarts() = default;
    ApplicationStarts(const ApplicationStarts &) = delete;
    ApplicationStarts &operator=(const ApplicationStarts &) = delete;
    ~ApplicationStarts()
    {
        for (QProcess *p : m_started) {
            p->kill();
            p->waitForFinished(30000);
            delete p;
        }
    }

    // Through a command that runs it, given as the command and its arguments before the binary's path.
    QProcess *start(const QProcessEnvironment &env, const QStringList &through = {})
    {
        auto *p = new QProcess;
        m_started << p;
        p->setProcessEnvironment(env);
#if !defined(__SANITIZE_ADDRESS__) // its shadow memory would not fit
        p->setChildProcessModifier([] {
            const rlimit limit{rlim_t(4) << 30, rlim_t(4) << 30};
            ::setrlimit(RLIMIT_AS, &limit);
        });
#endif
        if (through.isEmpty())
            p->start(applicationBinary(), {});
        else
            p->start(through.constFirst(), through.mid(1) << applicationBinary());
        return p;
    }

private:
    QList<QProcess *> m_started;
};
