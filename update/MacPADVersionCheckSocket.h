#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// Asks the update server whether a newer version exists. CheckVersion fetches the version file
// (an XML property list) with an HTTP GET and reports one Finished(code) per check:
//   0 no newer version, 1 address or version missing (raised before CheckVersion returns),
//   2 transport error, 3 file missing or not valid XML, 4 version entry missing or malformed,
//   5 newer version found.
// Redirects are not followed and TLS certificates are always checked. A new check abandons an
// outstanding one, which then reports nothing.
class MacPADVersionCheckSocket : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool NewVersionAvailable MEMBER NewVersionAvailable)
public:
    explicit MacPADVersionCheckSocket(QObject *parent = nullptr);
    ~MacPADVersionCheckSocket() override;

    void CheckVersion(const QString &url, const QString &currentVersion);

    // What the latest check read from the version file.
    QString NewVersion() const { return pNewVersion; }         // lower case
    QString ReleaseNotes() const { return pReleaseNotes; }     // German
    QString ReleaseNotesEN() const { return pReleaseNotesEN; } // English
    QString DownloadURL() const { return pDownloadURL; }       // first address of the array
    QString ProductPageURL() const { return pProductPageURL; }
    QString ErrorMessage() const { return pErrorMessage; }

    // True after a check that found a newer version, false after one that found none;
    // a failed check leaves it as it was.
    bool NewVersionAvailable = false;

signals:
    void Finished(int code);

private:
    void returnError(int code, const QString &message);
    void abandonRequest();
    void replyFinished(QNetworkReply *reply);
    void Event_PageReceived(int status, const QByteArray &body);
    void Event_Error(int code);

    QNetworkAccessManager *m_http = nullptr;
    QPointer<QNetworkReply> m_reply;
    int m_serial = 0; // counts checks, so a queued result of an abandoned one is dropped

    QString pNewVersion;
    QString pCurrentVersion;
    QString pReleaseNotes;
    QString pErrorMessage;
    QString pProductPageURL;
    QString pDownloadURL;
    QString pReleaseNotesEN;
};
