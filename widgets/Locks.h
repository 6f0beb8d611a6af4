#pragma once

#include <QFlags>
#include <QFont>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// Keeps each control's distance to the edges of its container that it is locked to.
// A control locked left and right stretches with the container's width; one locked right only
// moves with the right edge; one locked left only (or not at all) keeps its place. The same
// holds vertically for top and bottom.
class Locks : public QObject {
    Q_OBJECT
public:
    enum Edge { Left = 1, Top = 2, Right = 4, Bottom = 8 };
    Q_DECLARE_FLAGS(Edges, Edge)

    explicit Locks(QWidget *container);

    // Places the control at geometry (in the container's current size) with its locks.
    // Call it again to move or size a control by code; its locks then keep the new geometry.
    void place(QWidget *control, const QRect &geometry, Edges edges);
    Edges edges(QWidget *control) const;
    // Lays every control out for the container's current size (done on each resize).
    void apply();

    // The geometry the locks give a control for a container of the given size.
    static QRect follow(const QRect &geometry, const QSize &from, const QSize &to, Edges edges);

    // Layouts give font sizes for a 13-point standard font: the font at such a size, scaled to this
    // desktop's standard font size.
    static QFont sizedFont(const QFont &base, qreal size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> control;
        QRect geometry;
        QSize containerSize;
        Edges edges;
    };
    QWidget *m_container;
    QHash<QWidget *, Entry> m_entries;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Locks::Edges)
