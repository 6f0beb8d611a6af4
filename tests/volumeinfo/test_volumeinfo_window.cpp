/*
 * Tests of WindowVolumeInfo without a mounted test volume: geometry, captions, language, colours,
 * closing by key or mouse, the open flag, and file counting. They use /proc, temporary folders or
 * no folder at all. init fixes the language to en-us and resets the Module1 globals, including
 * WindowVolumeInfoOpen, so each test starts from a closed, empty state; cleanup must be able to
 * close the single window. Labels are found by object name, and positions are compared in window
 * coordinates through inWindow, so a tab page's own offset does not matter.
 */
#include "common/Windows.h"
#include "core/Module1.h"
#include "platform/Localization.h"
#include "volumeinfo/WindowVolumeInfo.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

// The window's own geometry and behaviour, without a real test volume.
class TestVolumeInfoWindow : public QObject {
    Q_OBJECT

    static QLabel *label(WindowVolumeInfo *w, const QString &name) { return w->findChild<QLabel *>(name); }

    // Opens a new window and lets its tab panel lay out.
    static WindowVolumeInfo *openWindow() { return openSingleWindow<WindowVolumeInfo>(); }

    // Processing events lets the tab switch show and hide its pages before any visibility or
    // geometry check.
    static void showTab(WindowVolumeInfo *w, int tab)
    {
        w->TabPanel1->setCurrentIndex(tab);
        QCoreApplication::processEvents();
    }

    // Waits until the window object is gone (closing deletes it).
    static bool gone() { return singleWindowGone<WindowVolumeInfo>(); }

    // Maps the widget's origin into the window, so its rect can be compared directly with the
    // designed window coordinates.
    static QRect inWindow(WindowVolumeInfo *w, QWidget *c)
    {
        return QRect(c->mapTo(w, QPoint(0, 0)), c->size());
    }

    // The order matters: the first 13 names are tab 0's values and the next 8 are tab 1's.
    // layout_data indexes them as [i] and [13 + i].
    static const QStringList &valueNames()
    {
        static const QStringList names{"vname",          "totalbytes",     "freebytes",     "blocksize",
                                       "totalblocks",    "freeblocks",     "defaultvolume", "filesopen",
                                       "Hardwarelocked", "Softwarelocked", "Signature",     "name",
                                       "root",           "DeviceNode",     "MountPoint",    "FSType",
                                       "ReadOnlyMedia",  "ReadOnlyVolume", "Ejectable",     "TotalSize",
                                       "VolumeFree"};
        return names;
    }

private slots:
    void init()
    {
        // The variable is set first and then Localization::reset makes it take effect.
        // languageOfItsOwnBuilding switches to German, so every test restarts from English here.
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
        Module1::HDDFolder = FolderItem();
        Module1::FileSystemType.clear();
        // The flag is cleared so a window left over from a failed test cannot make the open-flag
        // checks pass by accident.
        Module1::WindowVolumeInfoOpen = false;
    }

    void cleanup() { QVERIFY(closeSingleWindow<WindowVolumeInfo>()); }

