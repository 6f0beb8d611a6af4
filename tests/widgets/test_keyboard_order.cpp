// Tab goes through a window's controls as the eye reads them, whatever order they were made in.
#include "widgets/KeyboardControl.h"

#include <QApplication>
#include <QPushButton>
#include <QtTest>

using Boxes = QList<QRect>;
using Order = QList<int>;

class TestKeyboardOrder : public QObject {
    Q_OBJECT

private slots:
    void tabGoesAsTheEyeReads_data()
    {
        QTest::addColumn<Boxes>("boxes"); // in the order the controls are made
        QTest::addColumn<Order>("order"); // the order Tab takes them in, by the index of their box
        QTest::newRow("a row, right to left made")
            << Boxes{{200, 10, 80, 20}, {100, 10, 80, 20}, {10, 10, 80, 20}} << Order{2, 1, 0};
        QTest::newRow("rows, bottom first made")
            << Boxes{{10, 90, 80, 20}, {10, 50, 80, 20}, {10, 10, 80, 20}} << Order{2, 1, 0};
        QTest::newRow("a row a little out of line")
            << Boxes{{200, 10, 80, 20}, {10, 14, 80, 20}, {10, 60, 80, 20}} << Order{1, 0, 2};
        QTest::newRow("a tall control beside a row, by its top")
            << Boxes{{10, 150, 80, 20}, {100, 150, 80, 20}, {200, 10, 90, 170}} << Order{2, 0, 1};
        QTest::newRow("a control inside a panel, by its place in the window")
            << Boxes{{10, 10, 80, 20}, {10, 100, 80, 20}, {-1, -1, -1, -1}} << Order{0, 2, 1};
    }
    void tabGoesAsTheEyeReads()
    {
        QFETCH(Boxes, boxes);
        QFETCH(Order, order);
        QWidget window;
        window.resize(320, 220);
        QList<QWidget *> controls;
        for (const QRect &box : boxes) {
            if (box.width() < 0) {
                // Made last, inside a panel that sits between the first two.
                auto *panel = new QWidget(&window);
                panel->setGeometry(0, 40, 320, 50);
                controls << new QPushButton(QStringLiteral("in panel"), panel);
                controls.last()->setGeometry(10, 10, 80, 20);
                continue;
            }
            controls << new QPushButton(QString::number(controls.size()), &window);
            controls.last()->setGeometry(box);
        }
        setReadingTabOrder(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        controls[order.first()]->setFocus(Qt::OtherFocusReason);
        for (qsizetype i = 1; i <= order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), controls[order[i % order.size()]]);
        }
    }
};

QTEST_MAIN(TestKeyboardOrder)
#include "test_keyboard_order.moc"
