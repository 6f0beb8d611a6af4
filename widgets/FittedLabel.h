#pragma once

#include <QLabel>

// A plain label that shows as much of its text as its box holds: word-wrapped when word wrap is on,
// as many whole lines as fit, the last one ending in "…" when text is left over. The pointer resting
// on a label whose text is cut shows the whole text, unless the label has a tooltip of its own.
// text() stays the whole text. A part of the text may be named the one that gives way: a name from
// outside in a message, say, which is then shortened in its middle with "…" so that the rest shows
// whole, where shortening it is enough.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    explicit FittedLabel(QWidget *parent = nullptr);

    // The text, with the part of it that gives way: length characters from `from`. A later text set
    // otherwise has no such part.
    void setText(const QString &text, qsizetype from, qsizetype length);
    using QLabel::setText;

    // The text as drawn, lines joined by "\n"; complete is false when the text is cut.
    struct Fitted {
        QString text;
        bool complete = true;
    };
    static Fitted fit(const QString &text, const QFont &font, const QSize &box, bool wrap,
                      qsizetype from = -1, qsizetype length = 0);
    Fitted shown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    static Fitted fitWhole(const QString &text, const QFont &font, const QSize &box, bool wrap);

    // The text whose part gives way, and where that part stands in it.
    QString m_partOf;
    qsizetype m_from = -1;
    qsizetype m_length = 0;
};