    void layout_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("captionRect");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QRect>("valueRect");
        const QStringList first{
            "Volume:",      "Total Bytes:",    "Free Bytes:", "Block size:", "Total blocks:",
            "Free Blocks:", "Default Volume:", "Files Open:", "HW Locked:",  "SW Locked:",
            "Signature:",   "Name:",           "Root:"};
        const QStringList firstCaptions{
            "LabelVolume",     "LabelTotalBytes",    "LabelFreeBytes", "LabelBlocksize", "LabelTotalBlocks",
            "LabelFreeBlocks", "LabelDefaultVolume", "LabelFilesOpen", "LabelHWLocked",  "LabelSWLocked",
            "LabelSignature",  "LabelName",          "LabelRoot"};
        // Tab 0 captions sit at x 32 with width 122, and values at x 177 with width 91, on rows 25
        // px apart starting at 45. For example, row 12 (Root) has its top at 45 + 300 = 345.
        for (int i = 0; i < 13; ++i) {
            QTest::addRow("%s", qPrintable(firstCaptions[i]))
                << 0 << firstCaptions[i] << first[i] << QRect(32, 45 + 25 * i, 122, 20) << valueNames()[i]
                << QRect(177, 45 + 25 * i, 91, 20);
        }
        const QStringList second{"Device Node:",      "Mount Point:", "FS Type:",    "Read-Only Media:",
                                 "Read-Only Volume:", "Ejectable:",   "Total Size:", "Volume Free Space:"};
        const QStringList secondCaptions{"LabelDeviceNode",    "LabelMountPoint",     "LabelFSType",
                                         "LabelReadOnlyMedia", "LabelReadOnlyVolume", "LabelEjectable",
                                         "LabelTotalSize",     "LabelVolumeFreeSpace"};
        for (int i = 0; i < 8; ++i) {
            // From the fourth row on, tab 1 values sit one pixel below their caption. For row 7
            // that gives 45 + 175 + 1 = 221, the same top the resize test expects for VolumeFree.
            const int valueTop = 45 + 25 * i + (i >= 3 ? 1 : 0);
            QTest::addRow("%s", qPrintable(secondCaptions[i]))
                << 1 << secondCaptions[i] << second[i] << QRect(32, 45 + 25 * i, 135, 20)
                << valueNames()[13 + i] << QRect(175, valueTop, 93, 20);
        }
    }
    void layout()
    {
        QFETCH(int, tab);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(QRect, captionRect);
        QFETCH(QString, value);
        QFETCH(QRect, valueRect);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        showTab(w, tab);
        QLabel *c = label(w, caption);
        QLabel *v = label(w, value);
        QVERIFY(c && v);
        QCOMPARE(c->text(), text);
        QCOMPARE(inWindow(w, c), captionRect);
        QCOMPARE(inWindow(w, v), valueRect);
        QVERIFY(c->isVisible() && v->isVisible());
        // Each value is a child of its tab's page, which is why switching tabs hides it.
        QCOMPARE(v->parentWidget(), w->TabPanel1->widget(tab));
        // On the other tab the row is hidden.
        showTab(w, 1 - tab);
        QVERIFY(!c->isVisible() && !v->isVisible());
    }

    void windowSettings()
    {
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Volume Information"));
        QCOMPARE(w->size(), QSize(300, 395));
        QCOMPARE(w->minimumSize(), QSize(64, 64));
        QCOMPARE(w->maximumSize(), QSize(32000, 32000));
        const Qt::WindowFlags f = w->windowFlags();
        // Close and minimise buttons are present; maximise and full-screen are not.
        QVERIFY(f.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(f.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(!f.testFlag(Qt::WindowFullscreenButtonHint));
        // The panel is inset 20 px on each side: 20 + 260 + 20 = 300, and 375 leaves 20 px of the
        // 395 height below it.
        QCOMPARE(w->TabPanel1->geometry(), QRect(20, 0, 260, 375));
        QCOMPARE(w->TabPanel1->count(), 2);
        QCOMPARE(w->TabPanel1->currentIndex(), 0);
        QCOMPARE(w->TabPanel1->tabText(0), QString("Media"));
        // 42 labels are 21 captions plus the 21 values in valueNames.
        QCOMPARE(w->findChildren<QLabel *>().size(), 42);
        QVERIFY(Module1::WindowVolumeInfoOpen);
        // One window at most.
        QCOMPARE(WindowVolumeInfo::instance(), w);
    }

    // Before any volume: all 21 values empty and the second tab's caption empty.
    void nilVolumeFillsNothing()
    {
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        for (const QString &n : valueNames())
            QVERIFY2(label(w, n)->text().isEmpty(), qPrintable(n));
        QCOMPARE(w->TabPanel1->tabText(1), QString());
        // A later refresh with a Nil volume still changes nothing, caption included.
        Module1::FileSystemType = "MS-DOS FAT32";
        w->InitVolume();
        QCOMPARE(w->TabPanel1->tabText(1), QString());
        for (const QString &n : valueNames())
            QVERIFY2(label(w, n)->text().isEmpty(), qPrintable(n));
    }

    // The type last tested is not the window's to show: it may be another volume's than the one shown.
    void secondTabCaptionIsTheShownVolumesType()
    {
        // A type set before opening does not show while no folder is set. Once /proc is the
        // folder, both the caption and FSType become "proc", the volume's own type.
        Module1::FileSystemType = "MS-DOS FAT16";
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->TabPanel1->tabText(1), QString());
        QCOMPARE(label(w, "FSType")->text(), QString());
        Module1::HDDFolder = FolderItem("/proc");
        w->InitVolume();
        QCOMPARE(w->TabPanel1->tabText(1), QString("proc"));
        QCOMPARE(label(w, "FSType")->text(), QString("proc"));
    }

    // A volume without a block device behind it: its locks and the rest are unknown.
    void limitedInformation()
    {
        Module1::HDDFolder = FolderItem("/proc");
        // Markup in the global would show as bold if the window used it; expecting plain "proc"
        // shows that FSType comes from the volume itself.
        Module1::FileSystemType = "<b>proc</b>";
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        // "?" is what these rows show when the fact cannot be determined for a volume without a
        // block device.
        for (const char *n : {"Softwarelocked", "Hardwarelocked", "defaultvolume", "filesopen", "root"})
            QCOMPARE(label(w, n)->text(), QString("?"));
        QCOMPARE(label(w, "vname")->text(), QString("proc"));
        QVERIFY(!label(w, "Signature")->text().isEmpty());
        QVERIFY(!label(w, "blocksize")->text().isEmpty());
        QCOMPARE(label(w, "ReadOnlyMedia")->text(), QString("No"));
        // Either answer is accepted, because how /proc is mounted depends on the machine running
        // the test.
        QVERIFY(QStringList({"Yes", "No"}).contains(label(w, "ReadOnlyVolume")->text()));
        QCOMPARE(label(w, "DeviceNode")->text(), QString("?"));
        QCOMPARE(label(w, "MountPoint")->text(), QString("/proc"));
        // The volume's own type, in plain text; not the type last tested.
        QCOMPARE(label(w, "FSType")->text(), QString("proc"));
        QCOMPARE(label(w, "FSType")->textFormat(), Qt::PlainText);
        QCOMPARE(w->TabPanel1->tabText(1), QString("proc"));
    }

    // A volume folder that is no volume any more shows no facts of what lies beneath it.
    void folderThatIsNoVolumeShowsNothing()
    {
        // A fresh temporary folder is not a mount root, so even with a type in the global nothing
        // may be filled.
        QTemporaryDir dir;
        Module1::HDDFolder = FolderItem(dir.path());
        Module1::FileSystemType = "MS-DOS FAT32";
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        for (const QString &n : valueNames())
            QVERIFY2(label(w, n)->text().isEmpty(), qPrintable(n));
        QCOMPARE(w->TabPanel1->tabText(1), QString());
    }

    // Captions and title come from the language of the window's building; yes and no from the
    // language current when the values are written.
    void languageOfItsOwnBuilding()
    {
        qputenv("PURVANEX_LANGUAGE", "de-de");
        Localization::reset();
        Module1::HDDFolder = FolderItem("/proc");
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Medieninformationen"));
        // Yes and No come from the language current when the values are written, here German.
        QCOMPARE(label(w, "ReadOnlyMedia")->text(), QString("Nein"));
        QCOMPARE(label(w, "LabelVolume")->text(), QString("Medium:"));
        qputenv("PURVANEX_LANGUAGE", "en-us");
        Localization::reset();
        // After switching back to English, the refresh rewrites the values in English, while the
        // title built in German stays.
        w->InitVolume();
        QCOMPARE(label(w, "ReadOnlyMedia")->text(), QString("No"));
        QCOMPARE(w->windowTitle(), QString("Medieninformationen"));
        // Closing deletes the window, and gone waits for that, so the next openWindow builds a new
        // one in English.
        w->close();
        QVERIFY(gone());
        w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Volume Information"));
    }

    // Black text as designed on a light background; on a dark one it follows the theme's text colour.
    void textColourFollowsTheAppearance()
    {
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        // The light palette is kept so it can be restored. The restore happens before the
        // comparison, so a failing check cannot leave the dark palette in place for later tests.
        const QPalette light = QApplication::palette();
        QCOMPARE(label(w, "LabelVolume")->palette().color(QPalette::WindowText), QColor(Qt::black));
        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        QApplication::setPalette(dark);
        QCoreApplication::processEvents();
        // The shown colour is read while the dark palette is active, then compared after the
        // restore.
        const QColor shown = label(w, "vname")->palette().color(QPalette::WindowText);
        QApplication::setPalette(light);
        QCoreApplication::processEvents();
        QCOMPARE(shown, QColor(0xf0, 0xf0, 0xf0));
        QCOMPARE(label(w, "vname")->palette().color(QPalette::WindowText), QColor(Qt::black));
    }

    void resizingWidensValuesAndKeepsCaptions()
    {
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        // This is 120 px wider and 60 px taller than designed. The panel grows to 380 × 435, value
        // labels gain 120 px of width, and captions keep their position and width.
        w->resize(420, 455);
        QCoreApplication::processEvents();
        QCOMPARE(w->TabPanel1->geometry(), QRect(20, 0, 380, 435));
        for (int tab = 0; tab < 2; ++tab) {
            showTab(w, tab);
            QCOMPARE(inWindow(w, label(w, tab ? "LabelVolumeFreeSpace" : "LabelRoot")),
                     tab ? QRect(32, 220, 135, 20) : QRect(32, 345, 122, 20));
            QCOMPARE(inWindow(w, label(w, tab ? "VolumeFree" : "root")),
                     tab ? QRect(175, 221, 93 + 120, 20) : QRect(177, 345, 91 + 120, 20));
            QCOMPARE(inWindow(w, label(w, tab ? "DeviceNode" : "vname")),
                     tab ? QRect(175, 45, 93 + 120, 20) : QRect(177, 45, 91 + 120, 20));
        }
        // Narrower than designed: values shrink by the same amount, captions stay.
        w->resize(250, 300);
        QCoreApplication::processEvents();
        showTab(w, 0);
        QCOMPARE(inWindow(w, label(w, "totalbytes")), QRect(177, 70, 41, 20));
        QCOMPARE(inWindow(w, label(w, "LabelTotalBytes")), QRect(32, 70, 122, 20));
        QCOMPARE(w->TabPanel1->geometry(), QRect(20, 0, 210, 280));
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        // The Escape event carries the character 27 as its text, like a real key press.
        QTest::newRow("escape") << int(Qt::Key_Escape) << QString(QChar(27)) << true;
        QTest::newRow("return") << int(Qt::Key_Return) << QString("\r") << false;
        QTest::newRow("space") << int(Qt::Key_Space) << QString(" ") << false;
        QTest::newRow("letter") << int(Qt::Key_A) << QString("a") << false;
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, closes);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(w, &press);
        // Even Escape, which closes the window, leaves the event unaccepted.
        QVERIFY2(!press.isAccepted(), "every key counts as not handled");
        if (closes) {
            QVERIFY(gone());
            QVERIFY(!Module1::WindowVolumeInfoOpen);
        } else {
            // Deferred deletes are flushed first, so a window scheduled for deletion would be gone
            // before existing() is checked.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(WindowVolumeInfo::existing(), w);
            QVERIFY(w->isVisible());
            QVERIFY(Module1::WindowVolumeInfoOpen);
        }
    }

    void escapeTypedIntoTheFocusedTabBarCloses()
    {
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QTabBar *bar = w->TabPanel1->tabBar();
        bar->setFocus();
        // The right arrow moves the tab bar to tab 1, which proves the bar has focus and the
        // window is still open before Escape is sent.
        QTest::keyClick(bar, Qt::Key_Right);
        QCOMPARE(w->TabPanel1->currentIndex(), 1);
        QVERIFY(WindowVolumeInfo::existing());
        QTest::keyClick(bar, Qt::Key_Escape);
        // Escape typed into the focused tab bar still closes the window.
        QVERIFY(gone());
    }

    void mousePressOnWindowOrLabelCloses_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("window margin") << QString();
        QTest::newRow("caption label") << QString("LabelTotalBytes");
        QTest::newRow("value label") << QString("vname");
    }
    void mousePressOnWindowOrLabelCloses()
    {
        QFETCH(QString, target);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        // An empty target means the window itself. The point (5, 200) lies in the 20 px margin
        // left of the tab panel, which starts at x 20.
        QWidget *on = target.isEmpty() ? static_cast<QWidget *>(w) : label(w, target);
        const QPoint at = target.isEmpty() ? QPoint(5, 200) : QPoint(3, 3);
        QTest::mousePress(on, Qt::LeftButton, {}, at);
        QVERIFY(gone());
        QVERIFY(!Module1::WindowVolumeInfoOpen);
    }

    void clickOnSecondTabCaptionSelectsIt()
    {
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QTabBar *bar = w->TabPanel1->tabBar();
        // Unlike a press on the window or a label, a click on a tab caption only selects it;
        // flushing deferred deletes shows that no close is pending.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(WindowVolumeInfo::existing(), w);
        QCOMPARE(w->TabPanel1->currentIndex(), 1);
        QVERIFY(label(w, "DeviceNode")->isVisible());
    }

    void everyCloseClearsTheOpenFlag_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("close button") << 0;
        QTest::newRow("application quitting") << 1;
        QTest::newRow("destroyed") << 2;
    }
    void everyCloseClearsTheOpenFlag()
    {
        QFETCH(int, how);
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        QVERIFY(Module1::WindowVolumeInfoOpen);
        // Three paths are tested: close(), the application closing all windows, and plain delete.
        // Each one must clear the flag.
        if (how == 0)
            QVERIFY(w->close());
        else if (how == 1)
            QApplication::closeAllWindows();
        else
            delete w;
        QVERIFY(gone());
        QVERIFY(!Module1::WindowVolumeInfoOpen);
        // The next request builds a new window that is open again.
        WindowVolumeInfo *again = openWindow();
        QVERIFY(again);
        QVERIFY(Module1::WindowVolumeInfoOpen);
        // A rebuilt window starts on tab 0 again, whatever tab the previous one showed.
        QCOMPARE(again->TabPanel1->currentIndex(), 0);
    }

    void countsFilesAndFoldersWithoutFollowingLinks()
    {
        QTemporaryDir dir;
        const QString r = dir.path();
        QVERIFY(QDir().mkpath(r + "/a/b"));
        QVERIFY(QDir().mkpath(r + "/.hidden"));
        for (const char *f : {"/x", "/a/y", "/a/b/z", "/.hidden/._z"}) {
            QFile file(r + QLatin1String(f));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // If this link back to a were followed, the walk would loop.
        QVERIFY(QFile::link(r + "/a", r + "/a/b/loop")); // a link back up the tree
        WindowVolumeInfo *w = openWindow();
        QVERIFY(w);
        w->CountFilesAndFolders(FolderItem(r));
        // Folders a, a/b and .hidden make 3; the root is not counted, and the hidden folder is.
        QCOMPARE(w->dCount, qint64(3));
        // Files x, a/y, a/b/z and .hidden/._z make 4, and the loop link counts as a fifth file
        // because it is not followed.
        QCOMPARE(w->fCount, qint64(5));
        QCOMPARE(w->cursor().shape(), Qt::ArrowCursor); // the wait cursor ends with the count
    }
};

// QTEST_MAIN builds a full application, which these widget tests need.
QTEST_MAIN(TestVolumeInfoWindow)
#include "test_volumeinfo_window.moc"
