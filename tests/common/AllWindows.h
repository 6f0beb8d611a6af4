#pragma once

// Every window of the application, each in a state that shows its texts, for the readability test
// and the screenshots. Needs the application object (App) and a loopback HTTP server; list
// common/HttpTestServer.h among the sources.

#include "cleaning/Protokoll.h"
#include "cleaning/Window1.h"
#include "common/HttpTestServer.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "platform/Dialogs.h"
#include "platform/FolderDialog.h"
#include "settings/ToolbarSettings.h"
#include "settings/WindowSettings.h"
#include "support/wAbout.h"
#include "support/wAppInfo.h"
#include "support/wHelp.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/UpdateLanguage.h"
#include "update/VersionsCheckWindow.h"
#include "volumeinfo/WindowVolumeInfo.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

#include <functional>

struct WindowScene {
    QString name;
    // Opens the window in its state and returns it once it shows; null when it does not.
    std::function<QWidget *()> open;
};

namespace AllWindows {

// Closes every window and lets their deletion run.
inline void closeEverything()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

inline QWidget *shown(QWidget *w)
{
    if (!w || !QTest::qWaitForWindowExposed(w))
        return nullptr;
    QCoreApplication::processEvents();
    return w;
}

// The update window with the answer of the version file the server gives.
inline QWidget *updateWindow(HttpServer &server, HttpServer::Mode mode, const QByteArray &answer)
{
    server.set(QStringLiteral("/updates/purvanex.plist"), mode, answer);
    // As start-up does: the release notes shown are those of the user's language.
    Module1::GetCurrentCountry();
    qputenv("PURVANEX_UPDATE_URL", server.url().toUtf8());
    VersionsCheckWindow *w = VersionsCheckWindow::instance();
    bool finished = false;
    QObject waiting;
    QObject::connect(w->VersionSocket, &MacPADVersionCheckSocket::Finished, &waiting,
                     [&finished] { finished = true; });
    if (!QTest::qWaitFor([&] { return finished; }, 10000))
        return nullptr;
    return shown(w);
}

inline QWidget *settingsPage(QAction *(*page)(ToolbarSettings *))
{
    Module1::DeleteUserSelectedFiles = true;
    Module1::DirFileListItems = {QStringLiteral("Desktop.ini"), QStringLiteral(".directory")};
    WindowSettings *w = WindowSettings::instance();
    page(w->ToolbarSettings1)->trigger();
    // As while the pointer rests on a control with a hint.
    w->InfoLine->setText(Language::langAddFile());
    return shown(w);
}

// The main window with a volume taken, its log pane open or closed (the Clean button at its start size).
inline QWidget *mainWithVolume(bool logOpen)
{
    Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
    Window1 *w = Window1::instance();
    w->show();
    if (logOpen) {
        w->cvShowProtocol_MouseDown(w->cvShowProtocol, 0, 0);
        w->ProtokollText->setText(QChar(u'\f') + Language::langDeleteTrash() + QChar(u'\f') +
                                  Language::langDeleteFSevent());
    }
    w->TextFieldFolderName->setText(QStringLiteral("LABELX"));
    w->TextFieldFolderName->show();
    w->PushButtonClean->show();
    w->cvInfo->show();
    w->LabelFSType->setText(Module1::FileSystemType);
    return shown(w);
}

// The main window after a cleaning, its log pane open with the run's lines in the current language, and
// the info line's closing message.
inline QWidget *mainAfterCleaning(bool failed)
{
    if (!mainWithVolume(true))
        return nullptr;
    Window1 *w = Window1::instance();
    const QString name = QStringLiteral("LABELX");
    w->ProtokollText->setText(QString());
    // Each step's line begins with a form feed, as the run writes it.
    const auto log = [w](const QString &line) { w->ProtokollText->AddText(QChar(u'\f') + line); };
    for (const QString &line :
         {Language::langDeleteDS(), Language::langDeleteThumbs(), Language::langCleanDot(),
          Language::langDeleteTrash(), Language::langDeleteFSevent(), Language::langDeleteVBT5(),
          Language::withName(Language::langDeleteFolder(), QStringLiteral(" TrueDelete")),
          Language::withName(Language::langDeleteFile(), QStringLiteral(" .apdisk")),
          Language::langCleanUserFiles()})
        log(line);
    if (failed) {
        log(Language::langStayedMounted().replace(QStringLiteral("XXITEM"), QStringLiteral(".Trashes")));
        log(Language::langStayedUndeletable().replace(QStringLiteral("XXITEM"), QStringLiteral(".apdisk")));
        log(Language::langVolumeReadOnly());
        log(Language::langCleaningFailed());
        w->LabelFSType->setText(Language::langCleaningFailed());
    } else {
        log(Language::langEjectMedia().replace(QStringLiteral("XXVOL"), name));
        w->LabelFSType->setText(Language::langMedia() + name + Language::langEjected());
    }
    w->TextFieldFolderName->hide();
    w->PushButtonClean->hide();
    w->cvInfo->hide();
    return w;
}

// A menu of the bar as it pops up.
inline QWidget *menu(const char *name)
{
    Window1 *main = Window1::instance();
    main->show();
    QMenu *m = MenuBar1::instance()->menu(QLatin1String(name));
    m->popup(main->mapToGlobal(QPoint(0, 0)));
    return shown(m);
}

// The user list with a new row being edited and a refused name's hint, as while typing.
inline QWidget *settingsListEditing()
{
    QWidget *w = settingsPage([](ToolbarSettings *t) { return t->tbDelete; });
    if (!w)
        return nullptr;
    auto *settings = WindowSettings::instance();
    settings->InfoLine->setText(Language::langFileNameComma());
    return w;
}

// A dialog of its own, shown without blocking.
inline QWidget *dialog(QWidget *d)
{
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->show();
    return shown(d);
}

inline QList<WindowScene> scenes(HttpServer &server)
{
    const QByteArray newer =
        plist(versionEntry("9.1.0") +
              "<key>productReleaseNotesEN</key>\n<string>What is new in 9.1.0:\n- Faster cleaning</string>\n"
              "<key>productReleaseNotesDE</key>\n<string>Neu in 9.1.0:\n- Schnellere Bereinigung</string>\n"
              "<key>productDownloadURL</key>\n<array>\n<string>https://zindrel.example/dl/Purvanex.pkg"
              "</string>\n</array>\n");
    return {
        {QStringLiteral("main"), [] { return mainWithVolume(true); }},
        {QStringLiteral("main-volume"), [] { return mainWithVolume(false); }},
        {QStringLiteral("main-refusal"),
         [] {
             Window1 *w = Window1::instance();
             w->show();
             w->NoValidVolume(Language::langNoValidVolumeFAT_NTFS());
             return shown(w);
         }},
        {QStringLiteral("main-cleaned"), [] { return mainAfterCleaning(false); }},
        {QStringLiteral("main-failed"), [] { return mainAfterCleaning(true); }},
        {QStringLiteral("menu-file"), [] { return menu("FileMenu"); }},
        {QStringLiteral("menu-edit"), [] { return menu("EditMenu"); }},
        {QStringLiteral("menu-window"), [] { return menu("MnuWindow"); }},
        {QStringLiteral("menu-help"), [] { return menu("ZindrelMenu"); }},
        {QStringLiteral("menu-share"), [] { return menu("MnuShareThis"); }},
        {QStringLiteral("folder-dialog"),
         [] {
             return dialog(Dialogs::folderDialog(Language::langSelectVolume(), QStringLiteral("Purvanex"),
                                                 QDir::rootPath()));
         }},
        {QStringLiteral("message-box"),
         [] {
             auto *box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Purvanex"),
                                         Language::langEjectMediaError(), QMessageBox::Ok);
             return dialog(box);
         }},
        {QStringLiteral("protocol"),
         [] {
             Protokoll *p = Protokoll::instance();
             p->ProtokollText->setText(QStringLiteral("Purvanex started in debug modus\n"));
             return shown(p);
         }},
        {QStringLiteral("volume-information"),
         [] {
             Module1::HDDFolder = FolderItem(QStringLiteral("/"));
             Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
             return shown(WindowVolumeInfo::instance());
         }},
        {QStringLiteral("volume-information-2"),
         [] {
             Module1::HDDFolder = FolderItem(QStringLiteral("/"));
             Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
             WindowVolumeInfo *w = WindowVolumeInfo::instance();
             w->TabPanel1->setCurrentIndex(1);
             return shown(w);
         }},
        {QStringLiteral("settings-notify"),
         [] { return settingsPage([](ToolbarSettings *t) { return t->tbNotify; }); }},
        {QStringLiteral("settings-disk"),
         [] { return settingsPage([](ToolbarSettings *t) { return t->tbDisk; }); }},
        {QStringLiteral("settings-delete"),
         [] { return settingsPage([](ToolbarSettings *t) { return t->tbDelete; }); }},
        {QStringLiteral("settings-delete-refused"), [] { return settingsListEditing(); }},
        {QStringLiteral("settings-update"),
         [] { return settingsPage([](ToolbarSettings *t) { return t->tbUpdate; }); }},
        {QStringLiteral("update-newer"),
         [&server, newer] { return updateWindow(server, HttpServer::Answer, http(200, newer)); }},
        {QStringLiteral("update-current"),
         [&server] {
             return updateWindow(server, HttpServer::Answer, http(200, plist(versionEntry("2.6.0"))));
         }},
        {QStringLiteral("update-unreachable"),
         [&server] { return updateWindow(server, HttpServer::CloseAtOnce, {}); }},
        {QStringLiteral("update-no-version"),
         [&server] { return updateWindow(server, HttpServer::Answer, http(200, plist({}))); }},
        {QStringLiteral("about"), [] { return shown(wAbout::instance()); }},
        {QStringLiteral("application-information"),
         [] {
             wAppInfo *w = wAppInfo::instance();
             w->TextArea1_MouseMove(10, 10);
             return shown(w);
         }},
        {QStringLiteral("help"),
         [] {
             wHelp *w = wHelp::instance();
             w->HelpPageToShow(QStringLiteral("Help"));
             return shown(w);
         }},
    };
}

} // namespace AllWindows
