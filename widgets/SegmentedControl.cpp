/*
 * Draws a row of side-by-side push segments with the style's push-button control, and turns mouse
 * and key input into at most one action callback per press. All geometry comes from the segments'
 * widths laid left to right, so painting, hit testing and sizeHint agree. m_pressed, m_hover and
 * m_keySegment hold the press under way, the segment under the pointer and the keyboard's segment,
 * and each change calls update() so paintEvent redraws from them. A press counts only when the
 * left button is released over the segment it went down on, or when Space is pressed on a valid
 * key segment; both end in press().
 */
#include "widgets/SegmentedControl.h"

#include "widgets/KeyboardControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

SegmentedControl::SegmentedControl(QWidget *parent) : QWidget(parent)
{
    // Mouse tracking makes moves arrive with no button held, which hover and onMouseMove need.
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void SegmentedControl::AddSegment(const QString &title, int width)
{
    m_segments.append(Segment{title, width});
    // sizeHint grows with every segment, so layouts must ask for it again.
    updateGeometry();
    update();
}

QString SegmentedControl::SegmentTitle(int index) const
{
    // value() gives a default Segment for an index out of range, so such an index yields an empty
    // title.
    return m_segments.value(index).title;
}

void SegmentedControl::SizeToFit()
{
    // The current height stays if there is one. For example, segments of 60 and 40 on a control of
    // height 0 give 100 × 24.
    resize(sizeHint().width(), height() > 0 ? height() : sizeHint().height());
}

QSize SegmentedControl::sizeHint() const
{
    int width = 0;
    for (const Segment &s : m_segments)
        width += s.width;
    return {width, 24};
}

QRect SegmentedControl::segmentRect(int index) const
{
    // For widths 60, 40 and 50, index 2 gives the rect (100, 0, 50, height()). An index out of
    // range gives an empty rect, which contains no point.
    int left = 0;
    for (int i = 0; i < m_segments.size(); ++i) {
        if (i == index)
            return {left, 0, m_segments[i].width, height()};
        left += m_segments[i].width;
    }
    return {};
}

int SegmentedControl::segmentAt(const QPoint &point) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(point))
            return i;
    return -1;
}

void SegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    for (int i = 0; i < m_segments.size(); ++i) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = segmentRect(i);
        // initFrom copies the widget's hover and focus to every segment. Clearing them leaves
        // hover to m_hover alone and focus to the frame drawn below.
        opt.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
        opt.state |= i == m_pressed ? QStyle::State_Sunken : QStyle::State_Raised;
        if (i == m_hover)
            opt.state |= QStyle::State_MouseOver;
        opt.text = m_segments[i].title;
        style()->drawControl(QStyle::CE_PushButton, &opt, &p, this);
    }
    // The segment the keys act on shows the focus frame, which no style confuses with a default
    // button's mark.
    if (hasFocus() && m_keySegment >= 0 && m_keySegment < m_segments.size())
        drawFocusFrame(this, p, 2, segmentRect(m_keySegment));
}

void SegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press outside every segment stores -1, so the matching release acts on nothing.
    m_pressed = segmentAt(event->position().toPoint());
    update();
}

void SegmentedControl::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int hover = segmentAt(p);
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    if (onMouseMove)
        onMouseMove(p.x(), p.y());
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The index is kept before clearing it, so the redraw is raised. Releasing over another
    // segment cancels the press.
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    if (pressed >= 0 && segmentAt(event->position().toPoint()) == pressed)
        press(pressed);
}

void SegmentedControl::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover = -1;
    update();
    if (onMouseExit)
        onMouseExit();
}

void SegmentedControl::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        // m_keySegment starts at 0 even with no segments. That is why Space and the focus frame
        // check its range.
        m_keySegment = std::max(0, m_keySegment - 1);
        update();
        return;
    case Qt::Key_Right:
        // With 3 segments, Right at 2 stays at 2. With none, size() - 1 makes it -1, and Left
        // brings it back to 0.
        m_keySegment = std::min(int(m_segments.size()) - 1, m_keySegment + 1);
        update();
        return;
    case Qt::Key_Space:
        if (m_keySegment >= 0 && m_keySegment < m_segments.size())
            press(m_keySegment);
        return;
    default:
        // Other keys go to the base class, which leaves them to the parent.
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::press(int index)
{
    if (onAction)
        onAction(index);
}
