// Photographs the update window with a newer version found, served from a loopback server.
// Usage: px_updatewindow_shot OUT.png [dark]   (with PURVANEX_CONTENTS set to the build's bundle)
#include "common/Appearances.h"
#include "common/HttpTestServer.h"
#include "core/Module1.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/VersionsCheckWindow.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An output path is required; a missing argument exits with 2, which is distinct from the exit
    // code for a failed save.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT.png [dark]\n", argv[0]);
        return 2;
    }
    // Only a third argument that is exactly "dark" selects the dark palette; any other value, or
    // none, gives the light one.
    QApplication::setPalette(argc > 2 && QByteArray(argv[2]) == "dark" ? darkPalette() : lightPalette());
    HttpServer server;
    server.set(QStringLiteral("/updates/purvanex.plist"), HttpServer::Answer,
               http(200, plist("<key>productVersion</key>\n<string>2.7.0</string>\n"
                               "<key>productReleaseNotesEN</key>\n<string>What is new in 2.7.0:\n\n"
                               "- Fixes & improvements\n- Cleans exFAT volumes of 2 TB and more\n- Faster "
                               "removal of ._ files\n"
                               "- &lt;b&gt;Markup&lt;/b&gt; in the notes is shown as it stands</string>\n"
                               "<key>productDownloadURL</key>\n<array>\n"
                               "<string>https://zindrel.example/dl/Purvanex.pkg</string>\n</array>\n")));
    // Points the update check at the loopback server, and is set before the window instance is
    // fetched below.
    qputenv("PURVANEX_UPDATE_URL", server.url().toUtf8());
    Module1::CurrentCountry = QStringLiteral("en-us");

    VersionsCheckWindow *w = VersionsCheckWindow::instance();
    QEventLoop loop;
    // Finishing the check does not quit at once: a further 300 ms timer lets the window repaint
    // before it is grabbed.
    QObject::connect(w->VersionSocket, &MacPADVersionCheckSocket::Finished, &loop, [&] {
        QTimer::singleShot(300, &loop, &QEventLoop::quit); // let the window repaint
    });
    // A 10-second ceiling means that if Finished never fires, the loop still ends and the window
    // is photographed as it stands.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // Exits with 0 when the image is saved and 1 when saving fails.
    return w->grab().save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
