/*
 * Finds this process's direct children by scanning /proc, and ends them in two steps. readStat
 * takes the state letter and parent pid from /proc/<pid>/stat. running keeps the entries whose
 * parent is getpid() and whose state is neither Z nor X, and alive applies the same state test.
 * endAll sends SIGTERM to that list, polls every 20 ms until all are gone or the time runs out,
 * then sends SIGKILL to the rest.
 */
#include "workers/ChildProcesses.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace ChildProcesses {

namespace {
struct Stat {
    char state = 0;
    qint64 ppid = 0;
};

// /proc/<pid>/stat: "pid (comm) state ppid ..."; comm may hold blanks and parentheses.
bool readStat(qint64 pid, Stat &out)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray s = f.readAll();
    // The last ')' ends comm, and close + 2 skips ") ". For "42 (a) b) S 7 …", fields[0] is "S"
    // and fields[1] is "7".
    const qsizetype close = s.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = s.mid(close + 2).split(' ');
    if (fields.size() < 2 || fields[0].isEmpty())
        return false;
    out.state = fields[0].at(0);
    out.ppid = fields[1].toLongLong();
    return true;
}

bool alive(qint64 pid)
{
    Stat st;
    return readStat(pid, st) && st.state != 'Z' && st.state != 'X';
}
} // namespace

QList<qint64> running()
{
    const qint64 self = getpid();
    QList<qint64> out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &e : entries) {
        bool ok = false;
        // Entries whose names are not numbers fail ok and are skipped.
        const qint64 pid = e.toLongLong(&ok);
        Stat st;
        if (ok && readStat(pid, st) && st.ppid == self && st.state != 'Z' && st.state != 'X')
            out << pid;
    }
    return out;
}

void endAll(int timeoutMs)
{
    QList<qint64> children = running();
    for (qint64 pid : std::as_const(children))
        ::kill(pid_t(pid), SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (!children.isEmpty() && clock.elapsed() < timeoutMs) {
        children.removeIf([](qint64 pid) { return !alive(pid); });
        if (!children.isEmpty())
            QThread::msleep(20);
    }
    for (qint64 pid : std::as_const(children))
        ::kill(pid_t(pid), SIGKILL);
}

} // namespace ChildProcesses
