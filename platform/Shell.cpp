#include "platform/Shell.h"

#include "platform/Probe.h"

#include <QProcess>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How often a wait serves (milliseconds): often enough for a window to answer.
constexpr int WaitStepMs = 40;
// How long an ended command gets to go (milliseconds): one in a call that even a kill does not
// interrupt (a FUSE request its stopped driver has already taken) is left behind after it.
constexpr int EndLimitMs = 3000;

thread_local Shell::Wait commandWait;
thread_local int waitDepth = 0;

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
    // Ends the whole group at once, keeper and command and all they started.
    void end() const
    {
        if (m_leader > 0)
            ::kill(-m_leader, SIGKILL);
    }

private:
    QProcess m_keeper;
    int m_end = -1;
    pid_t m_leader = 0;
};

} // namespace

void Shell::setWait(Wait w)
{
    commandWait = std::move(w);
}

bool Shell::waiting()
{
    return waitDepth > 0;
}

bool Shell::givingUp()
{
    return commandWait.giveUp && commandWait.giveUp();
}

void Shell::Execute(const QString &commandLine)
{
    const Probe::Span span(Probe::Kind::Command, commandLine);
    Result.clear();
    ErrorCode = -1;
    GivenUp = givingUp();
    if (GivenUp)
        return;
    const CommandGroup group;
    if (group.leader() <= 0)
        return;
    // On the heap: one whose command does not go when ended is left behind, as destroying it would wait.
    auto *proc = new QProcess;
    proc->setProcessChannelMode(QProcess::SeparateChannels);
    proc->setStandardInputFile(QProcess::nullDevice());
    // In a folder every user may enter, whatever folder the application was started in: find, for
    // one, fails when it cannot go back to the folder it started in.
    proc->setWorkingDirectory(QStringLiteral("/"));
    // Into the keeper's group before anything runs; a command whose application has gone meanwhile
    // does not run at all.
    proc->setChildProcessModifier([leader = group.leader(), application = ::getpid()] {
        if (::setpgid(0, leader) != 0 || ::getppid() != application)
            ::_exit(127);
    });
    QStringList args{QStringLiteral("-c"), commandLine};
    if (StopAtFirstFailure)
        args.prepend(QStringLiteral("-e"));
    proc->start(QStringLiteral("/bin/sh"), args);
    if (!proc->waitForStarted(-1)) {
        delete proc;
        return;
    }
    if (!commandWait.serve || waitDepth > 0) {
        // Nobody to serve meanwhile, or started from what a wait serves: waited for to its end.
        proc->waitForFinished(-1);
    } else {
        ++waitDepth;
        while (!proc->waitForFinished(WaitStepMs) && proc->state() != QProcess::NotRunning) {
            commandWait.serve();
            if (commandWait.giveUp && commandWait.giveUp()) {
                GivenUp = true;
                break;
            }
        }
        --waitDepth;
    }
    if (GivenUp) {
        group.end();
        // Still in a call that even a kill does not interrupt: it goes once that call returns.
        if (!proc->waitForFinished(EndLimitMs))
            return;
    }
    Result = QString::fromUtf8(proc->readAllStandardOutput());
    ErrorCode = !GivenUp && proc->exitStatus() == QProcess::NormalExit ? proc->exitCode() : -1;
    delete proc;
}
