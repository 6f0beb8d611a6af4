#pragma once

#include "workers/Fetchlet.h"
#include "workers/WorkerFrame.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

class QProcess;

// Asks the update server whether a newer version exists. CheckVersion fetches the version file
// (a property list) with an HTTP GET and reports one Finished(code) per check:
//   0 no newer version, 1 address or version missing (raised before CheckVersion returns),
//   2 transport error, 3 file missing or not XML, 4 version entry missing or malformed,
//   5 newer version found.
// The file is read by a plain, case-blind text search, not by an XML parser: the maker's files rely
// on that leniency (a bare "&" in the notes, tags in capitals, a file cut off after the version).
// Redirects are not followed and TLS certificates are always checked. A new check abandons an
// outstanding one, which then reports nothing. A reply is asked for uncompressed, so its length
// tells whether it arrived whole; one compressed all the same is decompressed here. A reply larger
// than MaxReplySize (before or after decompression) is abandoned as soon as it grows past it and
// reported as a transport error, as is a reply that breaks in any other way (cut short of the length
// it announced, a compressed stream that ends early or is corrupt, headers that do not end within
// HeaderTimeLimit, an error page that does not end within ErrorPageGrace). A check that has not
// ended CheckTimeLimit after its request is a transport error too, whatever the server does.
// The fetch runs in a helper process (Fetchlet, workers/Fetchlet.h), one per check: whatever ends a
// check (its result, a limit, a new check, this object's end) kills it, and with it its connection,
// at once, even where the network layer is stuck reading headers that never end. Nothing it sends
// after that is read. A helper that is missing or fails to start is a transport error.
class MacPADVersionCheckSocket : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool NewVersionAvailable MEMBER NewVersionAvailable)
public:
    explicit MacPADVersionCheckSocket(QObject *parent = nullptr);
    ~MacPADVersionCheckSocket() override;

    // A real version file is a few KiB.
    static constexpr qsizetype MaxReplySize = 1024 * 1024;
    // How long an error page may take to arrive once its status line has (milliseconds).
    static constexpr int ErrorPageGrace = 2000;
    // How long a reply's headers may take to end once the request has gone out (milliseconds): the
    // network layer shows nothing of a reply before its headers have ended, so their size cannot
    // be bounded, only the time they take.
    static constexpr int HeaderTimeLimit = 30000;
    // How long a whole check may take from its request to its result (milliseconds).
    static constexpr int CheckTimeLimit = 60000;

    void CheckVersion(const QString &url, const QString &currentVersion);

    // What the latest check read from the version file.
    QString NewVersion() const { return pNewVersion; }         // lower case
    QString ReleaseNotes() const { return pReleaseNotes; }     // German
    QString ReleaseNotesEN() const { return pReleaseNotesEN; } // English
    QString DownloadURL() const { return pDownloadURL; }       // first address of the array
    QString ProductPageURL() const { return pProductPageURL; }
    QString ErrorMessage() const { return pErrorMessage; }

    // "&lt;", "&gt;" and "&amp;" translated, in this order and in any letter case; nothing else.
    static QString translateEntities(QString s);

    // True after a check that found a newer version, false after one that found none;
    // a failed check leaves it as it was.
    bool NewVersionAvailable = false;

signals:
    void Finished(int code);

private:
    void returnError(int code, const QString &message);
    void abandonRequest();
    void readFrames(QProcess *fetch);
    void fetchEnded(QProcess *fetch);
    void replyMetaData(const Fetchlet::State &state);
    void replyData(const QByteArray &data);
    void replyError(int code, const Fetchlet::State &state);
    void replyFinished(const Fetchlet::State &state);
    void replyTimedOut(int serial);
    void Event_PageReceived(int status, const QByteArray &body);
    void Event_Error(int code);

    QProcess *m_fetch = nullptr; // the outstanding check's helper
    WorkerFrame::Reader m_frames;
    QTimer m_limit;    // CheckTimeLimit of the outstanding check
    QByteArray m_body; // the outstanding reply's body so far, as it came
    bool m_headersEnded = false;
    int m_serial = 0; // counts checks, so a queued result of an abandoned one is dropped

    QString pNewVersion;
    QString pCurrentVersion;
    QString pReleaseNotes;
    QString pErrorMessage;
    QString pProductPageURL;
    QString pDownloadURL;
    QString pReleaseNotesEN;
};
