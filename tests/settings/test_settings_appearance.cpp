/*
 * Checks that the row colours of the delete page's user file list follow an application-wide
 * switch between a light and a dark palette. palette() builds either palette; the expected Module1
 * row colours are its Base for even rows and AlternateBase for odd rows, so the dark one gives
 * 0x1E1E1E and 0x2A2A2A. Each test starts from the fixture's reset and from the light palette that
 * initTestCase sets, and puts the light palette back before it ends.
 */
#include "SettingsFixture.h"

#include "app/App.h"
#include "settings/ARListBox.h"
#include "settings/ContainerDelete.h"
#include "settings/ToolbarSettings.h"

#include <QAction>
#include <QPalette>

// A change between the light and the dark appearance, as the application object receives it: the
// open settings window's user file list takes the new row colours; a closed one is not created.
class TestSettingsAppearance : public QObject {
    Q_OBJECT

    SettingsFixture fx;

    static QPalette palette(bool dark)
    {
        QPalette p;
        p.setColor(QPalette::Window, dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC));
        p.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        p.setColor(QPalette::Base, dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF));
        p.setColor(QPalette::AlternateBase, dark ? QColor(0x2A, 0x2A, 0x2A) : QColor(0xF4, 0xF4, 0xF4));
        p.setColor(QPalette::Text, dark ? Qt::white : Qt::black);
        p.setColor(QPalette::Button, dark ? QColor(0x3C, 0x3C, 0x3C) : QColor(0xEC, 0xEC, 0xEC));
        p.setColor(QPalette::ButtonText, dark ? Qt::white : Qt::black);
        return p;
    }

    // Samples one point per row: 4 px in from the viewport's right edge and 11 px below the row's
    // top, which is the middle of a 22 px row.
    static QColor rowPixel(ARListBox *list, int row)
    {
        const QImage shot = list->viewport()->grab().toImage();
        return shot.pixelColor(list->viewport()->width() - 4, list->rowViewportPosition(row) + 11);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fx.setUp());
        // Starts from a known light palette so that QueryRowColors and the first pixel checks give
        // the light values.
        QApplication::setPalette(palette(false));
    }

    void init() { fx.reset(); }
    void cleanupTestCase() { fx.closeWindow(); }

    void closedWindowIsNotCreated()
    {
        QVERIFY(!Module1::WindowSettingsIsOpen);
        QApplication::setPalette(palette(true));
        // QTRY waits because the row colours are updated only after the application handles the
        // palette change.
        QTRY_COMPARE(Module1::RowColorEven, QColor(0x1E, 0x1E, 0x1E));
        QApplication::setPalette(palette(false));
        QTRY_COMPARE(Module1::RowColorEven, QColor(0xFF, 0xFF, 0xFF));
        QVERIFY(WindowSettings::existing() == nullptr);
        QVERIFY(!Module1::WindowSettingsIsOpen);
    }

    void openListTakesTheNewRowColours()
    {
        Module1::DirFileListItems = {"a", "b", "c"};
        Module1::DeleteUserSelectedFiles = true;
        // Takes the row colours from the current light palette before the window opens, replacing
        // the 0xEAEAEA that reset gave the odd rows.
        Module1::QueryRowColors();
        WindowSettings *w = SettingsFixture::openWindow();
        QVERIFY(w);
        w->ToolbarSettings1->tbDelete->trigger();
        ARListBox *list = w->ContainerDelete1->ListboxDeleteUserFiles;
        // Light palette: row 0 gets Base 0xFFFFFF and row 1 gets AlternateBase 0xF4F4F4.
        QCOMPARE(rowPixel(list, 0), QColor(0xFF, 0xFF, 0xFF));
        QCOMPARE(rowPixel(list, 1), QColor(0xF4, 0xF4, 0xF4));

        QApplication::setPalette(palette(true));
        QTRY_COMPARE(Module1::RowColorOdd, QColor(0x2A, 0x2A, 0x2A));
        // The switch must repaint the existing window in place, not replace it.
        QCOMPARE(WindowSettings::existing(), w);
        QCOMPARE(rowPixel(list, 0), QColor(0x1E, 0x1E, 0x1E));
        QCOMPARE(rowPixel(list, 1), QColor(0x2A, 0x2A, 0x2A));
        // The selection keeps its colour in both appearances.
        list->setRowSelectedAt(2, true);
        QCOMPARE(rowPixel(list, 2), QColor(0xFF, 0x80, 0x00));
        QApplication::setPalette(palette(false));
        QTRY_COMPARE(Module1::RowColorOdd, QColor(0xF4, 0xF4, 0xF4));
        QCOMPARE(rowPixel(list, 2), QColor(0xFF, 0x80, 0x00));
    }
};

int main(int argc, char **argv)
{
    // App is used in place of QTEST_MAIN so that palette changes reach the application object,
    // which updates the row colours.
    App app(argc, argv);
    TestSettingsAppearance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_appearance.moc"
