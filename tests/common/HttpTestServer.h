#pragma once

// A loopback HTTP server for tests that fetch from the network, and the replies they serve.
// List this header among a test's SOURCES, so that its meta-object code is generated.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// A loopback HTTP server: answers each request with the bytes set for its path, or closes the
// connection without a reply, or sends the bytes (if any) and holds it open, or sends the bytes
// followed by floodFiller for as long as the client reads (up to floodLimit bytes in all; with a
// floodPause in milliseconds between the filler's writes, at a bounded rate), or sends
// the bytes followed by one filler byte every tricklePause milliseconds (trickleBytes of them) and
// then closes.
class HttpServer : public QObject {
    Q_OBJECT
public:
    enum Mode { Answer, CloseAtOnce, Hold, Flood, Trickle };
    struct Reply {
        Mode mode = Answer;
        QByteArray bytes;
    };

    explicit HttpServer(QTcpServer *server = nullptr) : m_server(server ? server : new QTcpServer(this))
    {
        m_server->setParent(this);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &HttpServer::accept);
        m_server->listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path = QStringLiteral("/updates/purvanex.plist"),
                const char *scheme = "http") const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(QLatin1String(scheme))
            .arg(m_server->serverPort())
            .arg(path);
    }
    quint16 port() const { return m_server->serverPort(); }

    void set(const QString &path, Mode mode, const QByteArray &bytes = {})
    {
        m_replies.insert(path, {mode, bytes});
    }

    QStringList requests;             // paths, in arrival order
    QList<QPointer<QTcpSocket>> held; // connections kept open without a reply
    qint64 floodLimit = qint64(100) * 1024 * 1024;
    QByteArray floodFiller = QByteArray(64 * 1024, 'x');
    int floodPause = 0;
    qint64 flooded = 0; // bytes that Flood replies have handed to the network
    int trickleBytes = 30;
    int tricklePause = 100;
    int trickled = 0; // filler bytes that Trickle replies have handed to the network

    // Connections that are open at the server's end now.
    int openConnections() const
    {
        int open = 0;
        for (const QPointer<QTcpSocket> &s : m_sockets)
            open += s && s->state() == QAbstractSocket::ConnectedState;
        return open;
    }

private:
    void accept()
    {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            m_sockets << socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    void read(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(buffer.split(' ').value(1));
        buffer.clear();
        requests << path;
        const Reply reply = m_replies.value(path);
        if (reply.mode == Hold) {
            socket->write(reply.bytes);
            held << socket;
        } else if (reply.mode == Flood) {
            flood(socket, reply.bytes);
        } else if (reply.mode == Trickle) {
            trickle(socket, reply.bytes);
        } else if (reply.mode == CloseAtOnce) {
            socket->abort();
        } else {
            socket->write(reply.bytes);
            socket->disconnectFromHost();
        }
    }

    // Writes a chunk whenever the last one has gone out, so the server itself holds little.
    void flood(QTcpSocket *socket, const QByteArray &head)
    {
        socket->write(head);
        flooded += head.size();
        QPointer<QTcpSocket> guarded(socket);
        auto more = [this, guarded, filler = floodFiller] {
            QTcpSocket *socket = guarded;
            if (!socket || socket->bytesToWrite() > 0 || socket->state() != QAbstractSocket::ConnectedState)
                return;
            if (flooded >= floodLimit) {
                socket->disconnectFromHost();
                return;
            }
            socket->write(filler);
            flooded += filler.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, [this, more] {
            if (floodPause > 0)
                QTimer::singleShot(floodPause, this, more);
            else
                more();
        });
    }

    void trickle(QTcpSocket *socket, const QByteArray &head)
    {
        socket->write(head);
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, left = trickleBytes]() mutable {
            if (left-- > 0) {
                socket->write("x");
                ++trickled;
                return;
            }
            timer->stop();
            socket->disconnectFromHost();
        });
        timer->start(tricklePause);
    }

    QTcpServer *m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QHash<QString, Reply> m_replies;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// One HTTP/1.1 reply; length overrides the Content-Length that the body would give.
inline QByteArray http(int status, const QByteArray &body, const QByteArray &headers = {},
                       qsizetype length = -1)
{
    return "HTTP/1.1 " + QByteArray::number(status) +
           " Status\r\nContent-Type: text/xml\r\nContent-Length: " +
           QByteArray::number(length < 0 ? body.size() : length) + "\r\nConnection: close\r\n" + headers +
           "\r\n" + body;
}

// The dictionary entry that names a version file's version.
inline QByteArray versionEntry(const QByteArray &version)
{
    return "<key>productVersion</key>\n<string>" + version + "</string>\n";
}

// A property-list file of the given dictionary entries.
inline QByteArray plist(const QByteArray &entries)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           entries + "</dict>\n</plist>\n";
}
