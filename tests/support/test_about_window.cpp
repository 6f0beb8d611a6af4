/*
 * Drives the single about window through QtTest as a user would, checking its texts, geometry,
 * link colours, Tab order, the QR code read back from pixels, and the bottom band in both
 * appearances. Each slot opens the window through wAbout::instance. init empties the catcher,
 * which collects the mailto and web URLs that presses would open. cleanup closes every window,
 * runs pending deletions and returns to the light palette, so each slot starts with no window and
 * the light appearance.
 */
#include "FakeProfiler.h"
#include "SupportGuiFixture.h"
#include "common/FocusFrame.h"
#include "common/UrlCatcher.h"
#include "core/Language.h"
#include "core/Pictures.h"
#include "platform/Bundle.h"
#include "support/ModuleErrorAndFeature.h"
#include "support/QRCode.h"
#include "support/wAbout.h"
#include "support/wAppInfo.h"
#include "widgets/Canvas.h"
#include "widgets/LinkLabel.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <QtTest>

// The about window as a user meets it: its texts, the version toggle, the links, the QR code and the
// band along the bottom in both appearances.
class TestAboutWindow : public QObject {
    Q_OBJECT

    UrlCatcher m_catcher{{"mailto", "http", "https"}};

    // Returns null when the window is never exposed, so every caller checks the pointer before
    // using it.
    static wAbout *openWindow()
    {
        wAbout *w = wAbout::instance();
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return nullptr;
        return w;
    }

