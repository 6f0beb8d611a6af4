// Controls keep their distance to the edges they are locked to while their container resizes.
#include "widgets/Locks.h"

#include <QWidget>
#include <QtTest>

class TestLocks : public QObject {
    Q_OBJECT

private slots:
    void controlsFollowTheirLockedEdges_data()
    {
        QTest::addColumn<int>("edges");
        QTest::addColumn<QRect>("after");
        // A 40 x 20 control at 10, 30 of a 200 x 100 container that grows to 300 x 160.
        using L = Locks;
        QTest::newRow("left top: stays") << int(L::Left | L::Top) << QRect(10, 30, 40, 20);
        QTest::newRow("none: stays") << 0 << QRect(10, 30, 40, 20);
        QTest::newRow("left right: stretches") << int(L::Left | L::Right | L::Top) << QRect(10, 30, 140, 20);
        QTest::newRow("right: moves") << int(L::Right | L::Top) << QRect(110, 30, 40, 20);
        QTest::newRow("bottom: moves") << int(L::Left | L::Bottom) << QRect(10, 90, 40, 20);
        QTest::newRow("all four: grows")
            << int(L::Left | L::Top | L::Right | L::Bottom) << QRect(10, 30, 140, 80);
    }
    void controlsFollowTheirLockedEdges()
    {
        QFETCH(int, edges);
        QFETCH(QRect, after);
        QWidget container;
        container.resize(200, 100);
        auto *locks = new Locks(&container);
        auto *control = new QWidget(&container);
        locks->place(control, {10, 30, 40, 20}, Locks::Edges(edges));
        container.show();
        container.resize(300, 160);
        QCOMPARE(control->geometry(), after);
        // Back to the first size gives the first geometry: nothing drifts.
        container.resize(200, 100);
        QCOMPARE(control->geometry(), QRect(10, 30, 40, 20));
    }

    void aControlPlacedAgainKeepsItsNewGeometry()
    {
        QWidget container;
        container.resize(200, 100);
        auto *locks = new Locks(&container);
        auto *control = new QWidget(&container);
        const Locks::Edges edges = Locks::Left | Locks::Right;
        locks->place(control, {10, 30, 40, 20}, edges);
        container.show();
        container.resize(300, 100);
        locks->place(control, {10, 30, 200, 20}, locks->edges(control)); // sized by code at 300 wide
        QCOMPARE(locks->edges(control), edges);
        container.resize(250, 100);
        QCOMPARE(control->geometry(), QRect(10, 30, 150, 20));
    }

    void aDeletedControlIsForgotten()
    {
        QWidget container;
        auto *locks = new Locks(&container);
        auto *control = new QWidget(&container);
        locks->place(control, {0, 0, 10, 10}, Locks::Right);
        delete control;
        container.resize(400, 400); // must not touch the deleted control
        QCOMPARE(locks->edges(control), Locks::Edges());
    }
};

QTEST_MAIN(TestLocks)
#include "test_locks.moc"
