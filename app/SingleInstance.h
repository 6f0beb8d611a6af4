#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;

// One running application per user and preferences folder, so two never write over each other's
// settings. The first start holds a lock file in the user's private runtime folder and listens on
// a local socket beside it; a later start finds the lock held and asks the first to come forward.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        First,          // this process is the one; raiseRequested() arrives for later starts
        Raised,         // another process runs and has brought its window to the front
        AlreadyRunning, // another process runs but did not answer (busy with a long command)
        Unguarded       // no private runtime folder or lock: nothing to guard with
    };

    // `key` names what the instance is unique for: the preferences folder.
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    // Why a claim came back Unguarded.
    QString errorString() const { return m_error; }
    // Lock and socket paths share this stem: "<runtime folder>/purvanex-<hash of the key>".
    QString pathStem() const { return m_stem; }

signals:
    void raiseRequested();

private:
    enum class Ask { Answered, NoAnswer, NotListening };
    Ask askFirstToRaise() const;
    void listen();
    void serve();
    void answer(QLocalSocket *socket);

    QString m_key;
    QString m_stem;
    QString m_socketPath; // the socket as a local socket's address takes it
    int m_folder = -1;    // the runtime folder, where its path is too long for that address
    QString m_error;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};
