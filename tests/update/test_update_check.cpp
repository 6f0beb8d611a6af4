/*
 * Tests the update version check. Each test serves raw HTTP replies from a local HttpServer, calls
 * CheckVersion on a MacPADVersionCheckSocket and reads back the code carried by Finished, together
 * with the version, notes and addresses the socket kept. The codes seen here are 0 for no newer
 * version, 1 for a missing argument, 2 for a failed transfer, 3 for an HTTP error status or a
 * missing plist marker, 4 for a missing tag and 5 for a newer version. The fetch runs in a helper
 * process from the test's own bundle, which some rows replace and a scope guard restores. Helpers
 * build gzip payloads without compressing all their bytes, read peak memory from /proc, and hold a
 * loopback port that refuses connections.
 */
#include "common/HttpTestServer.h"
#include "common/OwnBundle.h"
#include "common/TestMain.h"
#include "platform/Localization.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"
#include "update/UpdateLanguage.h"
#include "workers/ChildProcesses.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <memory>
#include <vector>

// These are the entries of a full version file, joined in this order by fullFile. The download
// array lists two addresses, and the expected download is the first of them.
static const QByteArray notesDE =
    "<key>productReleaseNotesDE</key>\n<string>Schneller und sicherer</string>\n";
static const QByteArray notesEN = "<key>productReleaseNotesEN</key>\n<string>Faster and safer</string>\n";
static const QByteArray page =
    "<key>productPageURL</key>\n<string>https://zindrel.example/apps/purvanex.html</string>\n";
static const QByteArray download = "<key>productDownloadURL</key>\n<array>\n"
                                   "<string>https://zindrel.example/dl/Purvanex.pkg</string>\n"
                                   "<string>https://mirror.example/dl/Purvanex.pkg</string>\n</array>\n";
static QByteArray fullFile(const QByteArray &version)
{
    return plist(versionEntry(version) + notesDE + notesEN + page + download);
}

// A version file up to the beginning of its English notes.
static QByteArray openNotes(const QByteArray &version)
{
    // The English string is left open and everything from </dict> on is dropped, so any bytes
    // appended to the file lengthen the notes. The flood, trickle and size-limit tests build on
    // this.
    const QByteArray file = plist(versionEntry(version) + "<key>productReleaseNotesEN</key><string>");
    return file.left(file.indexOf("</dict>"));
}

// What a check left in the socket.
struct Outcome {
    // Stays -1 when Finished never came.
    int code = -1;
    // The number of Finished emissions seen. Every test expects exactly one per check.
    int count = 0;
    QString message, version, de, en, page, download;
};

// The code comes from the last Finished. The other values are read from the socket afterwards, so
// values that an earlier check on the same socket kept show up too, as
// failedCheckKeepsTheAddresses relies on.
static Outcome outcome(const MacPADVersionCheckSocket &s, const QSignalSpy &spy)
{
    Outcome o;
    o.count = int(spy.count());
    if (!spy.isEmpty())
        o.code = spy.last().at(0).toInt();
    o.message = s.ErrorMessage();
    o.version = s.NewVersion();
    o.de = s.ReleaseNotes();
    o.en = s.ReleaseNotesEN();
    o.page = s.ProductPageURL();
    o.download = s.DownloadURL();
    return o;
}

static Outcome check(MacPADVersionCheckSocket &s, const QString &url, const QString &current = "2.6.0")
{
    // The spy is made before CheckVersion because Finished can be emitted before that call
    // returns, as missingArgumentsAnswerAtOnce shows. Waiting only when nothing has come yet
    // avoids a needless 30 s stall.
    QSignalSpy spy(&s, &MacPADVersionCheckSocket::Finished);
    s.CheckVersion(url, current);
    if (spy.isEmpty())
        spy.wait(30000);
    return outcome(s, spy);
}

// A loopback port that refuses connections for as long as this lives: bound, never listening, so no
// other process can take it meanwhile.
class ClosedPort {
public:
    ClosedPort()
    {
        // addr is zero-initialised, so it is bound to port 0 and the kernel picks a free port,
        // which getsockname reads back. If any step fails, m_port stays 0, and the test checks for
        // that.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), len) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            m_port = ntohs(addr.sin_port);
    }
    // listen is never called, so a connect to the port is refused until the port is released here.
    ~ClosedPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Copying is disabled so that the descriptor is closed exactly once.
    ClosedPort(const ClosedPort &) = delete;
    ClosedPort &operator=(const ClosedPort &) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

// The process's peak resident memory (VmHWM) in KiB, or -1.
static qint64 peakMemoryKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak back to what is in use now, where the kernel allows it, and returns it.
static qint64 resetPeakMemory()
{
    // Writing 5 asks the Linux kernel to reset the peak resident size. If the file cannot be
    // opened, the old peak stays, and growth is measured from it.
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    return peakMemoryKiB();
}

// A gzip file of the given number of MiB of zero bytes, made without compressing them all: one MiB
// compressed after a full flush needs nothing before it, so its bytes can be repeated.
static QByteArray gzipOfZeros(int mebibytes)
{
    // One MiB of zeros is compressed once, and each copy of its compressed form stands for another
    // MiB.
    const QByteArray mib(1 << 20, '\0');
    z_stream z{};
    // Raw deflate with no wrapper, because the gzip header and trailer are written by hand below.
    // Level 9 and memory level 9 give the smallest block.
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray block;
    // block keeps only the last iteration's output. That output follows a full flush and refers to
    // no earlier bytes, so copies of it can follow one another in the stream.
    for (int i = 0; i < 2; ++i) { // the second block is made by a compressor that starts afresh
        block = QByteArray(64 * 1024, Qt::Uninitialized);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(mib.constData()));
        z.avail_in = uInt(mib.size());
        z.next_out = reinterpret_cast<Bytef *>(block.data());
        z.avail_out = uInt(block.size());
        // Returns empty if deflate fails, leaves input unread, or fills the whole 64 KiB buffer,
        // where more output might still be pending.
        if (deflate(&z, Z_FULL_FLUSH) != Z_OK || z.avail_in != 0 || z.avail_out == 0)
            return {};
        block.truncate(block.size() - z.avail_out);
    }
    deflateEnd(&z);
    // The checksum of one MiB of zeros, computed once and reused for every copy.
    const uLong mibCrc = crc32(0, reinterpret_cast<const Bytef *>(mib.constData()), uInt(mib.size()));
    uLong crc = 0;
    QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    // Room for the header, every copy, the 5-byte closing block and the 8-byte trailer, hence the
    // 13.
    out.reserve(out.size() + block.size() * mebibytes + 13);
    for (int i = 0; i < mebibytes; ++i) {
        out += block;
        // crc32_combine joins the running checksum with that of one more MiB without reading any
        // data. After n rounds, crc is the checksum of n MiB of zeros.
        crc = crc32_combine(crc, mibCrc, mib.size());
    }
    out += QByteArray("\x01\x00\x00\xff\xff", 5); // a last, empty stored block
    // The trailer is the checksum, then the total size cut to 32 bits. For 2048 MiB that size is
    // 2^31, which still fits. Both values are written low byte first.
    const quint32 trailer[2] = {quint32(crc), quint32(qint64(mebibytes) << 20)};
    for (quint32 v : trailer)
        for (int b = 0; b < 4; ++b)
            out += char((v >> (8 * b)) & 0xff);
    return out;
}

