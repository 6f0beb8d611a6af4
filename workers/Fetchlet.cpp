/*
 * Runs one HTTP GET and relays the reply, as it happens, as worker frames written to m_out. start
 * shapes the request and wires each reply signal to one frame. state() takes a snapshot of status,
 * length, encoding and error from m_reply for the metadata, error and finish frames. State::encode
 * and decode carry that snapshot with a fixed QDataStream version, so writer and reader read the
 * same layout.
 */
#include "workers/Fetchlet.h"

#include "workers/WorkerFrame.h"

#include <QDataStream>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>

QByteArray Fetchlet::State::encode() const
{
    QByteArray bytes;
    QDataStream s(&bytes, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_4);
    s << statusKnown << status << lengthKnown << length << contentEncoding << error;
    return bytes;
}

bool Fetchlet::State::decode(const QByteArray &bytes, State *out)
{
    QDataStream s(bytes);
    s.setVersion(QDataStream::Qt_6_4);
    State st;
    s >> st.statusKnown >> st.status >> st.lengthKnown >> st.length >> st.contentEncoding >> st.error;
    // A short buffer, or one with bytes left over, is refused, and out is left untouched.
    if (s.status() != QDataStream::Ok || !s.atEnd())
        return false;
    *out = std::move(st);
    return true;
}

Fetchlet::Fetchlet(QIODevice *out, QObject *parent)
    : QObject(parent), m_out(out), m_http(new QNetworkAccessManager(this))
{}

void Fetchlet::start(const QUrl &url, const QByteArray &caCertificates)
{
    QNetworkRequest request(url);
    // With manual redirects, a 3xx reply comes back as it is.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Decompressed by the network layer, a reply loses its length, and a stream cut short passes
    // for a whole one.
    request.setRawHeader("Accept-Encoding", "identity");
    // With no certificates given, the request keeps its default TLS configuration.
    if (!caCertificates.isEmpty()) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(QSslCertificate::fromData(caCertificates, QSsl::Pem));
        request.setSslConfiguration(tls);
    }
    QNetworkReply *reply = m_http->get(request);
    // This bounds what QNetworkReply buffers. Each readyRead drains it into a FetchData frame.
    reply->setReadBufferSize(ReadChunk);
    m_reply = reply;
    connect(reply, &QNetworkReply::requestSent, this, [this] { write(WorkerFrame::FetchSent); });
    connect(reply, &QNetworkReply::metaDataChanged, this,
            [this] { write(WorkerFrame::FetchMetaData, state().encode()); });
    connect(reply, &QIODevice::readyRead, this,
            [this] { write(WorkerFrame::FetchData, m_reply->readAll()); });
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError code) {
        QByteArray data;
        QDataStream s(&data, QIODevice::WriteOnly);
        s.setVersion(QDataStream::Qt_6_4);
        s << qint32(code);
        write(WorkerFrame::FetchError, data + state().encode());
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
        // Bytes still buffered when the reply finishes are written before FetchFinished, so no
        // data follows the end frame.
        if (m_reply->bytesAvailable() > 0)
            write(WorkerFrame::FetchData, m_reply->readAll());
        write(WorkerFrame::FetchFinished, state().encode());
        emit done();
    });
}

Fetchlet::State Fetchlet::state() const
{
    State st;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    st.statusKnown = status.isValid();
    st.status = status.toInt();
    // lengthKnown turns false when the header is absent, because the empty QVariant does not
    // convert.
    st.length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&st.lengthKnown);
    st.contentEncoding = m_reply->rawHeader("Content-Encoding");
    st.error = m_reply->error();
    return st;
}

void Fetchlet::write(const char *type, const QByteArray &data)
{
    const QByteArray frame = WorkerFrame::encode(type, data);
    // A short write ends the frames through done. This method does not stop the reply itself.
    if (m_out->write(frame) != frame.size())
        emit done();
}
