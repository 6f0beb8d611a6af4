#include "update/MacPADVersionCheckSocket.h"

#include "update/VersionCompare.h"

#include "platform/Bundle.h"
#include "platform/HelperProcess.h"

#include <QNetworkReply>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <zlib.h>

namespace {

// The version file as the case-blind text search sees it: the body and a lower-cased copy of it
// (ASCII only, so every position is the same in both).
struct VersionText {
    const QByteArray &body;
    const QByteArray lower = body.toLower();

    // The first occurrence of a lower-case needle at or after from, or -1.
    qsizetype find(const char *needle, qsizetype from) const { return lower.indexOf(needle, from); }

    // From a key written between ">" and "<" at or after from: the first "<string>" after the key and
    // the text from there up to the next "<". All -1 when one of the three is missing.
    struct Value {
        qsizetype key = -1; // where the key's match begins
        qsizetype begin = -1;
        qsizetype end = -1;
    };
    enum Missing { None, Key, String, Closing };
    Value value(const char *key, qsizetype from, Missing *missing = nullptr) const
    {
        Value v;
        auto fail = [&](Missing m) {
            if (missing)
                *missing = m;
            return Value();
        };
        v.key = find(key, from);
        if (v.key < 0)
            return fail(Key);
        const qsizetype string = find("<string>", v.key);
        if (string < 0)
            return fail(String);
        v.begin = string + qsizetype(sizeof "<string>" - 1);
        v.end = find("<", v.begin);
        if (v.end < 0)
            return fail(Closing);
        if (missing)
            *missing = None;
        return v;
    }

    // The value's text, entities translated; "" for a value that was not found.
    QString text(const Value &v) const
    {
        if (v.begin < 0)
            return QString();
        return MacPADVersionCheckSocket::translateEntities(
            QString::fromUtf8(body.constData() + v.begin, v.end - v.begin));
    }
};

enum class Inflated { Whole, Cut, Corrupt, TooLarge };

// Decompresses a gzip or zlib ("deflate") stream, up to limit bytes. Whole only when the stream
// ended as its format says, checksum included.
Inflated inflateBody(const QByteArray &in, qsizetype limit, QByteArray *out)
{
    z_stream z{};
    // 32 added: the format is told by the stream's own header.
    if (inflateInit2(&z, MAX_WBITS + 32) != Z_OK)
        return Inflated::Corrupt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    QByteArray result;
    Inflated outcome = Inflated::Cut;
    for (;;) {
        const qsizetype have = result.size();
        // One byte past the limit tells a reply that is too large.
        const qsizetype room = qMin<qsizetype>(Fetchlet::ReadChunk, limit + 1 - have);
        if (room <= 0) {
            outcome = Inflated::TooLarge;
            break;
        }
        result.resize(have + room);
        z.next_out = reinterpret_cast<Bytef *>(result.data() + have);
        z.avail_out = uInt(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        result.resize(have + room - qsizetype(z.avail_out));
        if (rc == Z_STREAM_END) {
            outcome = result.size() > limit ? Inflated::TooLarge : Inflated::Whole;
            break;
        }
        if (rc == Z_OK)
            continue;
        // No progress with all input taken: the stream has not ended.
        outcome = rc == Z_BUF_ERROR && z.avail_in == 0 ? Inflated::Cut : Inflated::Corrupt;
        break;
    }
    inflateEnd(&z);
    if (outcome == Inflated::Whole)
        *out = std::move(result);
    return outcome;
}

} // namespace

MacPADVersionCheckSocket::MacPADVersionCheckSocket(QObject *parent) : QObject(parent)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(CheckTimeLimit);
    connect(&m_limit, &QTimer::timeout, this, [this] { replyTimedOut(m_serial); });
}

MacPADVersionCheckSocket::~MacPADVersionCheckSocket()
{
    abandonRequest();
}

