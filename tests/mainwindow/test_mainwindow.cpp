// The main window as the user meets it: its start state, the log pane toggles, the light and dark
// icons, the info line, the silent update check, the painted strip and frame, sharing, the
// information icon, dragging, and the protocol window. It runs inside the real application object.
#include "app/App.h"
#include "cleaning/Protokoll.h"
#include "cleaning/Window1.h"
#include "common/Appearances.h"
#include "common/HttpTestServer.h"
#include "common/Windows.h"
#include "core/Language.h"
#include "core/MenuBar1.h"
#include "core/Module1.h"
#include "core/Pictures.h"
#include "update/MacPADVersionCheckSocket.h"
#include "update/ModuleUpdater.h"
#include "update/VersionsCheckWindow.h"
#include "volumeinfo/WindowVolumeInfo.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <memory>

namespace {

using Picture = QPixmap (*)();

bool samePicture(const QPixmap &a, const QPixmap &b)
{
    // A null picture never matches, not even another null one, so a picture that fails to load
    // fails the comparison. Converting both to ARGB32 compares pixels whatever format each was
    // stored in.
    return !a.isNull() && !b.isNull() &&
           a.toImage().convertToFormat(QImage::Format_ARGB32) ==
               b.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The tooltip Qt shows at the moment, or null.
QLabel *shownToolTip()
{
    // Qt shows its tooltip in a top-level label with this object name; only a visible one counts.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            return qobject_cast<QLabel *>(w);
    return nullptr;
}

QPixmap iconOf(QAction *item)
{
    // Menu icons are rendered at 16 × 16 to match the 16-point pictures they are compared with.
    return item->icon().pixmap(QSize(16, 16));
}

// What the timer's tick does, at once: the same signal, the same handlers.
bool tick(QTimer *timer)
{
    // Emitting the timeout signal by name runs every connected handler right away without waiting
    // out the interval. The result is false if the invocation fails, and the callers check it.
    return QMetaObject::invokeMethod(timer, "timeout");
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

    Window1 *freshWindow()
    {
        // Unlike the main-menu helper, this neither moves nor activates the window; tests that
        // need focus or a known position do that themselves.
        closeAll();
        Window1 *w = Window1::instance();
        w->show();
        return w;
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The light palette is set before any window exists. The check on the about picture makes
        // a missing picture set fail here, not in every comparison that relies on samePicture.
        QApplication::setPalette(lightPalette());
        QVERIFY2(!PurvanexIconAbout128().isNull(), "the bundle's pictures are needed");
    }

    void init()
    {
        // Tests switch to the dark palette, so each test starts from the light one again.
        QApplication::setPalette(lightPalette());
        Module1::PlaySound = false;
        Module1::CheckForUpdateOnStartup = false;
        Module1::FileSystemType.clear();
        Module1::HDDFolder = FolderItem();
        ModuleUpdater::UpdateWindowShown = false;
    }

    void cleanup() { closeAll(); }

    void newWindowIsInItsStartState_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("shown");
        // Hidden controls and those outside the 215 x 303 content area cannot be reached.
        QTest::newRow("status strip") << "cvInfoLine" << QRect(0, 279, 215, 25) << true;
        QTest::newRow("drop target") << "CanvasHDD" << QRect(43, 90, 128, 128) << true;
        QTest::newRow("name field") << "TextFieldFolderName" << QRect(19, 10, 176, 22) << false;
        QTest::newRow("Clean button") << "PushButtonClean" << QRect(13, 252, 182, 20) << false;
        QTest::newRow("hint") << "LabelDropHere" << QRect(19, 33, 176, 43) << true;
        QTest::newRow("log pane") << "ProtokollText" << QRect(218, 33, 210, 212) << true;
        QTest::newRow("popup arrow") << "ShowProtokoll" << QRect(260, -85, 32, 24) << true;
        QTest::newRow("debug field") << "TextFieldFSType" << QRect(227, 298, 215, 22) << false;
        QTest::newRow("list") << "ListboxFileDelete" << QRect(227, 328, 210, 176) << false;
        // The info line takes the strip's height, room for a second line of a long message.
        QTest::newRow("info line") << "LabelFSType" << QRect(13, 280, 189, 23) << true;
        QTest::newRow("share icon") << "cvShare" << QRect(43, 220, 24, 24) << true;
        QTest::newRow("information icon") << "cvInfo" << QRect(95, 220, 24, 24) << false;
        QTest::newRow("log title") << "Label1" << QRect(218, 11, 207, 20) << true;
        QTest::newRow("log icon") << "cvShowProtocol" << QRect(147, 220, 24, 24) << true;
        QTest::newRow("hidden button") << "Button1" << QRect(13, -109, 80, 20) << false;
    }
    void newWindowIsInItsStartState()
    {
        QFETCH(QString, control);
        QFETCH(QRect, geometry);
        QFETCH(bool, shown);
        Window1 *w = freshWindow();
        // Geometries are in the content widget's coordinates, and visibility is judged as seen
        // from the window.
        auto *c = w->centralWidget()->findChild<QWidget *>(control);
        QVERIFY(c);
        QCOMPARE(c->geometry(), geometry);
        QCOMPARE(c->isVisibleTo(w), shown);
        const QRect visibleArea(0, 0, 215, 303);
        // This covers the controls that lie wholly outside the 215 × 303 content: the log pane at
        // x 218, the arrow and the hidden button above the top, and the debug field and the list
        // beyond the bottom. None of their visible parts may meet the content's visible region.
        if (!geometry.intersects(visibleArea))
            QVERIFY(!c->visibleRegion().intersects(w->centralWidget()->visibleRegion()));
    }

    void newWindowIsTheDesignedWindow()
    {
        Window1 *w = freshWindow();
        QCOMPARE(w->windowTitle(), QString("Purvanex"));
        QCOMPARE(w->centralWidget()->size(), QSize(215, 303));
        QCOMPARE(w->width(), 215);
        QVERIFY(MenuBar1::barOf(w));
        QCOMPARE(w->menuBar(), MenuBar1::barOf(w));
        // The menu bar is part of this window, so the window is the content's 303 points plus the
        // bar's height.
        QCOMPARE(w->height(), 303 + w->menuBar()->height());
        // Close and minimise, no zoom, and the user cannot resize it.
        QVERIFY(w->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes fix the size, so the user cannot resize the window.
        QCOMPARE(w->minimumSize(), w->maximumSize());

        QVERIFY(w->LabelFSType->text().isEmpty()); // the layout's placeholder never shows
        // No timer runs in a new window, whatever its interval.
        for (QTimer *t : {w->TimerInfoLine, w->TimerClean, w->TimerWorker})
            QVERIFY2(!t->isActive(), qPrintable(t->objectName()));
        QCOMPARE(w->TimerInfoLine->interval(), 5000);
        QCOMPARE(w->TimerClean->interval(), 3000);
        QCOMPARE(w->TimerWorker->interval(), 1000);
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), PurvanexIconAbout128()));
        QCOMPARE(w->ProgressWheel1->parentWidget(), w->CanvasHDD);
        // The wheel is a child of the drop target, which sits at 43,90, so 91,146 in content
        // coordinates is 48,56 inside the target.
        QCOMPARE(w->ProgressWheel1->mapTo(w->centralWidget(), QPoint(0, 0)), QPoint(91, 146));
        QCOMPARE(w->PushButtonClean->text(), QString("Clean and eject media"));
        QCOMPARE(w->LabelDropHere->text(), QString("Drop external media here"));
        QCOMPARE(w->Label1->text(), QString("Protocol"));
        QCOMPARE(w->cvShare->toolTip(), QString("Share a link to this application"));
        QCOMPARE(w->cvShowProtocol->toolTip(), QString("Show protocol"));
        QVERIFY(!w->MnuVolumeInfo()->isVisible());
        // The share list holds exactly one item, the short link.
        QCOMPARE(w->texts->count(), 1);
        QCOMPARE(w->texts->item(0), QVariant(Language::langAppURLShort()));
    }

    void returnPressesTheCleanButtonOnlyWhileItShows()
    {
        Window1 *w = freshWindow();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QSignalSpy pressed(w->PushButtonClean, &QPushButton::clicked);
        QTest::keyClick(w, Qt::Key_Return);
        // While the Clean button is hidden, Return presses nothing; once it shows, Return presses
        // it exactly once, as the default button.
        QCOMPARE(pressed.count(), 0);
        w->PushButtonClean->show();
        QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        QVERIFY(w->PushButtonClean->isDefault());
    }

    void logTogglesOpenAndClose_data()
    {
        // Clicks as "control:window width:pane width:tooltip" separated by ";", I the log icon, A the popup
        // arrow.
        QTest::addColumn<QString>("clicks");
        // The pane's width is the window width minus its left of 218 and minus 20: 550 − 238 = 312
        // and 500 − 238 = 262. Closing keeps the pane's width, and the log icon after the arrow
        // widens the window from 500 to 550.
        QTest::newRow("icon twice") << "I:550:312:Hide protocoll;I:215:312:Show protocol";
        QTest::newRow("arrow twice") << "A:500:262:Hide protocoll;A:215:262:Show protocol";
        QTest::newRow("arrow then icon widens") << "A:500:262:Hide protocoll;I:550:312:Hide protocoll";
        QTest::newRow("icon then arrow closes") << "I:550:312:Hide protocoll;A:215:312:Show protocol";
    }
    void logTogglesOpenAndClose()
    {
        QFETCH(QString, clicks);
        Window1 *w = freshWindow();
        w->ProtokollText->AddText(QStringLiteral("Delete '.Trashes'\fDone"));
        const QRect shareIcon = w->cvShare->geometry();
        for (const QString &click : clicks.split(u';')) {
            const QStringList c = click.split(u':');
            // The static_cast gives both sides of the conditional one pointer type.
            QWidget *toggle = c[0] == "I" ? static_cast<QWidget *>(w->cvShowProtocol) : w->ShowProtokoll;
            QTest::mouseClick(toggle, Qt::LeftButton);
            const int width = c[1].toInt();
            QCOMPARE(w->contentWidth(), width);
            QCOMPARE(w->width(), width);
            QCOMPARE(w->ProtokollText->width(), c[2].toInt());
            QCOMPARE(toggle->toolTip(), c[3]);
            if (toggle == w->ShowProtokoll)
                QCOMPARE(int(w->ShowProtokoll->FacingDirection()), width == 215 ? 3 : 0);
            if (width > 215) // the whole pane shows, 20 points inside the right edge
                QCOMPARE(w->ProtokollText->geometry().right() + 1, width - 20);
            // Locked left and right: they stretch; the others keep their place.
            QCOMPARE(w->cvInfoLine->width(), width);
            // Stretching keeps the distance to the right edge, so at 550 the button is 182 + 335 =
            // 517 wide.
            QCOMPARE(w->PushButtonClean->width(), 182 + width - 215);
            QCOMPARE(w->LabelFSType->width(), 189 + width - 215);
            QCOMPARE(w->cvShare->geometry(), shareIcon);
            QCOMPARE(w->ProtokollText->pos(), QPoint(218, 33));
        }
        // The text survives closing and opening; a form feed shows as a new line and is kept.
        QCOMPARE(w->ProtokollText->Text(), QString("Delete '.Trashes'\fDone"));
        // Text() returns the form feed as it was added, while the shown plain text has a newline
        // in its place.
        QCOMPARE(w->ProtokollText->toPlainText(), QString("Delete '.Trashes'\nDone"));
    }

    // Near the screen's right edge the opened log moves the window left as far as it grew past it, and
    // closing moves it nowhere; a window the user put partly past that edge stays there.
    void openLogKeepsTheWindowOnTheScreen()
    {
        Window1 *w = freshWindow();
        // Waiting for the exposure makes the frame geometry include the window system's
        // decorations before it is used.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QRect area = w->screen()->availableGeometry();
        // A move is asked for, then the test waits until the window system reports the frame at
        // that place, since moves may arrive late.
        const auto frameAt = [w](const QPoint &topLeft) {
            w->move(topLeft);
            QTRY_COMPARE(w->frameGeometry().topLeft(), topLeft);
        };
        // The frame starts 20 points short of the available area's right edge; opening the log
        // adds 335 points, so the window must shift left until its frame ends exactly at the edge,
        // at the same height.
        frameAt(QPoint(area.right() - w->frameGeometry().width() - 20, area.top() + 30));
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        QCOMPARE(w->contentWidth(), 550);
        QTRY_COMPARE(w->frameGeometry().right(), area.right());
        QCOMPARE(w->frameGeometry().top(), area.top() + 30);
        const QPoint opened = w->frameGeometry().topLeft();
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        QCOMPARE(w->contentWidth(), 215);
        QCOMPARE(w->frameGeometry().topLeft(), opened);

        frameAt(QPoint(area.right() - 100, area.top() + 30));
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        QCOMPARE(w->contentWidth(), 550);
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(area.right() - 100, area.top() + 30));
    }

    void iconsFollowTheAppearance_data()
    {
        QTest::addColumn<QString>("place");
        // The pictures travel as void pointers because the data table holds values of registered
        // types; the test turns them back into the picture functions before calling them.
        QTest::addColumn<void *>("light");
        QTest::addColumn<void *>("dark");
        const auto row = [](const char *place, Picture light, Picture dark) {
            QTest::newRow(place) << QString(place) << reinterpret_cast<void *>(light)
                                 << reinterpret_cast<void *>(dark);
        };
        row("cvShare", ShareIcon24, ShareIcon_w24);
        row("cvInfo", Outline_info24, Info_w24);
        row("cvShowProtocol", PrintAllHoch24, PrintAllHoch_w24);
        row("SettingsMenu", OptionsRahmen16, OptionsRahmen_w16);
        row("MnuShareThis", Share16, ShareIcon_w16);
        row("FileQuit", quit16, quit_w16);
        row("MnuShareTwitter", twitter16, Twitter_weiss16);
        row("MnuFollowOnTwitter", twitter16, Twitter_weiss16);
        row("MnuShareFacebook", facebook16, Facebook_weiss16);
        row("MnuLikeOnFacebook", facebook16, Facebook_weiss16);
        row("AboutMenu", PurvanexSilver16, PurvanexSilver_w16);
        row("MnuOpenVolume", PurvanexSilver16, PurvanexSilver_w16);
        row("MnuWindow1", PurvanexSilver16, PurvanexSilver_w16);
        row("MnuNewInThisRelease", PurvanexSilver16, PurvanexSilver_w16);
        row("MnuCheckForUpdate", PurvanexSilver16, PurvanexSilver_w16);
        row("MnuProductPage", PurvanexSilver16, PurvanexSilver_w16);
        // Items that keep their picture in both appearances.
        row("MnuVolumeInfo", Info_w16, Info_w16);
        row("MnuHelpBook", helpBlauWeiss16, helpBlauWeiss16);
        row("MnuPrivacyPolicy", Lock16, Lock16);
        row("MnuGetSupport", ZindrelQuadrat16, ZindrelQuadrat16);
    }
    void iconsFollowTheAppearance()
    {
        QFETCH(QString, place);
        QFETCH(void *, light);
        QFETCH(void *, dark);
        const auto shown = [&place](Window1 *w) {
            // A name is first looked for as a painted canvas in the content; any other name is
            // read as a menu item's icon.
            if (auto *canvas = w->centralWidget()->findChild<Canvas *>(place))
                return canvas->Backdrop();
            return iconOf(MenuBar1::instance()->item(place));
        };
        const auto expect = [](void *picture) { return reinterpret_cast<Picture>(picture)(); };

        // Where the two pictures differ, they must really differ in pixels, or the test could not
        // tell the appearances apart.
        if (light != dark) // the two sets must be told apart
            QVERIFY(!samePicture(expect(light), expect(dark)));
        Window1 *w = freshWindow();
        QVERIFY(samePicture(shown(w), expect(light)));
        QApplication::setPalette(darkPalette()); // reaches the window through the application
        QVERIFY(samePicture(shown(w), expect(dark)));
        QApplication::setPalette(lightPalette());
        QVERIFY(samePicture(shown(w), expect(light)));

        // A window that opens in the dark appearance has the dark set from the start.
        closeAll();
        QApplication::setPalette(darkPalette());
        QVERIFY(samePicture(shown(Window1::instance()), expect(dark)));
    }

    void appearanceChangeWithoutMainWindowOpensOne()
    {
        closeAll();
        QVERIFY(!Window1::existing());
        // With no main window, switching the palette alone makes one and shows it, already in the
        // dark set.
        QApplication::setPalette(darkPalette());
        QVERIFY(Window1::existing());
        QVERIFY(Window1::existing()->isVisible());
        QVERIFY(samePicture(Window1::existing()->cvShare->Backdrop(), ShareIcon_w24()));
    }

    void refusalResetsTheDropArea()
    {
        Window1 *w = freshWindow();
        const FolderItem taken(QDir::tempPath());
        // The window is put into the state of a taken volume: folder set, name shown, Clean button
        // and information icon shown, a stop picture, and the info line hidden.
        Module1::HDDFolder = taken;
        w->TextFieldFolderName->setText(QStringLiteral("CARD"));
        w->TextFieldFolderName->show();
        w->PushButtonClean->show();
        w->cvInfo->show();
        w->CanvasHDD->setBackdrop(hardDiskStop128());
        w->LabelFSType->hide();

        // The refusal shows its message and starts the timer, puts back the starting picture, and
        // empties and hides the name and the button. It leaves the taken folder and the
        // information icon as they were.
        w->NoValidVolume(QStringLiteral("You can only use volumes"));
        QCOMPARE(w->LabelFSType->text(), QString("You can only use volumes"));
        QVERIFY(w->LabelFSType->isVisible());
        QVERIFY(w->TimerInfoLine->isActive());
        QVERIFY(samePicture(w->CanvasHDD->Backdrop(), PurvanexIconAbout128()));
        QVERIFY(w->TextFieldFolderName->text().isEmpty());
        QVERIFY(!w->TextFieldFolderName->isVisible());
        QVERIFY(!w->PushButtonClean->isVisible());
        // Left to the callers.
        QCOMPARE(Module1::HDDFolder, taken);
        QVERIFY(w->cvInfo->isVisible());
    }

    // A name from outside shows in the name field's tooltip as the very text it is: Qt would take a
    // tooltip that looks like markup for rich text.
    void nameFieldTooltipShowsTheNameAsItIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("heading in red") << "<h1>HUGE<font color=red>RED";
        QTest::newRow("entity and blanks") << "<b>A &amp;  B</b>";
        QTest::newRow("entity only") << "A &lt; B";
        QTest::newRow("no markup") << "CARD & <PHOTOS";
    }
    void nameFieldTooltipShowsTheNameAsItIs()
    {
        QFETCH(QString, name);
        Window1 *w = freshWindow();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->TextFieldFolderName->show();
        w->TextFieldFolderName->setText(name);
        const QPoint at(5, 5);
        // The help event carries the local point and the same point in global coordinates, as a
        // hover would, and is sent straight to the name field.
        QHelpEvent help(QEvent::ToolTip, at, w->TextFieldFolderName->mapToGlobal(at));
        QApplication::sendEvent(w->TextFieldFolderName, &help);
        QLabel *tip = nullptr;
        QTRY_VERIFY((tip = shownToolTip()) != nullptr);
        QTextDocument shown;
        // The label's text is read the way a label in automatic format reads it: as HTML when Qt's
        // guess calls it rich text, otherwise as plain text. Either way, the result must equal the
        // name and have no heading, colour or bold.
        if (Qt::mightBeRichText(tip->text()))
            shown.setHtml(tip->text());
        else
            shown.setPlainText(tip->text());
        QToolTip::hideText();
        QCOMPARE(shown.toPlainText(), name);
        for (QTextBlock b = shown.begin(); b.isValid(); b = b.next()) {
            QCOMPARE(b.blockFormat().headingLevel(), 0);
            for (auto f = b.begin(); !f.atEnd(); ++f) {
                QCOMPARE(f.fragment().charFormat().foreground().style(), Qt::NoBrush);
                QVERIFY(f.fragment().charFormat().fontWeight() <= QFont::Normal);
            }
        }
    }

    void infoLineReturnsToTheFileSystemTypeAfterARefusal()
    {
        Window1 *w = freshWindow();
        Module1::FileSystemType = QStringLiteral("MS-DOS FAT32");
        // Before any refusal a text written directly stays: nothing would replace it.
        w->LabelFSType->setText(Language::langCleaning());
        QVERIFY(!w->TimerInfoLine->isActive());

        w->NoValidVolume(QStringLiteral("<b>You can not use the boot disk</b>"));
        // Plain format makes the label show the markup characters literally.
        QCOMPARE(w->LabelFSType->textFormat(), Qt::PlainText);
        QCOMPARE(w->LabelFSType->text(), QString("<b>You can not use the boot disk</b>"));
        // The refusal started the repeating five-second timer with a whole countdown ahead of it.
        QVERIFY(w->TimerInfoLine->isActive());
        QVERIFY(!w->TimerInfoLine->isSingleShot());
        QCOMPARE(w->TimerInfoLine->interval(), 5000);
        // More than 4000 of the 5000 ms left shows the timer was just started.
        QVERIFY(w->TimerInfoLine->remainingTime() > 4000);
        // After one, the next tick puts the file-system type back, also over a direct text.
        w->LabelFSType->setText(Language::langCleaning());
        // The tick overwrites even a text written directly after the refusal and leaves the timer
        // running.
        QVERIFY(tick(w->TimerInfoLine));
        QCOMPARE(w->LabelFSType->text(), QString("MS-DOS FAT32"));
        QVERIFY(w->TimerInfoLine->isActive());

        // With no type known yet, a tick empties the line.
        Module1::FileSystemType.clear();
        w->ShowInfoLine(QStringLiteral("Cleaning process is finished"));
        // Calling the handler with the timer does what a tick does; with an empty type, it leaves
        // the line empty.
        w->TimerInfoLine_Action(w->TimerInfoLine);
        QVERIFY(w->LabelFSType->text().isEmpty());
    }

    // Each message gets a new countdown: it stands a whole period before the tick puts the type back.
    void everyMessageStandsAFullPeriod()
    {
        Window1 *w = freshWindow();
        Module1::FileSystemType = QStringLiteral("ExFAT");
        w->NoValidVolume(QStringLiteral("You can only use volumes"));
        QCOMPARE(w->TimerInfoLine->interval(), 5000);
        QVERIFY(!w->TimerInfoLine->isSingleShot());
        // Let part of the period run out (well more than a coarse timer's twentieth, which it may
        // round its countdown by), then show the next message.
        QTRY_VERIFY_WITH_TIMEOUT(w->TimerInfoLine->remainingTime() < 4000, 10000);
        const int left = w->TimerInfoLine->remainingTime();
        w->NoValidVolume(QStringLiteral("You can not use regular file"));
        // A larger remaining time after the second message shows that the countdown was restarted,
        // not continued.
        QVERIFY2(w->TimerInfoLine->remainingTime() > left, "the countdown starts again");

        // The message stays until the tick, and the tick puts the type back.
        QCOMPARE(w->LabelFSType->text(), QString("You can not use regular file"));
        QVERIFY(tick(w->TimerInfoLine));
        QCOMPARE(w->LabelFSType->text(), QString("ExFAT"));
        QVERIFY(w->TimerInfoLine->isActive());
    }

    // Text selected in the log pane: the Edit menu's Copy is enabled and copies it, Select All selects
    // the whole log; neither is offered while nothing can be copied or selected.
    void editMenuCopiesFromTheLogPane()
    {
        Window1 *w = freshWindow();
        // The log pane is opened first so that it shows and can take the focus.
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        MenuBar1 *bar = MenuBar1::instance();
        QMenu *edit = bar->menu("EditMenu");
        // Emitting aboutToShow lets the menu bar recompute the items as it does when the user
        // opens the menu; the enabled state is read only after that.
        const auto offered = [&](const char *item) {
            // What the user sees when the menu opens.
            emit edit->aboutToShow();
            return bar->item(QLatin1String(item))->isEnabled();
        };

        w->ProtokollText->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), w->ProtokollText);
        QVERIFY(!offered("EditCopy"));
        QVERIFY(!offered("EditSelectAll"));

        // The text begins with a form feed, and each form feed shows as a line break, so the
        // copied text begins with a newline.
        w->ProtokollText->AddText(QStringLiteral("\fDelete '.Trashes'\fDelete '.fseventsd'"));
        QVERIFY(!offered("EditCopy"));
        QVERIFY(offered("EditSelectAll"));
        // The clipboard is emptied so the compare below can only see what Copy put there.
        QGuiApplication::clipboard()->clear();
        bar->item("EditSelectAll")->trigger();
        QVERIFY(offered("EditCopy"));
        bar->item("EditCopy")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("\nDelete '.Trashes'\nDelete '.fseventsd'"));
        // The log cannot be edited: nothing to cut, paste or delete.
        QVERIFY(!offered("EditCut"));
        QVERIFY(!offered("EditPaste"));
        QVERIFY(!offered("EditClear"));
    }

    void silentUpdateCheckAtOpening_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("updateWindowShown");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("version");
        // A count of −1 leaves the request count unchecked, for the row where a newer version is
        // found.
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("updateWindow");
        QTest::newRow("setting off") << false << false << 200 << QByteArray("9.0.0") << 0 << false;
        QTest::newRow("no newer version") << true << false << 200 << QByteArray("2.6.0") << 1 << false;
        QTest::newRow("version file missing") << true << false << 404 << QByteArray() << 1 << false;
        QTest::newRow("newer version") << true << false << 200 << QByteArray("9.0.0") << -1 << true;
        QTest::newRow("update window shown before")
            << true << true << 200 << QByteArray("9.0.0") << 0 << false;
    }
    void silentUpdateCheckAtOpening()
    {
        QFETCH(bool, setting);
        QFETCH(bool, updateWindowShown);
        QFETCH(int, status);
        QFETCH(QByteArray, version);
        QFETCH(int, requests);
        QFETCH(bool, updateWindow);
        HttpServer server;
        server.set(QStringLiteral("/updates/purvanex.plist"), HttpServer::Answer,
                   http(status, plist(versionEntry(version) +
                                      "<key>productReleaseNotesEN</key>\n<string>Faster</string>\n")));
        // The variable is set before the window opens, so the check at opening asks this test's
        // own server.
        qputenv("PURVANEX_UPDATE_URL", server.url().toUtf8());
        Module1::CheckForUpdateOnStartup = setting;
        ModuleUpdater::UpdateWindowShown = updateWindowShown;

        Window1 *w = freshWindow();
        QSignalSpy finished(w->AppVersionsCheck, &MacPADVersionCheckSocket::Finished);
        // When a request is expected, the check must finish within five seconds.
        if (requests != 0) {
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        } else {
            // A request the window sent at its opening reaches the server before one sent after it.
            server.set(QStringLiteral("/probe"), HttpServer::Answer, http(200, "ok"));
            QNetworkAccessManager network;
            std::unique_ptr<QNetworkReply> probe(network.get(QNetworkRequest(QUrl(server.url("/probe")))));
            QTRY_VERIFY_WITH_TIMEOUT(probe->isFinished(), 30000);
            QCOMPARE(server.requests.takeLast(), QStringLiteral("/probe"));
            QCOMPARE(finished.count(), 0);
        }
        if (requests >= 0)
            QCOMPARE(server.requests.size(), requests);
        if (updateWindow)
            QTRY_VERIFY(VersionsCheckWindow::existing() && VersionsCheckWindow::existing()->isVisible());
        else
            QVERIFY(!VersionsCheckWindow::existing());
        // The variable is removed so later tests in this file do not ask a server that no longer
        // exists.
        qunsetenv("PURVANEX_UPDATE_URL");
    }

    void stripAndDropFrameArePaintedInTheAppearancesColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("topLine");
        QTest::addColumn<QColor>("frame");
        QTest::newRow("light") << false << QColor(0xC0, 0xC0, 0xC0) << QColor(0x68, 0x68, 0x68)
                               << QColor(Qt::black);
        QTest::newRow("dark") << true << QColor(0x25, 0x25, 0x25) << QColor(0x3E, 0x3E, 0x3E)
                              << QColor(Qt::white);
    }
    void stripAndDropFrameArePaintedInTheAppearancesColours()
    {
        QFETCH(bool, dark);
        QFETCH(QColor, fill);
        QFETCH(QColor, topLine);
        QFETCH(QColor, frame);
        QApplication::setPalette(dark ? darkPalette() : lightPalette());
        Window1 *w = freshWindow();
        // The screenshots are saved only when the directory variable is set; the checks below use
        // the content widget's own grab.
        const QImage shot = w->grab().toImage();
        if (const QByteArray dir = qgetenv("PX_SCREENSHOT_DIR"); !dir.isEmpty())
            shot.save(QString::fromLocal8Bit(dir) +
                      (dark ? "/mainwindow-dark.png" : "/mainwindow-light.png"));
        const QImage content = w->centralWidget()->grab().toImage();
        // The strip is checked at the left, the middle and the last column of the 215-point
        // content: its top line at y 279, and its fill at 281 and at 302, the content's last row.
        for (int x : {0, 100, 214}) {
            QCOMPARE(content.pixelColor(x, 279), topLine);
            QCOMPARE(content.pixelColor(x, 281), fill);
            QCOMPARE(content.pixelColor(x, 302), fill);
        }
        // The top edge of the drop target's frame is dashed: some points in the frame's colour,
        // gaps between them.
        int drawn = 0, gaps = 0;
        // This scans the frame's top edge at y 90 from x 53 to 160, leaving 10 points at each end
        // of the 128-point target: 108 points, of which more than 50 must be in the frame colour
        // and more than 20 not.
        for (int x = 43 + 10; x < 43 + 118; ++x)
            (content.pixelColor(x, 90) == frame ? drawn : gaps)++;
        QVERIFY2(drawn > 50 && gaps > 20, qPrintable(QString("%1 drawn, %2 gaps").arg(drawn).arg(gaps)));
        // The info line's text stays readable on the strip.
        const QColor text = w->LabelFSType->palette().color(QPalette::WindowText);
        // Lightness runs from 0 to 255, so a gap of more than 120 keeps the text well apart from
        // the strip's fill.
        QVERIFY(qAbs(text.lightness() - fill.lightness()) > 120);
        // Outside the frame, the window's own background.
        QCOMPARE(content.pixelColor(42, 150), w->palette().color(QPalette::Window));
    }

    void shareMenuOffersTheProductLink()
    {
        Window1 *w = freshWindow();
        QTest::mouseClick(w->cvShare, Qt::LeftButton);
        QPointer<QMenu> first = w->picker;
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // The desktop's share services for the link; copying it is one of them.
        QAction *copy = first->findChild<QAction *>(QStringLiteral("ShareCopy"));
        QVERIFY(copy);
        copy->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), Language::langAppURLShort());

        QTest::mouseClick(w->cvShare, Qt::LeftButton);
        QVERIFY(w->picker && w->picker != first);
        // Delivering deferred deletions frees the first picker once the second press has made a
        // new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first); // the one before is released
    }

    void informationIconOpensOneVolumeWindowBesideTheMainWindow()
    {
        Window1 *w = freshWindow();
        // The information icon is hidden in a new window, so it is shown before being clicked.
        w->cvInfo->show();
        QTest::mouseClick(w->cvInfo, Qt::LeftButton);
        WindowVolumeInfo *info = WindowVolumeInfo::existing();
        QVERIFY(info);
        QVERIFY(info->isVisible());
        QCOMPARE(info->geometry().top(), w->geometry().top());
        // A second click brings back the same volume window, and exactly one such window shows.
        QTest::mouseClick(w->cvInfo, Qt::LeftButton);
        QCOMPARE(WindowVolumeInfo::existing(), info);
        int open = 0;
        for (QWidget *t : QApplication::topLevelWidgets())
            open += qobject_cast<WindowVolumeInfo *>(t) && t->isVisible();
        QCOMPARE(open, 1);
    }

    void windowIsDraggedByItsBackground()
    {
        Window1 *w = freshWindow();
        w->move(200, 150);
        const QPoint start = w->pos();
        QWidget *content = w->centralWidget();
        // The press at 5,150 and the release at 45,170 differ by 40,20, and the window must move
        // by exactly that.
        QTest::mousePress(content, Qt::LeftButton, {}, QPoint(5, 150));
        QTest::mouseMove(content, QPoint(45, 170));
        QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(45, 170));
        QCOMPARE(w->pos(), start + QPoint(40, 20));

        // A press on a control is not a press on the background.
        const QPoint before = w->pos();
        // The same kind of drag, started on the drop target, must leave the window where it was.
        QTest::mousePress(w->CanvasHDD, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(w->CanvasHDD, QPoint(50, 40));
        QTest::mouseRelease(w->CanvasHDD, Qt::LeftButton, {}, QPoint(50, 40));
        QCOMPARE(w->pos(), before);
    }

    void reopenedWindowStartsAgain()
    {
        Window1 *w = freshWindow();
        QPointer<Window1> old = w;
        // The weak pointer expires only when no owner keeps the share list, so its expiry shows
        // the list went away with the window.
        std::weak_ptr<SharingServiceItems> oldTexts = w->texts;
        w->MnuVolumeInfo()->setVisible(true);
        QTest::mouseClick(w->cvShowProtocol, Qt::LeftButton);
        w->NoValidVolume(QStringLiteral("You can only use volumes"));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        QVERIFY(oldTexts.expired());

        // The new window starts with the log closed, an empty info line, an idle timer, the volume
        // item hidden and one share item, none of which carries over from the old window.
        Window1 *again = Window1::instance();
        QCOMPARE(again->contentWidth(), 215);
        QVERIFY(again->LabelFSType->text().isEmpty());
        QVERIFY(!again->TimerInfoLine->isActive());
        QVERIFY(!again->MnuVolumeInfo()->isVisible());
        QCOMPARE(again->texts->count(), 1);
    }

    void protocolWindow()
    {
        // The dark palette is set first, so the black-on-white check below holds even in the dark
        // appearance.
        QApplication::setPalette(darkPalette());
        Protokoll *p = Protokoll::instance();
        QVERIFY(p->isVisible()); // creating it shows it
        QCOMPARE(p->windowTitle(), QString("Protokoll"));
        QCOMPARE(p->size(), QSize(300, 180));
        QCOMPARE(p->minimumSize(), QSize(64, 64));
        // The text keeps a 6-point margin on every side: 300 − 12 = 288 and 180 − 12 = 168, and
        // after the resize 400 − 12 = 388 and 300 − 12 = 288.
        QCOMPARE(p->ProtokollText->geometry(), QRect(6, 6, 288, 168));
        QVERIFY(p->ProtokollText->isReadOnly());
        QVERIFY(p->ProtokollText->Text().isEmpty());
        // Black on white in the dark appearance too.
        QCOMPARE(p->ProtokollText->palette().color(QPalette::Base), QColor(Qt::white));
        QCOMPARE(p->ProtokollText->palette().color(QPalette::Text), QColor(Qt::black));

        p->resize(400, 300);
        QCOMPARE(p->ProtokollText->geometry(), QRect(6, 6, 388, 288));
        p->ProtokollText->AddText(QStringLiteral("Purvanex started in debug modus\n"));
        p->ProtokollText->AddText(QStringLiteral("<i>plain</i>"));
        // Added text goes in as plain text, so the tags stay literal characters.
        QCOMPARE(p->ProtokollText->toPlainText(), QString("Purvanex started in debug modus\n<i>plain</i>"));
        QCOMPARE(Protokoll::instance(), p);

        // Shown beside the main window.
        Window1 *w = Window1::instance();
        w->move(100, 100);
        // The main window is placed at 100,100, so the protocol window can sit right of it,
        // touching its right edge, at the same top.
        w->ZeigeProtokoll();
        QCOMPARE(Protokoll::existing(), p);
        // The screen has room on the right.
        QCOMPARE(p->geometry().topLeft(), QPoint(w->geometry().right() + 1, w->geometry().top()));
    }
};

int main(int argc, char **argv)
{
    // The application object is made before the test object, and qExec runs the private slots in
    // declaration order.
    App app(argc, argv);
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"