    static void closeAll()
    {
        if (wAbout::existing())
            wAbout::existing()->close();
        if (wAppInfo::existing())
            wAppInfo::existing()->close();
        // A zero wait lets the close events run before the deferred deletions are flushed.
        QTest::qWait(0);
        // Running pending deleteLater calls here is what lets the version test find no window
        // right after closeAll.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The dark modules of the code the canvas shows, read back from its picture at each module's centre.
    static QList<QList<bool>> shownModules(const Canvas *canvas, int count, QSet<QRgb> *colours)
    {
        // Samples are taken relative to the picture, which verifyCode first checks is the widget's
        // size.
        const QImage image = canvas->Backdrop().toImage();
        const int total = count + 2; // one module of border on each side
        QList<QList<bool>> rows;
        for (int y = 0; y < count; ++y) {
            QList<bool> row;
            for (int x = 0; x < count; ++x) {
                // Example: a 21-module code gives total 23; on a 236-pixel canvas, module 0 is
                // read at int(1.5*236/23) = 15, the middle of the first module after the border.
                const QRgb px = image.pixel(int((x + 1.5) * image.width() / total),
                                            int((y + 1.5) * image.height() / total));
                // Alpha is masked off, so colours compare as plain RGB values.
                colours->insert(px & 0xffffff);
                // Anything darker than mid grey counts as a dark module.
                row.append(qGray(px) < 128);
            }
            rows.append(row);
        }
        return rows;
    }

    static void verifyCode(const Canvas *canvas, const QString &content)
    {
        const QList<QList<bool>> expected = QRCode::modules(content);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(canvas->Backdrop().size(), canvas->size());
        QSet<QRgb> colours;
        QCOMPARE(shownModules(canvas, int(expected.size()), &colours), expected);
        // Only black and the light grey may appear at module centres, so a blurred or mixed module
        // would fail here.
        QCOMPARE(colours, (QSet<QRgb>{0x000000, 0xE1E1E1}));
    }

    static QColor textColour(const QLabel *label) { return label->palette().color(QPalette::WindowText); }

private slots:
    void initTestCase()
    {
        // Supplies the program title that the texts test expects.
        QCoreApplication::setApplicationName("Purvanex");
        Bundle::putToolsOnPath();
        // Starts in the light palette, which the colour expectations assume.
        setAppearance(false);
    }
    void init() { m_catcher.urls.clear(); }
    void cleanup()
    {
        closeAll();
        setAppearance(false);
    }

    void opensWithItsTextsAndControls()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QString("About "));
        QCOMPARE(w->size(), QSize(600, 300));
        // Equal minimum and maximum sizes mean the window cannot be resized.
        QCOMPARE(w->minimumSize(), w->maximumSize());
        QCOMPARE(w->ProgTitel->text(), QString("Purvanex"));
        QVERIFY(w->ProgTitel->font().bold());
        QCOMPARE(w->ProgTitel->font().pixelSize(), 20);
        QCOMPARE(w->taAppInfo->toolTip(), QString("Click for more information"));
        QCOMPARE(w->taAppInfo->text(), Language::langAppInfoTextString());
        QCOMPARE(w->VersionsText->text(), QString("Version: 2.6.0  64 Bit"));
        QVERIFY(w->PlatformLabel->text().startsWith("Platform: "));
        QCOMPARE(w->CPULabel->text(), ModuleErrorAndFeature::CPUString);
        QCOMPARE(w->CopyrightText->text(), wAbout::copyrightLine(QDate::currentDate().year()));
        // A fixed year checks the exact form, including the en dash and the middle dot.
        QCOMPARE(wAbout::copyrightLine(2031), QString::fromUtf8("© 2014–2031 Zindrel Software · Zindrel"));
        QVERIFY(w->CopyrightText->text().endsWith(QString::number(QDate::currentDate().year()) +
                                                  " Zindrel Software \u00B7 Zindrel"));
        // Rectangles are in window coordinates.
        const QList<QPair<QWidget *, QRect>> places = {
            {w->taAppInfo, {260, 102, 328, 68}},     {w->VersionsText, {260, 38, 328, 20}},
            {w->ProgTitel, {260, 0, 328, 47}},       {w->PlatformLabel, {260, 57, 328, 20}},
            {w->CopyrightText, {163, 267, 244, 20}}, {w->cvApp, {260, 175, 128, 72}},
            {w->cvQR1, {524, 180, 64, 64}},          {w->CPULabel, {260, 76, 328, 20}}};
        for (const auto &place : places)
            QCOMPARE(place.first->geometry(), place.second);
        // The support address keeps its right edge and has the room its whole text needs, left of it
        // up to the copyright line.
        const QRect mail = w->KorvatekMail->geometry();
        // A 120-wide label at x 469 has its right edge at 469 + 120 - 1 = 588.
        QCOMPARE(mail.right(), 469 + 120 - 1);
        QCOMPARE(mail.top(), 267);
        QCOMPARE(mail.height(), 20);
        QVERIFY(mail.left() <= 469 && mail.left() > 163 + 244);
        // The homepage keeps its left edge and has what its whole text needs up to the copyright line.
        const QRect homepage = w->KorvatekHomepage->geometry();
        QCOMPARE(homepage.topLeft(), QPoint(12, 267));
        QCOMPARE(homepage.height(), 20);
        QVERIFY(homepage.width() >= 130 && homepage.right() < 163);
        // Both inside the margins their focus frames keep.
        for (const LinkLabel *link : {w->KorvatekMail, w->KorvatekHomepage}) {
            QVERIFY(link->shown().complete);
            QCOMPARE(link->shown().text, link->text());
        }
        // Outside texts are never read as markup.
        QCOMPARE(w->VersionsText->textFormat(), Qt::PlainText);
        // A second request gives the same window.
        QCOMPARE(wAbout::instance(), w);
    }

    void versionLabelTogglesAndTheMailFollows()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        QTest::mouseClick(w->VersionsText, Qt::LeftButton);
        // The first click switches to build info.
        QVERIFY(w->ShowBuildInfo);
        QVERIFY(w->VersionsText->text().startsWith("Version: 2.6.0 Builddate: "));
        QVERIFY(!w->VersionsText->text().contains("64 Bit"));
        // The support subject carries the build date while the long version text is shown.
        const QUrl mail = ModuleErrorAndFeature::supportRequestAddress(QString());
        QVERIFY(QUrlQuery(mail).queryItemValue("subject", QUrl::FullyDecoded).contains(" Builddate: "));
        QTest::mouseClick(w->VersionsText, Qt::LeftButton);
        QVERIFY(!w->ShowBuildInfo);
        QCOMPARE(w->VersionsText->text(), QString("Version: 2.6.0  64 Bit"));
        // A third click leaves build info on, so the reopened window below shows that the state is
        // not carried over.
        QTest::mouseClick(w->VersionsText, Qt::LeftButton);
        QVERIFY(w->ShowBuildInfo);

        // A new window starts over with the short text.
        closeAll();
        QVERIFY(!wAbout::existing());
        w = openWindow();
        QVERIFY(w);
        QVERIFY(!w->ShowBuildInfo);
        QCOMPARE(w->VersionsText->text(), QString("Version: 2.6.0  64 Bit"));
        QTest::mouseClick(w->VersionsText, Qt::LeftButton);
        QVERIFY(w->VersionsText->text().contains(" Builddate: "));
    }

    void linksLightUpUnderThePointer()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        for (LinkLabel *link : {w->KorvatekMail, w->KorvatekHomepage}) {
            QCOMPARE(textColour(link), QColor("#FFFFFF"));
            // The enter event is sent directly, so no real pointer movement is needed; the global
            // position is mapped from the widget.
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), link->mapToGlobal(QPointF(5, 5)));
            QApplication::sendEvent(link, &enter);
            QCOMPARE(textColour(link), QColor("#2CAAE7"));
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(link, &leave);
            QCOMPARE(textColour(link), QColor("#FFFFFF"));
            QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
        }
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->CopyrightText->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w->CopyrightText, &enter);
        QCOMPARE(textColour(w->CopyrightText), QColor("#FFFFFF"));
        // Black would not read on the dark window background: the upper labels take the appearance's
        // text colour there, and black again in the light one; the band's white reads in both.
        QCOMPARE(textColour(w->VersionsText), QColor("#000000"));
        // In the dark palette the upper label follows the application's window text colour.
        setAppearance(true);
        QCOMPARE(textColour(w->VersionsText), QApplication::palette().color(QPalette::WindowText));
        QCOMPARE(textColour(w->KorvatekMail), QColor("#FFFFFF"));
        setAppearance(false);
        QCOMPARE(textColour(w->VersionsText), QColor("#000000"));
    }

    void pressesOpenHomepageMailAndDescription()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        QTest::mouseClick(w->KorvatekHomepage, Qt::LeftButton);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(Language::langZindrelURL())});

        // Scoped to this slot, so PATH is restored when it ends.
        FakeProfiler profiler;
        // Minimal report headers with exit status 0.
        QVERIFY(profiler.set("Graphics/Displays:\n", 0, "Hardware:\n"));
        QTest::mouseClick(w->KorvatekMail, Qt::LeftButton);
        // The homepage URL comes first and the mail URL second.
        QCOMPARE(m_catcher.urls.size(), 2);
        const QUrl mail = m_catcher.urls.at(1);
        QCOMPARE(mail.scheme(), QString("mailto"));
        QVERIFY(QUrlQuery(mail)
                    .queryItemValue("subject", QUrl::FullyDecoded)
                    .startsWith("Error Report: Purvanex "));

        QVERIFY(!wAppInfo::existing());
        QTest::mouseClick(w->taAppInfo, Qt::LeftButton);
        wAppInfo *info = wAppInfo::existing();
        QVERIFY(info && info->isVisible());
        // A further click while the description is open behind the about window brings it to the front.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::mouseClick(w->taAppInfo, Qt::LeftButton);
        QCOMPARE(wAppInfo::existing(), info);
        // Activation happens asynchronously, so the check retries until the description becomes
        // active.
        QTRY_COMPARE(QApplication::activeWindow(), info);
        // Raising the description opens no further URL.
        QCOMPARE(m_catcher.urls.size(), 2);
    }

    // Tab goes as the eye reads: the description, then the band's links from left to right, and round
    // again. Each control shows its focus with a frame that leaves its text whole.
    void tabFollowsTheLayoutAndFramesLeaveTheTextWhole()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        // Frames show once the keyboard is in use: the first stop is reached by Tab too.
        w->KorvatekMail->setFocus(Qt::OtherFocusReason);
        // A Tab press from the mail link wraps round to the description, so the first stop is
        // reached by keyboard and frames show from the start.
        QTest::keyClick(w->KorvatekMail, Qt::Key_Tab);
        // taAppInfo is listed twice so the last of the three steps checks the wrap back to the
        // start.
        const QList<QWidget *> order{w->taAppInfo, w->KorvatekHomepage, w->KorvatekMail, w->taAppInfo};
        for (qsizetype i = 0; i + 1 < order.size(); ++i) {
            QWidget *focused = QApplication::focusWidget();
            QCOMPARE(focused, order[i]);
            // The picture is taken while the widget has focus and its frame is shown.
            const QImage with = FocusFrame::pictureOf(focused);
            QTest::keyClick(focused, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order[i + 1]);
            // focused still points at the widget that just lost focus; the test expects an empty
            // report when its unframed picture is compared with the framed one.
            QCOMPARE(FocusFrame::coversText(FocusFrame::pictureOf(focused), with), QString());
        }
        // Tab presses must not open any link.
        QVERIFY(m_catcher.urls.isEmpty());
    }

    void qrCodeShowsProductAddressesThenHomepage()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        // At opening the code holds the product address followed by the info address.
        verifyCode(w->cvQR1, Language::langAppURL() + Language::langAppInfoURL());

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->cvQR1->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(w->cvQR1, &enter);
        // Under the pointer the code grows to a 236-pixel square near the top and switches to the
        // homepage.
        QCOMPARE(w->cvQR1->geometry(), QRect(352, 8, 236, 236));
        verifyCode(w->cvQR1, Language::langZindrelURL());

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(w->cvQR1, &leave);
        QCOMPARE(w->cvQR1->geometry(), QRect(524, 180, 64, 64));
        // After the pointer leaves, the code shrinks back but keeps the homepage address.
        verifyCode(w->cvQR1, Language::langZindrelURL());
    }

    void bandFollowsAppearanceLogoOnlyAtOpening()
    {
        wAbout *w = openWindow();
        QVERIFY(w);
        QImage shot = w->grab().toImage();
        // y 260 lies in the bottom band and y 250 just above it; both colours change with the
        // appearance.
        QCOMPARE(QColor(shot.pixel(5, 260)), QColor("#3E3E3E"));
        QCOMPARE(QColor(shot.pixel(5, 250)), QColor("#666666"));
        // The light appearance at opening gets the black logo.
        QCOMPARE(w->cvApp->Backdrop().toImage(), ZindrelLogoV3Black128().toImage());
        closeAll();

        setAppearance(true);
        w = openWindow();
        QVERIFY(w);
        shot = w->grab().toImage();
        QCOMPARE(QColor(shot.pixel(5, 260)), QColor("#2A2A2A"));
        QCOMPARE(QColor(shot.pixel(5, 250)), QColor("#4C4C4C"));
        // The dark appearance at opening gets the white logo.
        QCOMPARE(w->cvApp->Backdrop().toImage(), ZindrelLogoV3White128().toImage());
        // Screenshots are saved only when the environment variable names a folder.
        if (!qEnvironmentVariableIsEmpty("PX_SCREENSHOT_DIR"))
            shot.save(qEnvironmentVariable("PX_SCREENSHOT_DIR") + "/about-dark.png");

        setAppearance(false);
        shot = w->grab().toImage();
        QCOMPARE(QColor(shot.pixel(5, 260)), QColor("#3E3E3E"));
        // Switching back to light recolours the band but keeps the white logo, since the logo is
        // chosen only at opening.
        QCOMPARE(w->cvApp->Backdrop().toImage(), ZindrelLogoV3White128().toImage());
        if (!qEnvironmentVariableIsEmpty("PX_SCREENSHOT_DIR"))
            shot.save(qEnvironmentVariable("PX_SCREENSHOT_DIR") + "/about-light.png");
    }
};

// Builds a main that creates the QApplication the widgets and palettes need, then runs every
// private slot in order.
QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
