#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

// A row of push segments side by side. No segment stays selected: each press of a segment is one
// action. Mouse moves over the control are reported in its own coordinates, with or without a
// button held. From the keyboard, Left and Right choose a segment and Space presses it.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    void AddSegment(const QString &title, int width);
    int SegmentCount() const { return int(m_segments.size()); }
    QString SegmentTitle(int index) const;
    // Makes the control as wide as its segments together.
    void SizeToFit();
    // The segment under a point of the control, or -1.
    int segmentAt(const QPoint &point) const;
    QRect segmentRect(int index) const;

    std::function<void(int x, int y)> onMouseMove;
    std::function<void()> onMouseExit;
    std::function<void(int segmentIndex)> onAction;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Segment {
        QString title;
        int width;
    };
    void press(int index);

    QList<Segment> m_segments;
    int m_pressed = -1;
    int m_hover = -1;
    int m_keySegment = 0;
};
