/*
 * Drives the single application-information window through Qt Test by opening it through its
 * shared instance and sending synthetic mouse and key events to its text area. The tests check the
 * hint banner, the repeating timer, closing, layout and the colours chosen for the appearance.
 * Closing only schedules deletion, so the helpers flush deferred deletes before asking whether an
 * instance still exists. Cleanup closes any leftover window and resets the light appearance, so
 * each test starts from a freshly built window.
 */
#include "SupportGuiFixture.h"
#include "core/Language.h"
#include "support/wAppInfo.h"

#include <QLabel>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

// The application-information window: the description, the hint banner that a mouse move shows and the
// timer hides, closing by a click or Escape, and its colours by appearance.
class TestAppInfoWindow : public QObject {
    Q_OBJECT

    static wAppInfo *openWindow()
    {
        wAppInfo *w = wAppInfo::instance();
        w->show();
        // Returns null when the window never becomes exposed, so each caller's QVERIFY(w) fails
        // instead of going on with a window that is not on screen.
        return QTest::qWaitForWindowExposed(w) ? w : nullptr;
    }

    static bool gone()
    {
        // Flushing DeferredDelete events here lets existing() report the deletion within the same
        // test step, without returning to the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !wAppInfo::existing();
    }

    static void moveOverText(wAppInfo *w)
    {
        QTest::mouseMove(w->TextArea1->viewport(), QPoint(100, 120));
        // A second move, one pixel further on, is sent straight to the viewport. The window then
        // receives a real movement event whether or not QTest::mouseMove produced one.
        QMouseEvent move(QEvent::MouseMove, QPointF(101, 121),
                         w->TextArea1->viewport()->mapToGlobal(QPointF(101, 121)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(w->TextArea1->viewport(), &move);
    }

    static bool bannerShown(const wAppInfo *w)
    {
        // The banner counts as shown only while both the label and the frame behind it are
        // visible.
        return w->LabelClick->isVisible() && w->raClick->isVisible();
    }

private slots:
    void initTestCase() { setAppearance(false); }
    void cleanup()
    {
        if (wAppInfo::existing())
            wAppInfo::existing()->close();
        // Any window still open is closed here, and the check fails the test if it survives the
        // flush of deferred deletes.
        QVERIFY(gone());
        setAppearance(false);
    }

    void opensWithTheDescription()
    {
        wAppInfo *w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("Untitled"));
        QCOMPARE(w->size(), QSize(600, 250));
        QCOMPARE(w->TextArea1->toPlainText(), Language::langAppInfoTextString());
        QVERIFY(w->TextArea1->isReadOnly());
        QCOMPARE(w->TextArea1->toolTip(), QString("Press ESC or click to close window"));
        QCOMPARE(w->LabelClick->text(), QString("Press ESC or click to close window"));
        QVERIFY(!bannerShown(w));
        // The timer already runs at opening, before any mouse move.
        QVERIFY(w->Timer1->isActive());
        QCOMPARE(w->Timer1->interval(), 1000);
        QCOMPARE(wAppInfo::instance(), w);
    }

    void bannerShowsOnMoveAndGoesAtTheNextTick()
    {
        wAppInfo *w = openWindow();
        QVERIFY(w);
        // The timer's contract: a move shows the banner and restarts the repeating one-second countdown;
        // the next tick hides the banner and the timer goes on.
        QTRY_VERIFY_WITH_TIMEOUT(w->Timer1->remainingTime() < 400, 5000);
        moveOverText(w);
        QVERIFY(bannerShown(w));
        QVERIFY(w->Timer1->isActive());
        QVERIFY(!w->Timer1->isSingleShot());
        QCOMPARE(w->Timer1->interval(), 1000);
        QVERIFY(w->Timer1->remainingTime() > 400);
        // The generous timeout only has to outlast one one-second tick.
        QTRY_VERIFY_WITH_TIMEOUT(!bannerShown(w), 10000);
        QVERIFY(w->Timer1->isActive());
        moveOverText(w);
        QVERIFY(bannerShown(w));
        // A press on the text closes the window while the banner shows.
        QTest::mouseClick(w->TextArea1->viewport(), Qt::LeftButton, {}, QPoint(50, 200));
        QVERIFY(gone());
    }

    void onlyEscapeClosesAndOtherKeysChangeNothing()
    {
        wAppInfo *w = openWindow();
        QVERIFY(w);
        w->TextArea1->setFocus();
        // Each of these keys goes to the read-only text, and none may close the window or alter
        // the text.
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_A, Qt::Key_Down, Qt::Key_Backspace, Qt::Key_Delete})
            QTest::keyClick(w->TextArea1, key);
        QVERIFY(wAppInfo::existing());
        QCOMPARE(w->TextArea1->toPlainText(), Language::langAppInfoTextString());
        QTest::keyClick(w->TextArea1, Qt::Key_Escape);
        QVERIFY(gone());

        // Some platforms report Escape without a text; it still closes the window.
        w = openWindow();
        QVERIFY(w);
        // The key event carries an empty text, so closing has to depend on the key code alone.
        QKeyEvent bareEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString());
        QCoreApplication::sendEvent(w->TextArea1, &bareEscape);
        QVERIFY(gone());
    }

    void coloursAreChosenWhenTheWindowOpens()
    {
        wAppInfo *w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->TextArea1->palette().color(QPalette::Base), QColor("#E6E6E6"));
        QCOMPARE(w->TextArea1->palette().color(QPalette::Text), QColor("#000000"));
        moveOverText(w);
        // The point 4 px right of and 23 px below the frame's top-left corner lies inside the
        // banner, so the grabbed pixel there shows the banner's fill.
        const QPoint inBanner = w->raClick->geometry().topLeft() + QPoint(4, 23);
        QCOMPARE(QColor(w->grab().toImage().pixel(inBanner)), QColor("#FFFFFF"));

        setAppearance(true);
        // Changing the appearance while the window is open leaves the colours it chose at opening;
        // only a reopened window takes the dark ones.
        QCOMPARE(w->TextArea1->palette().color(QPalette::Base), QColor("#E6E6E6"));
        w->close();
        QVERIFY(gone());
        w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->TextArea1->palette().color(QPalette::Base), QColor("#252525"));
        QCOMPARE(w->TextArea1->palette().color(QPalette::Text), QColor("#FFFEFE"));
        moveOverText(w);
        QCOMPARE(QColor(w->grab().toImage().pixel(inBanner)), QColor("#797979"));
        // A screenshot is written only when the environment variable names a directory.
        if (!qEnvironmentVariableIsEmpty("PX_SCREENSHOT_DIR"))
            w->grab().save(qEnvironmentVariable("PX_SCREENSHOT_DIR") + "/appinfo-dark.png");
    }

    void textFollowsTheWindowBannerKeepsItsPlace()
    {
        wAppInfo *w = openWindow();
        QVERIFY(w);
        w->resize(800, 400);
        // The text area follows the window to fill all 800 x 400. The label ends 29 px short of
        // the right edge (26 + 745 = 771). The frame keeps its 585 px width.
        QTRY_COMPARE(w->TextArea1->geometry(), QRect(0, 0, 800, 400));
        QCOMPARE(w->raClick->geometry(), QRect(6, 20, 585, 46));
        QCOMPARE(w->LabelClick->geometry(), QRect(26, 31, 745, 20));
    }
};

QTEST_MAIN(TestAppInfoWindow)
#include "test_appinfo_window.moc"