// The data as one gzip stream.
static QByteArray gzipped(const QByteArray &data)
{
    z_stream z{};
    // MAX_WBITS + 16 makes zlib put a gzip header and trailer around the deflate data.
    if (deflateInit2(&z, 9, Z_DEFLATED, MAX_WBITS + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound leaves room for the whole stream, so the single Z_FINISH call below can
    // complete it.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.truncate(out.size() - z.avail_out);
    deflateEnd(&z);
    // Returns an empty array unless the stream was completed.
    return rc == Z_STREAM_END ? out : QByteArray();
}

class TestUpdateCheck : public QObject {
    Q_OBJECT

    OwnBundle m_bundle; // with a language of the test's own, and a fetch helper the test can swap

    // The path of the fetch helper in the test bundle. transportFailuresReport2 deletes it or
    // overwrites it.
    QString fetchlet() const { return m_bundle.workersDir() + "/Fetchlet"; }

private slots:
    void initTestCase()
    {
        // The bundle is made once and serves every test below. The xx entry gives langAppUpdate
        // the translation that updateTexts expects, and Localization::reset comes after the
        // strings are added.
        QVERIFY(m_bundle.make());
        QVERIFY(m_bundle.addStrings("xx", R"({"UpdateLanguage.langAppUpdate": "Nach Updates suchen"})"));
        Localization::reset();
    }

    void versionFileReplies_data()
    {
        // Each row holds a complete raw HTTP reply, the code and message Finished should carry,
        // and the five values the socket should hold afterwards.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("values"); // version, notes DE, notes EN, page, download

        // This is what a failed check leaves, because versionFileReplies uses a fresh socket for
        // every row.
        const QStringList none{"", "", "", "", ""};
        const QStringList all{"2.7.0", "Schneller und sicherer", "Faster and safer",
                              "https://zindrel.example/apps/purvanex.html",
                              "https://zindrel.example/dl/Purvanex.pkg"};
        const QString notXml = "File was not valid XML";

        QTest::newRow("newer version") << http(200, fullFile("2.7.0")) << 5 << "New version found" << all;
        QStringList same = all;
        same[0] = "2.6.0";
        // Equal to the current 2.6.0, so the code is 0, yet every other value is still read.
        QTest::newRow("same version") << http(200, fullFile("2.6.0")) << 0 << "No new version" << same;
        QStringList upper = all;
        // Served as 2.7.0B but expected in lower case, so the version is lowered before it is kept
        // and compared.
        upper[0] = "2.7.0b";
        QTest::newRow("upper-case version")
            << http(200, fullFile("2.7.0B")) << 5 << "New version found" << upper;
        // A 404 status gives code 3 even though the body is a valid file, and nothing is read from
        // that body.
        QTest::newRow("404 with a valid file")
            << http(404, fullFile("2.7.0")) << 3 << "404 error returned from server" << none;
        QTest::newRow("500 with HTML")
            << http(500, "<html><body><h1>Internal Server Error</h1></body></html>",
                    "Content-Type: text/html\r\n")
            << 3 << notXml << none;
        // The 301 target serves a valid file, but the empty body gives code 3. versionFileReplies
        // checks that the target was never requested.
        QTest::newRow("301 is not followed")
            << http(301, "", "Location: /updates/other.plist\r\n") << 3 << notXml << none;
        // A version alone is enough for code 5, and every other value stays empty.
        QTest::newRow("only productVersion") << http(200, plist(versionEntry("3.0"))) << 5
                                             << "New version found" << QStringList{"3.0", "", "", "", ""};

        // What the maker's files may hold and a strict XML reader would refuse.
        QTest::newRow("bare ampersand in the notes")
            << http(200, plist(versionEntry("2.7.0") +
                               "<key>productReleaseNotesEN</key><string>Fixes & improvements</string>"))
            << 5 << "New version found" << QStringList{"2.7.0", "", "Fixes & improvements", "", ""};
        // The raw < ends the string, so only "Hold " is kept.
        QTest::newRow("literal < ends the notes")
            << http(200, plist(versionEntry("2.7.0") +
                               "<key>productReleaseNotesEN</key><string>Hold <Ctrl> to keep</string>"))
            << 5 << "New version found" << QStringList{"2.7.0", "", "Hold ", "", ""};
        // Text after the closing plist tag is ignored.
        QTest::newRow("text after the property list")
            << http(200, fullFile("2.7.0") + "\n<!-- served by cache 7 --> & more\n") << 5
            << "New version found" << all;
        QTest::newRow("marker in capitals")
            << http(200, fullFile("2.7.0").replace("<?xml", "<?XML")) << 5 << "New version found" << all;
        // The marker, tags and key names all match whatever their case.
        QTest::newRow("tags in capitals")
            << http(200, plist("<KEY>PRODUCTVERSION</KEY><STRING>2.7.0</STRING>"
                               "<Key>ProductDownloadURL</Key><ARRAY><STRING>https://z.example/a.pkg</STRING>"
                               "</ARRAY>"))
            << 5 << "New version found" << QStringList{"2.7.0", "", "", "", "https://z.example/a.pkg"};
        const QByteArray file = fullFile("2.7.0");
        QTest::newRow("file cut off after the version entry")
            << http(200, file.left(file.indexOf("<key>productReleaseNotesDE"))) << 5 << "New version found"
            << QStringList{"2.7.0", "", "", "", ""};
        // Cut inside the German notes: the version stands, while the notes are left empty rather
        // than kept in part.
        QTest::newRow("file cut off inside the notes")
            << http(200, file.left(file.indexOf("sicherer"))) << 5 << "New version found"
            << QStringList{"2.7.0", "", "", "", ""};
        // Cut just before 7.0</string>, so the version has no closing tag and the code is 4.
        QTest::newRow("file cut off inside the version")
            << http(200, file.left(file.indexOf("7.0</string>"))) << 4
            << "The closing tag for the version string was not found" << none;
        // A reply that ends before the length it announced is a broken transfer, not a page.
        QTest::newRow("reply short of its length")
            << http(200, file.left(file.indexOf("<key>productReleaseNotesDE")), {}, file.size()) << 2
            << "Socket error 2" << none;
        // Five bytes are sent of nine announced, so even an error status becomes code 2 when its
        // body is cut short.
        QTest::newRow("404 short of its length")
            << http(404, "not h", {}, 9) << 2 << "Socket error 2" << none;
        // Compressed although it was asked for as it is.
        const QByteArray packed = gzipped(file);
        const QByteArray gzip = "Content-Encoding: gzip\r\n";
        // The reply is decoded from its Content-Encoding header and gives the same values as the
        // plain file.
        QTest::newRow("compressed all the same")
            << http(200, packed, gzip) << 5 << "New version found" << all;
        QTest::newRow("compressed, short of its length")
            << http(200, packed.left(packed.size() / 2), gzip, packed.size()) << 2 << "Socket error 2"
            << none;
        // Without a length only the stream's own end tells: the last eight bytes are its checksum.
        QTest::newRow("compressed, stream cut short")
            << "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + packed.chopped(8)
            << 2 << "Socket error 2" << none;
        QByteArray spoilt = packed;
        // XOR with 0x55 changes the third byte from the end, which lies inside that trailer. Like
        // every decoding failure here, it gives code 2 with error 299.
        spoilt[spoilt.size() - 3] = char(spoilt.at(spoilt.size() - 3) ^ 0x55);
        QTest::newRow("compressed, wrong checksum")
            << http(200, spoilt, gzip) << 2 << "Socket error 299" << none;
        // Two MiB of zeros, once decompressed, pass MaxReplySize, which the last two rows show is
        // a limit on the body.
        QTest::newRow("compressed, larger than the limit once decompressed")
            << http(200, gzipOfZeros(2), gzip) << 2 << "Socket error 299" << none;
        // An encoding that is not decoded fails the check rather than being read as it is.
        QTest::newRow("compressed in a coding not known")
            << http(200, packed, "Content-Encoding: br\r\n") << 2 << "Socket error 299" << none;
        // The integer is skipped and the next <string>, the German notes, becomes the version,
        // lowered. It does not count as newer, and the same text is still read as the notes.
        QTest::newRow("version value no string takes the next string")
            << http(200, plist("<key>productVersion</key><integer>3</integer>" + notesDE)) << 0
            << "No new version"
            << QStringList{"schneller und sicherer", "Schneller und sicherer", "", "", ""};
        // Only &amp;, &lt; and &gt; are decoded, in any letter case. Every other entity, named or
        // numeric, stays as written.
        QTest::newRow("entities beyond the three kept")
            << http(200, plist(versionEntry("2.7.0") +
                               "<key>productReleaseNotesEN</key><string>&quot;Copyright&quot; &copy; "
                               "2024&nbsp;Zindrel &#228; &AMP; &Lt;b&gT;</string>"))
            << 5 << "New version found"
            << QStringList{"2.7.0", "", "&quot;Copyright&quot; &copy; 2024&nbsp;Zindrel &#228; & <b>", "",
                           ""};
        // Entities are decoded in a single pass, so &amp;lt; becomes &lt; and not <.
        QTest::newRow("escaped entity translated once")
            << http(200,
                    plist(versionEntry("2.7.0") +
                          "<key>productReleaseNotesEN</key><string>&amp;lt;b&amp;gt; &amp;amp;</string>"))
            << 5 << "New version found" << QStringList{"2.7.0", "", "&lt;b&gt; &amp;", "", ""};
        // The string bytes are decoded as UTF-8.
        QTest::newRow("UTF-8 notes")
            << http(200,
                    plist(versionEntry("2.7.0") + "<key>productReleaseNotesDE</key><string>Gr\xc3\xb6\xc3\x9f"
                                                  "er \xe2\x9c\x93</string>"))
            << 5 << "New version found"
            << QStringList{"2.7.0",
                           QString::fromUtf8("Gr\xc3\xb6\xc3\x9f"
                                             "er \xe2\x9c\x93"),
                           "", "", ""};

        // The search's own rules.
        QTest::newRow("text before the marker is dropped")
            << http(200, "<key>productVersion</key><string>9.9</string>\r\n" + fullFile("2.7.0")) << 5
            << "New version found" << all;
        // Without the marker the body is not taken as a version file, so the code is 3.
        QTest::newRow("no marker") << http(200, "<plist><dict>" + versionEntry("2.7.0") + "</dict></plist>")
                                   << 3 << notXml << none;
        QTest::newRow("no productVersion")
            << http(200, plist(notesDE + notesEN)) << 4 << "productVersion tag was not found" << none;
        // The key is found inside a nested dict, so the search does not follow the plist's
        // structure.
        QTest::newRow("productVersion nested deeper")
            << http(200, plist("<key>other</key><dict>" + versionEntry("2.7.0") + "</dict>")) << 5
            << "New version found" << QStringList{"2.7.0", "", "", "", ""};
        // A key with no string after it gives code 4, with a message of its own.
        QTest::newRow("version key without a string after it")
            << http(200, plist(notesDE + "<key>productVersion</key>")) << 4
            << "string key after productVersion tag was not found" << none;
        // The tag inside the string ends it, so "2." is kept and does not count as newer.
        QTest::newRow("markup inside the version ends it")
            << http(200, plist("<key>productVersion</key><string>2.<b>7</b>.0</string>")) << 0
            << "No new version" << QStringList{"2.", "", "", "", ""};
        // An empty version is not an error: it counts as no newer version, and the notes are still
        // read.
        QTest::newRow("empty version")
            << http(200, plist("<key>productVersion</key><string></string>" + notesEN)) << 0
            << "No new version" << QStringList{"", "", "Faster and safer", "", ""};
        // Only the first productVersion counts, even though the second one is newer.
        QTest::newRow("first of two keys counts")
            << http(200, plist(versionEntry("2.5.0") + versionEntry("9.0"))) << 0 << "No new version"
            << QStringList{"2.5.0", "", "", "", ""};
        // A download given as a plain string, with no array after it, is not read.
        QTest::newRow("download as a plain string")
            << http(200, plist(versionEntry("2.7.0") +
                               "<key>productDownloadURL</key><string>https://zindrel.example/x.pkg</string>"))
            << 5 << "New version found" << QStringList{"2.7.0", "", "", "", ""};
        // With an array later in the file, even under another key, the string right after
        // productDownloadURL is what is expected here.
        QTest::newRow("download as a string before another key's array")
            << http(200, plist(versionEntry("2.7.0") +
                               "<key>productDownloadURL</key><string>https://zindrel.example/x.pkg</string>"
                               "<key>mirrors</key><array><string>https://m.example/x.pkg</string></array>"))
            << 5 << "New version found" << QStringList{"2.7.0", "", "", "", "https://zindrel.example/x.pkg"};
        // An empty array leaves the download empty, and the page that follows it is still read.
        QTest::newRow("download array without strings")
            << http(200, plist(versionEntry("2.7.0") + "<key>productDownloadURL</key><array></array>" + page))
            << 5 << "New version found"
            << QStringList{"2.7.0", "", "", "https://zindrel.example/apps/purvanex.html", ""};

        // The largest reply that is read, and the smallest that is not.
        const QByteArray head = openNotes("2.7.0");
        // Closes the open string and adds the end of the plist wrapper, everything from </dict>
        // on.
        const QByteArray tail = "</string>" + plist("").mid(plist("").indexOf("</dict>"));
        // The notes are sized so that the body comes to exactly MaxReplySize bytes. The header
        // lines that http adds are not counted.
        const QByteArray longNotes(MacPADVersionCheckSocket::MaxReplySize - head.size() - tail.size(), 'n');
        QTest::newRow("reply of the largest size")
            << http(200, head + longNotes + tail) << 5 << "New version found"
            << QStringList{"2.7.0", "", QString::fromLatin1(longNotes), "", ""};
        // One more byte in the body gives code 2 with error 299, and nothing is read.
        QTest::newRow("reply one byte larger")
            << http(200, head + longNotes + 'n' + tail) << 2 << "Socket error 299" << none;
    }
    void versionFileReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QStringList, values);
        HttpServer server;
        server.set("/updates/purvanex.plist", HttpServer::Answer, reply);
        // The redirect target holds a valid file, so a followed redirect would show up as a
        // request for it.
        server.set("/updates/other.plist", HttpServer::Answer, http(200, fullFile("2.7.0")));
        MacPADVersionCheckSocket socket;
        const Outcome o = check(socket, server.url(), "2.6.0");
        QCOMPARE(o.count, 1);
        QCOMPARE(o.code, code);
        QCOMPARE(o.message, message);
        QCOMPARE((QStringList{o.version, o.de, o.en, o.page, o.download}), values);
        // NewVersionAvailable is set exactly when the code is 5.
        QCOMPARE(socket.NewVersionAvailable, code == 5);
        // No redirect followed. The network layer may ask again after a reply cut short, so only the
        // path is checked, not how often it was asked for.
        QVERIFY(!server.requests.isEmpty());
        QCOMPARE(QSet<QString>(server.requests.begin(), server.requests.end()),
                 QSet<QString>{"/updates/purvanex.plist"});
    }

    void growingReplyIsAbandonedAtTheLimit()
    {
        // A version file whose notes never end, sent without a length.
        HttpServer server;
        // The flood keeps lengthening the open notes, sent with no length announced.
        server.set("/updates/purvanex.plist", HttpServer::Flood,
                   "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n" +
                       openNotes("2.7.0"));
        // The peak is reset just before the check, so the growth measured below is the check's
        // own.
        const qint64 before = resetPeakMemory();
        QVERIFY(before > 0);

        MacPADVersionCheckSocket socket;
        const Outcome o = check(socket, server.url());
        QCOMPARE(o.count, 1);
        QCOMPARE(o.code, 2);
        QCOMPARE(o.message, QString("Socket error 299"));
        QVERIFY(o.version.isEmpty() && o.en.isEmpty());
        // The download stopped as the reply passed the limit, not after the server's 100 MiB.
        const qint64 sent = server.flooded;
        // Both bounds are 32 MiB: the bytes sent, and the peak memory growth counted in KiB.
        QVERIFY2(sent < 32 * 1024 * 1024, qPrintable(QString::number(sent)));
        const qint64 grown = peakMemoryKiB() - before;
        QVERIFY2(grown < 32 * 1024, qPrintable(QString("peak grew by %1 KiB").arg(grown)));
    }

    void missingArgumentsAnswerAtOnce()
    {
        HttpServer server;
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        // An empty URL is reported from inside CheckVersion with code 1.
        socket.CheckVersion("", "");
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 1);
        QCOMPARE(socket.ErrorMessage(), QString("URL was not given"));
        // When both arguments were empty the message named the URL, so the URL is checked before
        // the version.
        socket.CheckVersion(server.url(), "");
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toInt(), 1);
        QCOMPARE(socket.ErrorMessage(), QString("Current version was not given"));
        QTest::qWait(1000); // long enough for a request that was sent to have arrived
        QCOMPARE(spy.count(), 2);
        // Neither call sent a request.
        QVERIFY(server.requests.isEmpty());
    }

    void transportFailuresReport2_data()
    {
        // Kinds 0 to 2 fail at the network. Kinds 3 to 5 break the fetch helper while the server
        // would answer with a valid file.
        QTest::addColumn<int>("kind");
        QTest::newRow("closed without a reply") << 0;
        QTest::newRow("connection refused") << 1;
        QTest::newRow("not a web address") << 2;
        // The process that fetches cannot.
        QTest::newRow("no fetch helper") << 3;
        QTest::newRow("fetch helper not executable") << 4;
        QTest::newRow("fetch helper ends without a reply") << 5;
    }
    void transportFailuresReport2()
    {
        QFETCH(int, kind);
        HttpServer server;
        server.set("/updates/purvanex.plist", HttpServer::CloseAtOnce);
        QString url = server.url();
        // Made for every kind but used only by kind 1, whose connection is refused.
        ClosedPort closed;
        if (kind == 1) {
            QVERIFY(closed.port());
            url = QStringLiteral("http://127.0.0.1:%1/updates/purvanex.plist").arg(closed.port());
        } else if (kind == 2) {
            url = QStringLiteral("file:///etc/os-release");
        }
        const auto restore =
            qScopeGuard([&] { m_bundle.linkWorker("Fetchlet", m_bundle.sharedWorker("Fetchlet")); });
        if (kind >= 3) {
            server.set("/updates/purvanex.plist", HttpServer::Answer, http(200, fullFile("2.7.0")));
            // Kinds 3 to 5 remove the helper, so a request reaching the server would mean the
            // fetch went around it.
            QVERIFY(QFile::remove(fetchlet()));
        }
        if (kind >= 4) {
            QFile f(fetchlet());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kind == 4 ? "#!/bin/sh\nexit 0\n" : "#!/bin/sh\nexit 3\n");
            f.close();
            // Kind 4 is only readable and cannot be run. Kind 5 runs, and it exits with 3 and no
            // output.
            QVERIFY(f.setPermissions(kind == 4 ? QFile::ReadOwner : QFile::ReadOwner | QFile::ExeOwner));
        }
        // The child processes running before the check. The list must return to exactly this once
        // the check is over.
        const QList<qint64> before = ChildProcesses::running();
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(url, "2.6.0");
        QCOMPARE(spy.count(), 0); // never before CheckVersion returns
        QVERIFY(spy.wait(30000));
        QTest::qWait(1000); // a second report would follow at once
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        // Only the prefix is compared, because the number differs from kind to kind.
        QVERIFY2(socket.ErrorMessage().startsWith("Socket error "), qPrintable(socket.ErrorMessage()));
        QVERIFY(socket.NewVersion().isEmpty());
        if (kind >= 3)
            QVERIFY(server.requests.isEmpty());
        // No fetch helper outlives the check.
        QTRY_COMPARE_WITH_TIMEOUT(ChildProcesses::running(), before, 30000);
    }

    void newCheckAbandonsTheOutstandingOne()
    {
        HttpServer server;
        server.set("/hold", HttpServer::Hold);
        server.set("/updates/purvanex.plist", HttpServer::Answer, http(200, fullFile("2.7.0")));
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(server.url("/hold"), "2.6.0");
        // Waits until the server is holding the first request, so that it is truly outstanding
        // when the second check starts.
        QTRY_COMPARE_WITH_TIMEOUT(server.held.size(), 1, 30000);
        socket.CheckVersion(server.url(), "2.6.0");
        QVERIFY(spy.wait(30000));
        // The only report is the second check's, with code 5.
        QCOMPARE(spy.at(0).at(0).toInt(), 5);
        // The abandoned request's connection is closed and it never reports.
        QTRY_VERIFY_WITH_TIMEOUT(server.held.first().isNull() ||
                                     server.held.first()->state() != QAbstractSocket::ConnectedState,
                                 30000);
        QTest::qWait(1000); // a report of the abandoned check would follow its closing at once
        QCOMPARE(spy.count(), 1);
    }

    void compressionBombEndsTheCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("page") << 200;
        QTest::newRow("server error page") << 500;
    }
    void compressionBombEndsTheCheck()
    {
        QFETCH(int, status);
        // 2 GiB of zeros in about 2 MB; a small one first shows the file is sound.
        const QByteArray small = gzipOfZeros(1);
        HttpServer server;
        // 2048 copies: 2 GiB once decompressed, yet less than 4 MiB as sent.
        const QByteArray bomb = gzipOfZeros(2048);
        QVERIFY(!small.isEmpty() && !bomb.isEmpty());
        QVERIFY2(bomb.size() < 4 * 1024 * 1024, qPrintable(QString::number(bomb.size())));
        server.set("/small", HttpServer::Answer, http(200, small, "Content-Encoding: gzip\r\n"));
        server.set("/updates/purvanex.plist", HttpServer::Answer,
                   http(status, bomb, "Content-Encoding: gzip\r\n"));
        MacPADVersionCheckSocket socket;
        const Outcome inflated = check(socket, server.url("/small"));
        QCOMPARE(inflated.count, 1);
        QCOMPARE(inflated.code, 3); // a MiB of zeros, no version file, but read whole
        QCOMPARE(inflated.message, QString("File was not valid XML"));

        // The peak is reset after the small check, so the MiB it read does not count.
        const qint64 before = resetPeakMemory();
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(server.url(), "2.6.0");
        QVERIFY(spy.wait(30000));
        QTest::qWait(1000); // a second report would follow at once
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QVERIFY2(socket.ErrorMessage().startsWith("Socket error "), qPrintable(socket.ErrorMessage()));
        const qint64 grown = peakMemoryKiB() - before;
        // Growth must stay under 256 MiB, an eighth of the decompressed size.
        QVERIFY2(grown < 256 * 1024, qPrintable(QString("peak grew by %1 KiB").arg(grown)));
    }

    void errorPageThatNeverEndsReports2()
    {
        // The status line and part of the page come; the rest never does, and the connection stays.
        HttpServer server;
        // 303 bytes are sent of a page announced as 1000. Hold keeps the connection open without
        // sending the rest.
        const QByteArray page = "<html><body>" + QByteArray(291, 'e');
        server.set("/updates/purvanex.plist", HttpServer::Hold, http(500, page, {}, 1000));
        server.set("/ok", HttpServer::Answer, http(200, fullFile("2.7.0")));
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(server.url(), "2.6.0");
        QTRY_COMPARE_WITH_TIMEOUT(server.held.size(), 1, 30000);
        // Not before its grace has passed ...
        QTest::qWait(MacPADVersionCheckSocket::ErrorPageGrace / 2);
        QCOMPARE(spy.count(), 0);
        // ... and soon after it.
        QVERIFY(spy.wait(MacPADVersionCheckSocket::ErrorPageGrace * 5));
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        // Error 4 here, as for the silent server below, where bodies that end short report error
        // 2.
        QCOMPARE(socket.ErrorMessage(), QString("Socket error 4"));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
        QTest::qWait(500);
        QCOMPARE(spy.count(), 1);
        // The same socket answers a later check normally.
        QCOMPARE(check(socket, server.url("/ok")).code, 5);
    }

    void silentServerEndsAtTheHeaderLimit()
    {
        // The server takes the request and never answers: the header limit ends the check, not the
        // check's own later one, and closes its connection.
        HttpServer server;
        server.set("/updates/purvanex.plist", HttpServer::Hold);
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        QElapsedTimer clock;
        clock.start();
        socket.CheckVersion(server.url(), "2.6.0");
        // The wait is three times the check limit, so a check that ended only by that later limit
        // would still be seen, and the timing test would then fail.
        QVERIFY(spy.wait(MacPADVersionCheckSocket::CheckTimeLimit * 3));
        const qint64 took = clock.elapsed();
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QCOMPARE(socket.ErrorMessage(), QString("Socket error 4"));
        // At least the header limit, less a second of slack, and less than the check limit.
        QVERIFY2(took >= MacPADVersionCheckSocket::HeaderTimeLimit - 1000 &&
                     took < MacPADVersionCheckSocket::CheckTimeLimit,
                 qPrintable(QString::number(took)));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
    }

    void headersWithoutEndReport2()
    {
        // One header line without end, and header lines without end: both at once, as each takes
        // the whole time limit.
        QByteArray lines;
        // Lines of 63 bytes each (11 for the name, 50 x's, CRLF), added until they pass 64 KiB:
        // 1041 lines and 65583 bytes.
        while (lines.size() < 64 * 1024)
            lines += "X-Padding: " + QByteArray(50, 'x') + "\r\n";
        // The first flood is one header line that never ends. The second is complete header lines
        // with no blank line to close them.
        const QList<QPair<QByteArray, QByteArray>> floods{
            {"HTTP/1.1 200 OK\r\nX-Padding: ", QByteArray(64 * 1024, 'x')}, {"HTTP/1.1 200 OK\r\n", lines}};
        // The unique_ptr entries keep every server, socket and spy at a fixed address while the
        // vectors grow, and each spy points at its socket.
        std::vector<std::unique_ptr<HttpServer>> servers; // indexed like floods
        std::vector<std::unique_ptr<MacPADVersionCheckSocket>> sockets;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        const qint64 before = resetPeakMemory();
        QVERIFY(before > 0);
        QElapsedTimer clock;
        clock.start();
        for (const auto &[head, filler] : floods) {
            servers.push_back(std::make_unique<HttpServer>());
            servers.back()->floodFiller = filler;
            // About 1.5 MB a second, a fast line.
            servers.back()->floodPause = 40;
            servers.back()->set("/updates/purvanex.plist", HttpServer::Flood, head);
            servers.back()->set("/ok", HttpServer::Answer, http(200, fullFile("2.7.0")));
            sockets.push_back(std::make_unique<MacPADVersionCheckSocket>());
            spies.push_back(
                std::make_unique<QSignalSpy>(sockets.back().get(), &MacPADVersionCheckSocket::Finished));
            sockets.back()->CheckVersion(servers.back()->url(), "2.6.0");
        }
        for (std::size_t i = 0; i < servers.size(); ++i) {
            // Waits up to twice the header limit, unless the check has already reported.
            QVERIFY(spies[i]->count() == 1 || spies[i]->wait(MacPADVersionCheckSocket::HeaderTimeLimit * 2));
            // No check is cut off before the header limit, measured from the moment both started.
            QVERIFY2(clock.elapsed() >= MacPADVersionCheckSocket::HeaderTimeLimit - 1000,
                     "headers still coming are waited for");
            QCOMPARE(spies[i]->at(0).at(0).toInt(), 2);
            QCOMPARE(sockets[i]->ErrorMessage(), QString("Socket error 4"));
            // More than 1 MiB went out, so the headers were still arriving during the wait.
            QVERIFY2(servers[i]->flooded > 1024 * 1024, "the headers kept coming");
        }
        for (std::size_t i = 0; i < servers.size(); ++i) {
            HttpServer &server = *servers[i];
            // The connection is closed: the server stops sending.
            QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
            const qint64 sent = server.flooded;
            QTest::qWait(500);
            // Nothing more is sent in the half second after the close.
            QCOMPARE(server.flooded, sent);
            // The next check on the same socket goes out and is answered.
            const Outcome next = check(*sockets[i], server.url("/ok"));
            QCOMPARE(next.count, 1);
            QCOMPARE(next.code, 5);
        }
        const qint64 grown = peakMemoryKiB() - before;
        // Peak growth over both floods together must stay under 128 MiB.
        QVERIFY2(grown < 128 * 1024, qPrintable(QString("peak grew by %1 KiB").arg(grown)));
    }

    void checkAbandonedInItsHeadersLetsTheNextGoOut()
    {
        // Header lines come as fast as they are read, when a second check is started.
        HttpServer server;
        // 4 GiB, so the flood cannot run out during the test.
        server.floodLimit = qint64(4) * 1024 * 1024 * 1024;
        server.set("/flood", HttpServer::Flood, "HTTP/1.1 200 OK\r\nX-Padding: ");
        server.set("/updates/purvanex.plist", HttpServer::Answer, http(200, fullFile("2.7.0")));
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(server.url("/flood"), "2.6.0");
        // Inside its headers: the status line and a few KiB of the header line have gone out.
        QTRY_VERIFY_WITH_TIMEOUT(server.flooded > 16 * 1024, 60000);
        socket.CheckVersion(server.url(), "2.6.0");
        QVERIFY(spy.wait(30000));
        QCOMPARE(spy.at(0).at(0).toInt(), 5);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
        const qint64 sent = server.flooded;
        QTest::qWait(500);
        QCOMPARE(server.flooded, sent);
        // Only the second check reported, and the abandoned one never did.
        QCOMPARE(spy.count(), 1);
    }

    void slowReplyAbandonedByASecondCheckIsClosed()
    {
        // A version file that arrives a byte at a time and ends before its announced length.
        HttpServer server;
        const QByteArray head = openNotes("2.7.0");
        server.set("/updates/purvanex.plist", HttpServer::Trickle,
                   http(200, head, {}, head.size() + 10 * server.trickleBytes));
        MacPADVersionCheckSocket socket;
        QSignalSpy spy(&socket, &MacPADVersionCheckSocket::Finished);
        socket.CheckVersion(server.url(), "2.6.0");
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, 30000);
        // The body is coming: the second check abandons a reply in the middle of its body.
        QTRY_VERIFY_WITH_TIMEOUT(server.trickled >= 2, 30000);
        // The second check asks for the same trickling file, which also ends short, so the report
        // expected is code 2 with error 2.
        socket.CheckVersion(server.url(), "2.6.0");
        QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), 2, 30000);
        // The first connection is closed while the second reply is still coming.
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, 30000);
        // Nothing has been reported yet: the first check was dropped silently, and the second
        // reply is still trickling.
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(20000));
        QTest::qWait(1000);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 2);
        QCOMPARE(socket.ErrorMessage(), QString("Socket error 2"));
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
    }

    void repliesHeldAfterTheirHeadersReport2AtTheLimit()
    {
        // Replies whose headers end and whose body never does, all at once, as each takes the whole
        // limit of a check.
        struct Case {
            const char *name;
            HttpServer::Mode mode;
            QByteArray bytes;
            // Defaults to 2, while the two chunked cases expect 3.
            int code = 2;
        };
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n";
        const QByteArray head = openNotes("2.7.0");
        const std::vector<Case> cases{
            {"short held body", HttpServer::Hold, http(200, head.left(200), {}, 1000)},
            {"trickle", HttpServer::Trickle, http(200, head, {}, head.size() + 1000)},
            // The network layer takes a chunk size it cannot read for the last chunk's: an empty page.
            {"chunked, size not a number", HttpServer::Hold,
             ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n" + head.left(100), 3},
            {"chunked, size too large", HttpServer::Hold,
             ok + "Transfer-Encoding: chunked\r\n\r\nfffffffffffffffffffff\r\n" + head.left(100), 3},
            {"negative length", HttpServer::Hold, ok + "Content-Length: -5\r\n\r\n" + head.left(200)},
        };
        std::vector<std::unique_ptr<HttpServer>> servers; // indexed like cases
        std::vector<std::unique_ptr<MacPADVersionCheckSocket>> sockets;
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        for (const Case &c : cases) {
            servers.push_back(std::make_unique<HttpServer>());
            // Trickle sends 1000 bytes at a time with 5 s between them, and its body is 1000 bytes
            // short of the announced length.
            servers.back()->trickleBytes = 1000;
            servers.back()->tricklePause = 5000;
            servers.back()->set("/updates/purvanex.plist", c.mode, c.bytes);
            servers.back()->set("/ok", HttpServer::Answer, http(200, fullFile("2.7.0")));
            sockets.push_back(std::make_unique<MacPADVersionCheckSocket>());
            spies.push_back(
                std::make_unique<QSignalSpy>(sockets.back().get(), &MacPADVersionCheckSocket::Finished));
            sockets.back()->CheckVersion(servers.back()->url(), "2.6.0");
        }
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const char *name = cases[i].name;
            // Waits up to three times the check limit, unless the check has already reported.
            QVERIFY2(spies[i]->count() == 1 || spies[i]->wait(MacPADVersionCheckSocket::CheckTimeLimit * 3),
                     name);
            QVERIFY2(spies[i]->at(0).at(0).toInt() == cases[i].code,
                     qPrintable(QString("%1: %2").arg(name, sockets[i]->ErrorMessage())));
            // The connection is closed: the server sees its end.
            QVERIFY2(QTest::qWaitFor([&] { return servers[i]->openConnections() == 0; }, 30000), name);
        }
        QTest::qWait(500); // a second report would follow at once
        for (std::size_t i = 0; i < cases.size(); ++i) {
            QVERIFY2(spies[i]->count() == 1, cases[i].name);
            // The next check on the same socket goes out and is answered.
            QVERIFY2(check(*sockets[i], servers[i]->url("/ok")).code == 5, cases[i].name);
        }
    }

    void endOfACheckClosesItsConnection()
    {
        // A reply that leaves its connection open for another request, and one still outstanding
        // when its socket goes.
        HttpServer server;
        // Hold after a complete reply with a length: the server leaves the connection open, yet
        // the check must close it once it has the file.
        server.set("/kept", HttpServer::Hold,
                   "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                       QByteArray::number(fullFile("2.7.0").size()) + "\r\n\r\n" + fullFile("2.7.0"));
        server.set("/held", HttpServer::Hold);
        MacPADVersionCheckSocket socket;
        QCOMPARE(check(socket, server.url("/kept")).code, 5);
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);

        auto outstanding = std::make_unique<MacPADVersionCheckSocket>();
        QSignalSpy spy(outstanding.get(), &MacPADVersionCheckSocket::Finished);
        outstanding->CheckVersion(server.url("/held"), "2.6.0");
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 1, 30000);
        // Destroying the socket in the middle of a check closes its connection and emits nothing.
        outstanding.reset();
        QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
        QCOMPARE(spy.count(), 0);
    }

    void everyEndOfACheckEndsItsFetch()
    {
        // Each way a check ends: its result, a limit, a new check, its socket's end.
        HttpServer server;
        server.set("/ok", HttpServer::Answer, http(200, fullFile("2.7.0")));
        server.set("/held", HttpServer::Hold);
        server.set("/error", HttpServer::Hold, http(500, "<html>", {}, 1000));
        const QList<qint64> before = ChildProcesses::running();
        auto socket = std::make_unique<MacPADVersionCheckSocket>();
        QSignalSpy spy(socket.get(), &MacPADVersionCheckSocket::Finished);
        // Starts a check on path and waits for its request. It then expects one more child
        // process, calls end, and, unless code is negative, expects the next report to carry that
        // code.
        const auto outstandingAndThenEnded = [&](const QString &path, auto end, int code) {
            const int reports = spy.count();
            const int opened = server.requests.size();
            socket->CheckVersion(server.url(path), "2.6.0");
            // Counting requests makes sure the check is outstanding before it is ended.
            QTRY_COMPARE_WITH_TIMEOUT(server.requests.size(), opened + 1, 30000);
            // The fetch runs in a process of its own while the check is outstanding ...
            QCOMPARE(ChildProcesses::running().size(), before.size() + 1);
            end();
            if (code >= 0) {
                QVERIFY(spy.count() > reports || spy.wait(MacPADVersionCheckSocket::ErrorPageGrace * 10));
                // spy.at(reports) is the first report after this check began. When a new check
                // replaced it, that report is the newcomer's, because an abandoned check never
                // reports.
                QCOMPARE(spy.at(reports).at(0).toInt(), code);
            }
            // ... and that process is gone once the check has ended, whatever ended it.
            QTRY_COMPARE_WITH_TIMEOUT(ChildProcesses::running(), before, 30000);
            QTRY_COMPARE_WITH_TIMEOUT(server.openConnections(), 0, 30000);
        };
        // An error page that never ends reaches its limit.
        outstandingAndThenEnded(
            "/error", [] {}, 2);
        QCOMPARE(socket->ErrorMessage(), QString("Socket error 4"));
        // A held check is left by a new one, which is answered.
        outstandingAndThenEnded(
            "/held", [&] { socket->CheckVersion(server.url("/ok"), "2.6.0"); }, 5);
        // A held check's socket goes.
        outstandingAndThenEnded(
            "/held", [&] { socket.reset(); }, -1);
        // Two reports in all: the error page's, then the newer check's.
        QCOMPARE(spy.count(), 2);
    }

    void failedCheckKeepsTheAddresses()
    {
        HttpServer server;
        server.set("/new", HttpServer::Answer, http(200, fullFile("2.7.0")));
        server.set("/gone", HttpServer::Answer, http(404, "not here"));
        MacPADVersionCheckSocket socket;
        QCOMPARE(check(socket, server.url("/new")).code, 5);
        const Outcome o = check(socket, server.url("/gone"));
        // A 404 after a successful check clears the version and notes but keeps the page, the
        // download and NewVersionAvailable from the earlier check.
        QCOMPARE(o.code, 3);
        QCOMPARE(o.download, QString("https://zindrel.example/dl/Purvanex.pkg"));
        QCOMPARE(o.page, QString("https://zindrel.example/apps/purvanex.html"));
        QVERIFY(o.version.isEmpty() && o.de.isEmpty() && o.en.isEmpty());
        QVERIFY(socket.NewVersionAvailable);
    }

    void tlsCertificatesAreChecked()
    {
        if (!QSslSocket::supportsSsl())
            PX_CANNOT_RUN(QStringLiteral("no TLS backend"));
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                  dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            PX_CANNOT_RUN(QStringLiteral("openssl could not make a test certificate"));
        QFile certFile(dir.filePath("cert.pem")), keyFile(dir.filePath("key.pem"));
        QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
        const QSslCertificate cert(&certFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        QVERIFY(!cert.isNull() && !key.isNull());

        auto *tls = new QSslServer;
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(cert);
        serverConfig.setPrivateKey(key);
        tls->setSslConfiguration(serverConfig);
        HttpServer server(tls);
        server.set("/updates/purvanex.plist", HttpServer::Answer, http(200, fullFile("2.7.0")));

        MacPADVersionCheckSocket untrusting;
        // Under the default configuration the handshake is refused: code 2, and no request reaches
        // the server.
        const Outcome refused = check(untrusting, server.url("/updates/purvanex.plist", "https"));
        QCOMPARE(refused.code, 2);
        QVERIFY(server.requests.isEmpty());

        // The same server is accepted once its certificate is trusted.
        const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = saved;
        trusting.addCaCertificate(cert);
        // The certificate is added to the process-wide default CA list before the second socket is
        // made, and that check then succeeds.
        QSslConfiguration::setDefaultConfiguration(trusting);
        MacPADVersionCheckSocket trusted;
        const Outcome accepted = check(trusted, server.url("/updates/purvanex.plist", "https"));
        // Restored before any comparison, because a failing QCOMPARE returns at once and would
        // leave the trust in place for later tests.
        QSslConfiguration::setDefaultConfiguration(saved);
        QCOMPARE(accepted.code, 5);
        QCOMPARE(accepted.version, QString("2.7.0"));
    }

    void updateValues()
    {
        // Cleared first, so the values below are the ones InitUpdateValues gives with no override.
        qunsetenv("PURVANEX_UPDATE_URL");
        // These stay empty until InitUpdateValues runs, and no earlier test calls it.
        QVERIFY(ModuleUpdater::CurAppVersion.isEmpty());
        QVERIFY(ModuleUpdater::AppUpdateURL.isEmpty());
        QVERIFY(!ModuleUpdater::UpdateWindowShown);
        ModuleUpdater::InitUpdateValues();
        QCOMPARE(ModuleUpdater::CurAppVersion, QString("2.6.0"));
        const QUrl url(ModuleUpdater::AppUpdateURL);
        QCOMPARE(url.scheme(), QString("https"));
        QVERIFY(!url.host().isEmpty());
        QCOMPARE(url.path(), QString("/updates/purvanex.plist"));

        HttpServer server;
        server.set("/updates/purvanex.plist", HttpServer::Answer, http(200, fullFile("2.7.0")));
        // The variable replaces the update URL. It is unset again right after, so later code sees
        // the default.
        qputenv("PURVANEX_UPDATE_URL", server.url().toUtf8());
        ModuleUpdater::InitUpdateValues();
        qunsetenv("PURVANEX_UPDATE_URL");
        QCOMPARE(ModuleUpdater::AppUpdateURL, server.url());
        MacPADVersionCheckSocket socket;
        const Outcome o = check(socket, ModuleUpdater::AppUpdateURL, ModuleUpdater::CurAppVersion);
        QCOMPARE(o.code, 5);
        QCOMPARE(o.en, QString("Faster and safer"));
    }

    void updateTexts()
    {
        QCOMPARE(UpdateLanguage::langError("en"), QString("Error:"));
        for (const QString &t :
             {UpdateLanguage::langVersionsCheck1("en"), UpdateLanguage::langVersionsCheck2("en"),
              UpdateLanguage::langVersionsCheck3("en"), UpdateLanguage::langVersionsCheck4("en")}) {
            // Each check message starts with exactly one space and names a function followed by
            // ().
            QVERIFY2(t.startsWith(' ') && !t.startsWith("  ") && t.contains("()"), qPrintable(t));
        }
        // The texts are compared verbatim, spelling included.
        QCOMPARE(UpdateLanguage::langVersionsCheck1("en"),
                 QString(" Not enough paretemers for function CheckVersion()"));
        QCOMPARE(UpdateLanguage::langVersionsCheck2("en"),
                 QString(" CheckVersion(): incorrect ULR or server not available"));
        QVERIFY(UpdateLanguage::langVersionsCheck3("en").contains(".plist"));
        QCOMPARE(UpdateLanguage::langVersionsCheck5("en"), QString("Your app needs to be updated"));
        QCOMPARE(UpdateLanguage::langVinfoNewVersionsInfo("en"),
                 QString("Information about the new release:"));
        // Window title and menu item share a default but not a key.
        QCOMPARE(UpdateLanguage::langAppUpdate("xx"), QString("Nach Updates suchen"));
        // This key has no xx translation, so the English default is returned.
        QCOMPARE(UpdateLanguage::langCheckForUpdate("xx"), QString("Check for update"));
    }
};

PX_TEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
