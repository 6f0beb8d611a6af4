#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// The fetch of one web address, run in a helper process of its own (Helpers/Workers/Fetchlet) so
// that whoever started it can end it, and with it its connection, at once, whatever the network
// layer is doing at that moment. It writes what the reply gives as worker frames:
//   FetchSent      the request has gone out;
//   FetchMetaData  the reply's headers (State), each time they change;
//   FetchData      body bytes as they arrive;
//   FetchError     a network error code (qint32) and the State;
//   FetchFinished  the reply has ended (State); nothing follows.
// Redirects are not followed, TLS certificates are always checked, and the reply is asked for
// uncompressed, so its length tells whether it arrived whole.
class Fetchlet : public QObject {
    Q_OBJECT
public:
    // What the reader of the frames needs of a reply's headers and end.
    struct State {
        bool statusKnown = false;
        qint32 status = 0;
        bool lengthKnown = false;
        qint64 length = 0;          // Content-Length as the network layer reads it
        QByteArray contentEncoding; // raw Content-Encoding
        qint32 error = 0;           // the reply's network error so far

        QByteArray encode() const;
        static bool decode(const QByteArray &bytes, State *out);
    };

    // How much of a reply the network layer may hold before it is written on: a reply's size is
    // bounded by its reader as it grows.
    static constexpr qint64 ReadChunk = 64 * 1024;

    // Frames go to out. caCertificates (PEM), when not empty, are the only ones trusted, as they are
    // for the process that asks.
    Fetchlet(QIODevice *out, QObject *parent = nullptr);
    void start(const QUrl &url, const QByteArray &caCertificates);

signals:
    // The reply has ended, or its frames can no longer be written.
    void done();

private:
    void write(const char *type, const QByteArray &data = {});
    State state() const;

    QIODevice *m_out;
    QNetworkAccessManager *m_http;
    QPointer<QNetworkReply> m_reply;
};
