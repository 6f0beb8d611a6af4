#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QProcess;

// A worker: the application hands job texts to processes of a worker executable (named like the
// worker class, in Helpers/Workers of the bundle) over local sockets and hears back from them.
// Each Start runs one to MaximumCoreCount processes, each on its own socket "B<k>" inside a folder
// named by the worker's identifier in the user's temporary folder. Stop keeps the process records;
// the next Start restarts them on the same socket paths. No process outlives the application.
class Worker : public QObject {
    Q_OBJECT
public:
    enum class State { Running, Stopped, StoppedAfterError };
    struct ProcessInfo {
        int number = 0;
        QString socketPath;
        QString executable;
        State state = State::Stopped;
        QString lastJob; // the last job text handed to the process
        qint64 lastPid = 0;
    };

    explicit Worker(const QString &className, QObject *parent = nullptr);
    ~Worker() override;

    int CorePercent = 50;
    int MaximumCoreCount = 4;

    void Start();
    void Stop();

    QString className() const { return m_className; }
    QString identifier() const { return m_identifier; }
    QString socketFolder() const { return m_socketFolder; }
    QList<ProcessInfo> processes() const;

    // Processes one Start makes for a processor count.
    static int processCount(int processors, int corePercent, int maximumCoreCount);
    // The machine's processor count (online processors, whatever the process's CPU affinity), read once
    // per run; tests may set it (0 returns to the machine's).
    static int processorCount();
    static void setProcessorCount(int processors);
    // Where a worker's socket folder goes: the user's temporary folder, or /tmp when that folder is
    // missing or a socket path "<folder>/<identifier>/B<lastNumber>" in it would be too long.
    static QString socketParentFolder(const QString &identifier, int lastNumber);
    // Removes the socket folders that runs of this user left behind when they ended; done once per
    // process, at its first Start.
    static void removeStaleSocketFolders();

    // Job side, run in a worker executable on its job thread: the text handed back for a job.
    virtual QByteArray Event_JobRun(const QByteArray &job) { return job; }

signals:
    // Raised after the handlers below, for whoever else listens.
    void JobCompleted(const QString &result);
    void JobProgressed(const QString &text);
    void Error(const QString &text);

protected:
    // A process asks for a job; an empty text stops that process.
    virtual QString Event_JobRequested() { return {}; }
    virtual void Event_JobCompleted(const QString &) {}
    virtual void Event_JobProgressed(const QString &) {}
    virtual void Event_Error(const QString &) {}

private:
    struct Record;

    bool ensureSocketFolder();
    void startRecord(Record &rec);
    void stopRecord(Record &rec, State state);
    void acceptConnections(Record &rec);
    void readFrames(Record &rec);
    void connectionEnded(Record &rec);
    void processEnded(Record &rec, QProcess *process);
    void retire(QProcess *process);
    // True when work is left for later because a command is being waited for on this thread.
    bool later(std::function<void()> work);
    void raiseError(const QString &text);
    void raiseCompleted(const QString &text);
    void raiseProgressed(const QString &text);
    void shutdown();

    QString m_className;
    QString m_identifier;
    QString m_socketFolder;
    int m_nextNumber = 1;
    int m_folderLock = -1; // the socket folder, opened and share-locked while the worker lives
    std::vector<std::unique_ptr<Record>> m_records;
    QList<QPointer<QProcess>> m_exiting; // stopped processes that have not ended yet
};