void MacPADVersionCheckSocket::CheckVersion(const QString &url, const QString &currentVersion)
{
    abandonRequest();
    pCurrentVersion = currentVersion.toLower();
    pNewVersion.clear();
    pReleaseNotes.clear();
    pReleaseNotesEN.clear();
    pErrorMessage.clear();
    if (url.isEmpty()) {
        returnError(1, QStringLiteral("URL was not given"));
        return;
    }
    if (currentVersion.isEmpty()) {
        returnError(1, QStringLiteral("Current version was not given"));
        return;
    }
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Only web addresses: the network layer would otherwise read local files (file:, qrc:).
        const int serial = m_serial;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial == m_serial)
                    Event_Error(QNetworkReply::ProtocolUnknownError);
            },
            Qt::QueuedConnection);
        return;
    }
    // Without a parent: a killed helper is let go of only once it has been reaped, which may be
    // after this object's end (HelperProcess::release).
    auto *fetch = new QProcess;
    m_fetch = fetch;
    m_frames.clear();
    m_headersEnded = false;
    connect(fetch, &QProcess::readyReadStandardOutput, this, [this, fetch] { readFrames(fetch); });
    connect(fetch, &QProcess::finished, this, [this, fetch] { fetchEnded(fetch); });
    // Queued: never reported before CheckVersion returns.
    connect(
        fetch, &QProcess::errorOccurred, this,
        [this, fetch = QPointer<QProcess>(fetch)](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && fetch && fetch == m_fetch)
                Event_Error(QNetworkReply::UnknownNetworkError);
        },
        Qt::QueuedConnection);
    fetch->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    HelperProcess::dieWithThisProcess(*fetch, 1);
    m_limit.start();
    fetch->start(Bundle::workersDir() + QStringLiteral("/Fetchlet"),
                 {QString::fromLatin1(address.toEncoded())});
    if (fetch->state() == QProcess::NotRunning)
        return; // failed to start: reported once CheckVersion has returned
    // Certificates this process was told to trust, when it was (none: the system's).
    QByteArray trusted;
    for (const QSslCertificate &c : QSslConfiguration::defaultConfiguration().caCertificates())
        trusted += c.toPem();
    fetch->write(trusted);
    fetch->closeWriteChannel();
}

void MacPADVersionCheckSocket::abandonRequest()
{
    ++m_serial;
    m_limit.stop();
    m_body = QByteArray();
    m_frames.clear();
    // Killed, the helper's connection closes with it whatever its network layer is doing.
    if (QProcess *fetch = std::exchange(m_fetch, nullptr)) {
        fetch->disconnect(this);
        HelperProcess::release(fetch);
    }
}

void MacPADVersionCheckSocket::returnError(int code, const QString &message)
{
    pErrorMessage = message;
    abandonRequest();
    emit Finished(code);
}

void MacPADVersionCheckSocket::readFrames(QProcess *fetch)
{
    while (fetch == m_fetch) {
        // Taken a piece at a time, so a reply past the limit is caught before it is all held here.
        const QByteArray bytes = fetch->read(Fetchlet::ReadChunk);
        if (bytes.isEmpty())
            return;
        m_frames.append(bytes);
        WorkerFrame::Frame frame;
        while (fetch == m_fetch && m_frames.next(frame)) {
            Fetchlet::State state;
            if (frame.type == WorkerFrame::FetchSent) {
                if (!m_headersEnded)
                    QTimer::singleShot(HeaderTimeLimit, this, [this, serial = m_serial] {
                        if (!m_headersEnded)
                            replyTimedOut(serial);
                    });
            } else if (frame.type == WorkerFrame::FetchData) {
                replyData(frame.data);
            } else if (frame.type == WorkerFrame::FetchMetaData &&
                       Fetchlet::State::decode(frame.data, &state)) {
                replyMetaData(state);
            } else if (frame.type == WorkerFrame::FetchError && frame.data.size() >= 4 &&
                       Fetchlet::State::decode(frame.data.mid(4), &state)) {
                replyError(qFromBigEndian<qint32>(frame.data.constData()), state);
            } else if (frame.type == WorkerFrame::FetchFinished &&
                       Fetchlet::State::decode(frame.data, &state)) {
                replyFinished(state);
            } else {
                Event_Error(QNetworkReply::UnknownNetworkError);
            }
        }
        if (fetch == m_fetch && (m_frames.broken() || m_body.size() + m_frames.buffered() >
                                                          MaxReplySize + 2 * Fetchlet::ReadChunk))
            Event_Error(QNetworkReply::UnknownContentError);
    }
}

void MacPADVersionCheckSocket::fetchEnded(QProcess *fetch)
{
    readFrames(fetch);
    // Ended without telling how its reply ended.
    if (fetch == m_fetch)
        Event_Error(QNetworkReply::UnknownNetworkError);
}

void MacPADVersionCheckSocket::replyMetaData(const Fetchlet::State &state)
{
    const bool first = !std::exchange(m_headersEnded, true);
    // A reply that announces its size is given up before its body comes.
    if (state.lengthKnown && state.length > MaxReplySize) {
        Event_Error(QNetworkReply::UnknownContentError);
        return;
    }
    // An error page is read like any other page, but only if it comes in time: the network layer
    // tells of its error only once it has ended, which may be never.
    if (first && state.statusKnown && state.status >= 400)
        QTimer::singleShot(ErrorPageGrace, this, [this, serial = m_serial] { replyTimedOut(serial); });
}

