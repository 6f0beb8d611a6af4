// Photographs every window of the application, in the light and the dark appearance, into a folder:
// <folder>/<window>-light.png and <window>-dark.png as the window draws itself, and, on an X server
// with ImageMagick's import, <window>-light-screen.png and <window>-dark-screen.png as the screen
// shows it, in the language given (English when none is). Not a test; screenshot.sh runs it under Xvfb.
// Usage: px_window_shots FOLDER [LANGUAGE]   (with PURVANEX_CONTENTS set to the build's bundle)
#include "app/App.h"
#include "common/AllWindows.h"
#include "common/Appearances.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {
bool importScreen(const QString &importer, QWidget *window, const QString &file)
{
    // The window drawn and everything it painted handed to the server before the picture is taken.
    if (!QTest::qWaitForWindowExposed(window, 30000))
        return false;
    window->repaint();
    QGuiApplication::sync();
    const QRect r = window->frameGeometry();
    QProcess import;
    import.start(importer,
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
                  QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()),
                  QStringLiteral("+repage"), file});
    const bool ok = import.waitForFinished(30000) && import.exitCode() == 0;
    std::printf("%s%s\n", qPrintable(file), ok ? "" : " (import failed)");
    return ok;
}
} // namespace

int main(int argc, char **argv)
{
    // Set before the application starts, which loads Qt's own texts of that language.
    qputenv("PURVANEX_LANGUAGE", argc > 2 ? QByteArray(argv[2]) : QByteArray("en-us"));
    App app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: %s FOLDER [LANGUAGE]\n", argv[0]);
        return 2;
    }
    const QString folder = args[1];
    QDir().mkpath(folder);
    QTemporaryDir config;
    qputenv("PURVANEX_CONFIG_DIR", config.path().toLocal8Bit());
    Module1::PlaySound = false;

    // The X server's own picture of the screen where the window stands.
    const QString importer = QGuiApplication::platformName() == QLatin1String("xcb")
                                 ? QStandardPaths::findExecutable(QStringLiteral("import"))
                                 : QString();
    HttpServer server;
    const QList<WindowScene> scenes = AllWindows::scenes(server);
    int failed = 0;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        for (const WindowScene &scene : scenes) {
            QWidget *w = scene.open();
            const QString file =
                QStringLiteral("%1/%2-%3.png").arg(folder, scene.name, dark ? "dark" : "light");
            if (!w || !w->grab().save(file)) {
                std::fprintf(stderr, "not photographed: %s\n", qPrintable(file));
                ++failed;
            } else {
                std::printf("%s\n", qPrintable(file));
                if (!importer.isEmpty())
                    failed += !importScreen(importer, w, QString(file).replace(".png", "-screen.png"));
            }
            AllWindows::closeEverything();
        }
    }
    return failed == 0 ? 0 : 1;
}
