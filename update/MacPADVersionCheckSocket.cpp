#include "update/MacPADVersionCheckSocket.h"

#include "update/VersionCompare.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// One value of the version file's top-level dictionary.
struct PlistValue {
    enum Kind { Missing, String, Array, Other } kind = Missing;
    QString text;           // String: its text; Array: the text of its first string
    bool hasMarkup = false; // String: elements stand inside it, so it is no plain string
    bool hasString = false; // Array: it holds a string
};

// Reads the current <string> element to its end.
QString readStringText(QXmlStreamReader &xml, bool &hasMarkup)
{
    QString text;
    hasMarkup = false;
    for (int depth = 1; depth > 0 && !xml.atEnd();) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            hasMarkup = true;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (depth == 1)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    return text;
}

// Reads the current value element to its end.
PlistValue readValue(QXmlStreamReader &xml)
{
    PlistValue v;
    if (xml.name() == u"string") {
        v.kind = PlistValue::String;
        v.text = readStringText(xml, v.hasMarkup);
    } else if (xml.name() == u"array") {
        v.kind = PlistValue::Array;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"string" && !v.hasString) {
                bool markup = false;
                const QString text = readStringText(xml, markup);
                v.hasString = true;
                if (!markup)
                    v.text = text;
            } else {
                xml.skipCurrentElement();
            }
        }
    } else {
        v.kind = PlistValue::Other;
        xml.skipCurrentElement();
    }
    return v;
}

// The keys (lower case) and values of the top-level dictionary; the first occurrence of a key
// counts, and a key without a value stands with a missing value.
QHash<QString, PlistValue> readTopDictionary(QXmlStreamReader &xml)
{
    QHash<QString, PlistValue> values;
    if (!xml.readNextStartElement())
        return values;
    if (xml.name() == u"plist" && !xml.readNextStartElement())
        return values;
    if (xml.name() != u"dict")
        return values;
    QString key;
    bool keyPending = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"key") {
            if (keyPending && !values.contains(key))
                values.insert(key, PlistValue());
            key = xml.readElementText(QXmlStreamReader::SkipChildElements).toLower();
            keyPending = true;
            continue;
        }
        const PlistValue v = readValue(xml);
        if (keyPending && !values.contains(key))
            values.insert(key, v);
        keyPending = false;
    }
    if (keyPending && !values.contains(key))
        values.insert(key, PlistValue());
    return values;
}

QString plainString(const QHash<QString, PlistValue> &values, const QString &key)
{
    const PlistValue v = values.value(key);
    return v.kind == PlistValue::String && !v.hasMarkup ? v.text : QString();
}

} // namespace

MacPADVersionCheckSocket::MacPADVersionCheckSocket(QObject *parent)
    : QObject(parent), m_http(new QNetworkAccessManager(this))
{}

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
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_http->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void MacPADVersionCheckSocket::abandonRequest()
{
    ++m_serial;
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void MacPADVersionCheckSocket::returnError(int code, const QString &message)
{
    pErrorMessage = message;
    abandonRequest();
    emit Finished(code);
}

void MacPADVersionCheckSocket::replyFinished(QNetworkReply *reply)
{
    if (reply != m_reply)
        return;
    m_reply = nullptr;
    reply->deleteLater();
    // A reply with a status is a page, whatever its status and however much of its body arrived.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        Event_PageReceived(status.toInt(), reply->readAll());
    else
        Event_Error(int(reply->error()));
}

void MacPADVersionCheckSocket::Event_Error(int code)
{
    returnError(2, QStringLiteral("Socket error ") + QString::number(code));
}

void MacPADVersionCheckSocket::Event_PageReceived(int status, const QByteArray &body)
{
    if (status == 404) {
        returnError(3, QStringLiteral("404 error returned from server"));
        return;
    }
    // Whatever stands before the XML declaration is dropped.
    const qsizetype start = body.toLower().indexOf("<?xml");
    const QString notXml = QStringLiteral("File was not valid XML");
    if (start < 0) {
        returnError(3, notXml);
        return;
    }
    QXmlStreamReader xml(body.mid(start));
    const QHash<QString, PlistValue> values = readTopDictionary(xml);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError()) {
        returnError(3, notXml);
        return;
    }

    const auto version = values.constFind(QStringLiteral("productversion"));
    if (version == values.constEnd()) {
        returnError(4, QStringLiteral("productVersion tag was not found"));
        return;
    }
    if (version->kind != PlistValue::String) {
        returnError(4, QStringLiteral("string key after productVersion tag was not found"));
        return;
    }
    if (version->hasMarkup) {
        returnError(4, QStringLiteral("The closing tag for the version string was not found"));
        return;
    }
    pNewVersion = version->text.toLower();
    pReleaseNotes = plainString(values, QStringLiteral("productreleasenotesde"));
    pReleaseNotesEN = plainString(values, QStringLiteral("productreleasenotesen"));
    pProductPageURL = plainString(values, QStringLiteral("productpageurl"));
    const PlistValue download = values.value(QStringLiteral("productdownloadurl"));
    pDownloadURL = download.kind == PlistValue::Array ? download.text : QString();

    if (VersionCompare::compareVersion(pNewVersion, pCurrentVersion)) {
        NewVersionAvailable = true;
        returnError(5, QStringLiteral("New version found"));
    } else {
        NewVersionAvailable = false;
        returnError(0, QStringLiteral("No new version"));
    }
}
