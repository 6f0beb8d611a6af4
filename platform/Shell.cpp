#include "platform/Shell.h"

#include "platform/Probe.h"

#include <QProcess>

#include <sys/socket.h>
#include <unistd.h>

namespace {

// The process group a command runs in, led by a keeper: a shell that waits on a socket whose other
// end only this process holds (it is closed on exec). The end closes when the command is over, and
// when this process ends however it ends (SIGKILL included): the keeper then kills the whole group,
// the command and everything it started, which would otherwise go on working on the volume after
// the application. As a member of the group the keeper also keeps its number from being reused.
class CommandGroup {
public:
    CommandGroup()
    {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        m_end = ends[0];
        const int keeperEnd = ends[1];
        m_keeper.setStandardOutputFile(QProcess::nullDevice());
        m_keeper.setStandardErrorFile(QProcess::nullDevice());
        m_keeper.setWorkingDirectory(QStringLiteral("/"));
        // A keeper outside a group of its own would end the application's group: it does not start,
        // and the command, which finds no group to join, does not run either.
        m_keeper.setChildProcessModifier([keeperEnd] {
            if (::setpgid(0, 0) != 0)
                ::_exit(127);
            ::dup2(keeperEnd, STDIN_FILENO);
        });
        m_keeper.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"), QStringLiteral("read -r line; kill -KILL 0")});
        ::close(keeperEnd);
        if (m_keeper.waitForStarted(-1))
            m_leader = pid_t(m_keeper.processId());
    }
    ~CommandGroup()
    {
        if (m_end >= 0)
            ::close(m_end);
        if (m_leader > 0)
            m_keeper.waitForFinished(-1);
    }
    CommandGroup(const CommandGroup &) = delete;
    CommandGroup &operator=(const CommandGroup &) = delete;

    // The group's number, which is its keeper's process ID; 0 when there is no keeper.
    pid_t leader() const { return m_leader; }

private:
    QProcess m_keeper;
    int m_end = -1;
    pid_t m_leader = 0;
};

} // namespace

void Shell::Execute(const QString &commandLine)
{
    const Probe::Span span(Probe::Kind::Command, commandLine);
    Result.clear();
    ErrorCode = -1;
    const CommandGroup group;
    if (group.leader() <= 0)
        return;
    QProcess proc;
    proc.setProcessChannelMode(QProcess::SeparateChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    // In a folder every user may enter, whatever folder the application was started in: find, for
    // one, fails when it cannot go back to the folder it started in.
    proc.setWorkingDirectory(QStringLiteral("/"));
    // Into the keeper's group before anything runs; a command whose application has gone meanwhile
    // does not run at all.
    proc.setChildProcessModifier([leader = group.leader(), application = ::getpid()] {
        if (::setpgid(0, leader) != 0 || ::getppid() != application)
            ::_exit(127);
    });
    QStringList args{QStringLiteral("-c"), commandLine};
    if (StopAtFirstFailure)
        args.prepend(QStringLiteral("-e"));
    proc.start(QStringLiteral("/bin/sh"), args);
    if (!proc.waitForStarted(-1))
        return;
    proc.waitForFinished(-1);
    Result = QString::fromUtf8(proc.readAllStandardOutput());
    ErrorCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
}