void MacPADVersionCheckSocket::replyTimedOut(int serial)
{
    if (serial == m_serial && m_fetch)
        Event_Error(QNetworkReply::TimeoutError);
}

void MacPADVersionCheckSocket::replyData(const QByteArray &data)
{
    if (m_body.size() + data.size() > MaxReplySize) {
        Event_Error(QNetworkReply::UnknownContentError);
        return;
    }
    m_body += data;
}

void MacPADVersionCheckSocket::replyError(int code, const Fetchlet::State &state)
{
    // An error status (400 and up) is reported as an error too, once its page has arrived and right
    // before the reply finishes: that page is read like any other (and its time is bounded from its
    // status line on). Every other error ends the check now, as not every one is followed by
    // finished, and a reply cut short of its length is no page.
    if (!state.statusKnown || state.status < 400 || code <= QNetworkReply::UnknownNetworkError)
        Event_Error(code);
}

void MacPADVersionCheckSocket::replyFinished(const Fetchlet::State &state)
{
    // The network layer does not always tell a reply cut short of its length from a whole one.
    if (state.lengthKnown && m_body.size() < state.length) {
        Event_Error(QNetworkReply::RemoteHostClosedError);
        return;
    }
    if (!state.statusKnown) {
        Event_Error(state.error);
        return;
    }
    QByteArray body = std::exchange(m_body, QByteArray());
    // Compressed although it was asked for as it is: read only a stream that ended properly.
    const QByteArray encoding = state.contentEncoding.trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        QByteArray plain;
        const Inflated inflated = encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate"
                                      ? inflateBody(body, MaxReplySize, &plain)
                                      : Inflated::Corrupt;
        if (inflated != Inflated::Whole) {
            Event_Error(inflated == Inflated::Cut ? QNetworkReply::RemoteHostClosedError
                                                  : QNetworkReply::UnknownContentError);
            return;
        }
        body = std::move(plain);
    }
    // A reply with a status that did not break is a page, whatever its status.
    Event_PageReceived(state.status, body);
}

void MacPADVersionCheckSocket::Event_Error(int code)
{
    returnError(2, QStringLiteral("Socket error ") + QString::number(code));
}

QString MacPADVersionCheckSocket::translateEntities(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    s.replace(QLatin1String("&amp;"), QLatin1String("&"), Qt::CaseInsensitive);
    return s;
}

void MacPADVersionCheckSocket::Event_PageReceived(int status, const QByteArray &body)
{
    if (status == 404) {
        returnError(3, QStringLiteral("404 error returned from server"));
        return;
    }
    const VersionText file{body};
    // Whatever stands before the marker is dropped: every search starts at or after it.
    const qsizetype start = file.find("<?xml", 0);
    if (start < 0) {
        returnError(3, QStringLiteral("File was not valid XML"));
        return;
    }

    VersionText::Missing missing = VersionText::None;
    const VersionText::Value version = file.value(">productversion<", start, &missing);
    switch (missing) {
    case VersionText::Key:
        returnError(4, QStringLiteral("productVersion tag was not found"));
        return;
    case VersionText::String:
        returnError(4, QStringLiteral("string key after productVersion tag was not found"));
        return;
    case VersionText::Closing:
        returnError(4, QStringLiteral("The closing tag for the version string was not found"));
        return;
    case VersionText::None:
        break;
    }
    pNewVersion = file.text(version).toLower();

    pReleaseNotes = file.text(file.value(">productreleasenotesde<", start));
    pReleaseNotesEN = file.text(file.value(">productreleasenotesen<", start));
    pProductPageURL = file.text(file.value(">productpageurl<", start));
    // The first string of the key's array: a value that begins after the array's end is another key's.
    const VersionText::Value download = file.value(">productdownloadurl<", start);
    const qsizetype arrayEnd = download.key < 0 ? -1 : file.find("</array>", download.key);
    pDownloadURL = arrayEnd >= 0 && download.begin < arrayEnd ? file.text(download) : QString();

    if (VersionCompare::compareVersion(pNewVersion, pCurrentVersion)) {
        NewVersionAvailable = true;
        returnError(5, QStringLiteral("New version found"));
    } else {
        NewVersionAvailable = false;
        returnError(0, QStringLiteral("No new version"));
    }
}
