#pragma once

#include <QLabel>

// A plain label that shows as much of its text as its box holds: word-wrapped when word wrap is on,
// as many whole lines as fit, the last one ending in "…" when text is left over. The pointer resting
// on a label whose text is cut shows the whole text, unless the label has a tooltip of its own.
// text() stays the whole text.
class FittedLabel : public QLabel {
    Q_OBJECT
public:
    explicit FittedLabel(QWidget *parent = nullptr);

    // The text as drawn, lines joined by "\n"; complete is false when the text is cut.
    struct Fitted {
        QString text;
        bool complete = true;
    };
    static Fitted fit(const QString &text, const QFont &font, const QSize &box, bool wrap);
    Fitted shown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
};
