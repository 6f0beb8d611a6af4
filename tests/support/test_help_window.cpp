/*
 * Exercises the help window over the PDF manuals of a bundle that initTestCase builds, reaching it
 * through Module1's ShowHelpBook and ShowHelpNews and through the menu bar. wHelp keeps at most
 * one window: later calls reuse the existing instance and swap its document. Closing it and
 * flushing deferred deletes destroys it, and the next call builds a new window with the frame
 * saved in the temporary config directory. Message boxes are captured for the whole run. The
 * language tests set PURVANEX_LANGUAGE and reset Localization around opening the window, then
 * restore en-us.
 */
#include "common/OwnBundle.h"
#include "core/MenuBar1.h"
#include "core/Module1Links.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/Localization.h"
#include "support/wHelp.h"

#include <QAction>
#include <QClipboard>
#include <QPdfDocument>
#include <QPdfView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

// The help window on the bundle's own PDF manuals: pages, the one window, its saved frame, the help and
// Edit menu items it answers, and a missing document.
class TestHelpWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;
    OwnBundle m_bundle; // with a language of the test's own
    QStringList m_boxes;

    // Joins the text of every page with one newline per page; a document without pages yields an
    // empty string.
    static QString allText(QPdfDocument *doc)
    {
        QString text;
        for (int i = 0; i < doc->pageCount(); ++i)
            text += doc->getAllText(i).text() + '\n';
        return text;
    }

    // The title of the document the viewer shows.
    static QString shownTitle(const wHelp *w)
    {
        // Reads the title from the PDF's metadata, which is separate from the window title.
        return w->document()->metaData(QPdfDocument::MetaDataField::Title).toString();
    }

    static bool closeHelp()
    {
        if (wHelp::existing())
            wHelp::existing()->close();
        // Deletion after close is deferred, so the queue is flushed before existing() is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !wHelp::existing();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_bundle.make());
        // The bundle must resolve to the test's own bundle before any manual is loaded.
        QCOMPARE(Bundle::contentsDir(), m_bundle.contents());
        // Settings, including the saved window frame, go to the temporary directory and not to the
        // user's configuration.
        qputenv("PURVANEX_CONFIG_DIR", m_config.path().toUtf8());
        // The menu bar is created before any help window, because later tests look up its items
        // and the bar for the help window.
        MenuBar1::instance();
        // As the application object does: the core reaches the help window through this accessor.
        Module1::HelpWindow = [] { return static_cast<QWidget *>(wHelp::instance()); };
        Dialogs::setMessageBoxHandler([this](const QString &text) { m_boxes.append(text); });
    }
    void cleanupTestCase()
    {
        Module1::HelpWindow = {};
        Dialogs::setMessageBoxHandler({});
    }
    void cleanup() { QVERIFY(closeHelp()); }

    void bundleHoldsBothManualsWithText()
    {
        // Both manuals must load without error, have at least one page and mention the product
        // name.
        for (const QString &name : {QString("Purvanex EN.pdf"), QString("New in this release.pdf")}) {
            QPdfDocument doc;
            QCOMPARE(doc.load(Bundle::resourcesDir() + '/' + name), QPdfDocument::Error::None);
            QVERIFY(doc.pageCount() >= 1);
            QVERIFY(allText(&doc).contains("Purvanex"));
        }
    }

    void manualThenReleaseNotesInOneWindow()
    {
        QVERIFY(!wHelp::existing());
        Module1::ShowHelpBook();
        wHelp *w = wHelp::existing();
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->windowTitle(), QString("Purvanex Help"));
        QCOMPARE(w->document()->status(), QPdfDocument::Status::Ready);
        QCOMPARE(shownTitle(w), QString("Purvanex Help"));
        QVERIFY(allText(w->document()).contains("Cleaning a volume"));
        // The viewer shows the same document object that the window exposes.
        QCOMPARE(w->HTMLViewer1()->document(), w->document());
        if (!qEnvironmentVariableIsEmpty("PX_SCREENSHOT_DIR")) {
            QVERIFY(QTest::qWaitForWindowExposed(w));
            QTest::qWait(1000); // pages are rendered in the background
            w->grab().save(qEnvironmentVariable("PX_SCREENSHOT_DIR") + "/help.png");
        }

        Module1::ShowHelpNews();
        // Release notes replace the manual in the same window instead of opening a second one.
        QCOMPARE(wHelp::existing(), w);
        QCOMPARE(shownTitle(w), QString("New in this release"));

        // Asking for the shown page again loads it again; an unknown page changes nothing.
        Module1::ShowHelpBook();
        QCOMPARE(shownTitle(w), QString("Purvanex Help"));
        // "Index" names no known page.
        w->HelpPageToShow("Index");
        QCOMPARE(shownTitle(w), QString("Purvanex Help"));
        QCOMPARE(w->document()->status(), QPdfDocument::Status::Ready);
        QVERIFY(m_boxes.isEmpty());
    }

    // Home and End, with Ctrl or without, go to the manual's start and its end from wherever Page Down
    // left it.
    void homeAndEndGoToTheStartAndTheEnd_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::newRow("Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ControlModifier);
        QTest::newRow("End") << int(Qt::Key_End) << Qt::KeyboardModifiers();
        QTest::newRow("Ctrl+End") << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier);
    }
    void homeAndEndGoToTheStartAndTheEnd()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Module1::ShowHelpBook();
        wHelp *w = wHelp::existing();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QPdfView *viewer = w->HTMLViewer1();
        viewer->setFocus(Qt::OtherFocusReason);
        QScrollBar *bar = viewer->verticalScrollBar();
        // The document must be more than two pages tall, so that one Page Down lands strictly
        // between the start and the end.
        QTRY_VERIFY(bar->maximum() > 2 * bar->pageStep());
        QTest::keyClick(viewer, Qt::Key_PageDown);
        // QTRY allows the scroll to settle before the value is checked.
        QTRY_VERIFY(bar->value() > bar->minimum() && bar->value() < bar->maximum());
        QTest::keyClick(viewer, Qt::Key(key), modifiers);
        // Home and End move the bar to its limits with or without Ctrl.
        QCOMPARE(bar->value(), key == Qt::Key_End ? bar->maximum() : bar->minimum());
    }

    void menuItemsAnsweredByTheWindowAndItsViewer()
    {
        Module1::ShowHelpBook();
        wHelp *w = wHelp::existing();
        QVERIFY(w);
        QVERIFY(MenuBar1::barOf(w));
        // The enabled state of the menu items follows the active window and its focused widget, so
        // both are set before updateEnabled.
        QApplication::setActiveWindow(w);
        w->HTMLViewer1()->setFocus();
        QTRY_VERIFY(w->HTMLViewer1()->hasFocus());
        MenuBar1 *bar = MenuBar1::instance();
        bar->updateEnabled();
        QVERIFY(bar->item("EditCopy")->isEnabled());
        QVERIFY(bar->item("EditSelectAll")->isEnabled());
        QVERIFY(!bar->item("EditUndo")->isEnabled());

        // Seeding the clipboard proves that the text found afterwards was put there by Copy.
        QGuiApplication::clipboard()->setText("before");
        QVERIFY(bar->trigger("EditSelectAll"));
        QVERIFY(bar->trigger("EditCopy"));
        // A phrase from the manual's text, so the whole selection reached the clipboard.
        QVERIFY(QGuiApplication::clipboard()->text().contains("What is removed"));

        QVERIFY(bar->trigger("MnuNewInThisRelease"));
        QCOMPARE(wHelp::existing(), w);
        QCOMPARE(shownTitle(w), QString("New in this release"));
        // A new page drops the old selection: Copy has nothing to put on the clipboard.
        QGuiApplication::clipboard()->setText("kept");
        QVERIFY(bar->trigger("EditCopy"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("kept"));
        // The menu item switches back to the manual in the same window.
        QVERIFY(bar->trigger("MnuHelpBook"));
        QCOMPARE(shownTitle(w), QString("Purvanex Help"));
    }

    void newWindowTakesTheSavedFrame()
    {
        Module1::ShowHelpBook();
        wHelp *w = wHelp::existing();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->setGeometry(140, 90, 640, 480);
        // The frame is read back from the window, not taken from the requested rectangle, before
        // it is compared.
        const QRect frame = w->geometry();
        QVERIFY(closeHelp());
        Module1::ShowHelpNews();
        w = wHelp::existing();
        QVERIFY(w);
        // The new instance takes the saved frame even though it opens on a different page.
        QCOMPARE(w->geometry(), frame);
        QCOMPARE(shownTitle(w), QString("New in this release"));
    }

    // A language that compounds the name and "Help" titles the window whole, over its own manual.
    void titleAndManualInTheLanguage()
    {
        qputenv("PURVANEX_LANGUAGE", "de");
        // The language is read when the window opens. Resetting to en-us afterwards keeps later
        // tests in English, while the open window keeps its title.
        Localization::reset();
        Module1::ShowHelpBook();
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
        wHelp *w = wHelp::existing();
        QVERIFY(w);
        // The German title joins the name and "Hilfe" into one word.
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Purvanex-Hilfe"));
        QCOMPARE(shownTitle(w), QString::fromUtf8("Purvanex-Hilfe"));
    }

    void missingDocumentGivesAnEmptyViewerAndNoMessage()
    {
        // A language whose manual was never shipped.
        QVERIFY(m_bundle.addStrings("qy", R"({"Language.langHelpBookName": "Purvanex QY.pdf"})"));
        qputenv("PURVANEX_LANGUAGE", "qy");
        Localization::reset();
        Module1::ShowHelpBook();
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
        wHelp *w = wHelp::existing();
        QVERIFY(w && w->isVisible());
        // Without a title of its own the language joins its name and "Help".
        QCOMPARE(w->windowTitle(), QString("Purvanex Help"));
        QCOMPARE(w->document()->pageCount(), 0);
        QCOMPARE(w->document()->status(), QPdfDocument::Status::Error);
        QVERIFY(m_boxes.isEmpty());
        // Only the help window is a visible top-level widget, so no error dialog opened.
        int windows = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            windows += top->isVisible() ? 1 : 0;
        QCOMPARE(windows, 1);
    }
};

QTEST_MAIN(TestHelpWindow)
#include "test_help_window.moc"
