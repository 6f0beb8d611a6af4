#include "widgets/KeyboardControl.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <utility>

void drawFocusFrame(QWidget *widget, QPainter &g, int width, const QRect &area)
{
    width = std::max(1, width);
    g.save();
    g.resetTransform();
    g.setClipping(false);
    g.setPen(QPen(widget->palette().color(QPalette::Active, QPalette::Highlight), width, Qt::SolidLine,
                  Qt::SquareCap, Qt::MiterJoin));
    g.setBrush(Qt::NoBrush);
    const qreal half = width / 2.0;
    g.drawRect(QRectF(area.isNull() ? widget->rect() : area).adjusted(half, half, -half, -half));
    g.restore();
}

void paintFocusFrame(QWidget *widget, int width)
{
    QPainter g(widget);
    drawFocusFrame(widget, g, width);
}

bool showsKeyboardFocus(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

bool isPressKey(const QKeyEvent *key)
{
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::NoModifier &&
           (key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter);
}

bool hasDefaultButton(const QWidget *widget)
{
    const QList<QPushButton *> buttons = widget->window()->findChildren<QPushButton *>();
    return std::any_of(buttons.cbegin(), buttons.cend(), [](const QPushButton *b) { return b->isDefault(); });
}

namespace {
// Paints the focus frame over a control's own painting, and for a control pressed by keys, takes
// the press keys.
class FocusFrameFilter : public QObject {
public:
    // keyboardOnly: the frame shows only while the keyboard is in use, as a pressed control's does.
    FocusFrameFilter(QWidget *control, int width, std::function<void()> press, bool keyboardOnly)
        : QObject(control), m_control(control), m_width(width), m_press(std::move(press)),
          m_keyboardOnly(keyboardOnly || m_press)
    {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_control)
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
            if (m_press && pressedBy(static_cast<QKeyEvent *>(event))) {
                event->accept();
                if (event->type() == QEvent::KeyPress)
                    m_press();
                return true;
            }
            break;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            m_control->update();
            break;
        case QEvent::Paint: {
            // The control paints itself first; the frame goes on top.
            const bool done = static_cast<QObject *>(m_control)->event(event);
            // A pressed control shows its focus as buttons do: once the keyboard is in use.
            if (m_keyboardOnly ? showsKeyboardFocus(m_control) : m_control->hasFocus()) {
                const auto *frame = qobject_cast<const QFrame *>(m_control);
                paintFocusFrame(m_control, m_width > 0 || !frame ? m_width : frame->frameWidth());
            }
            return done;
        }
        default:
            break;
        }
        return false;
    }

private:
    // Return and Enter press the window's default button wherever the keyboard is; Space the control.
    bool pressedBy(const QKeyEvent *key) const
    {
        return isPressKey(key) && (key->key() == Qt::Key_Space || !hasDefaultButton(m_control));
    }

    QWidget *m_control;
    int m_width;
    std::function<void()> m_press;
    bool m_keyboardOnly;
};
} // namespace

void showFocusFrame(QWidget *control, int width)
{
    control->installEventFilter(new FocusFrameFilter(control, width, {}, false));
}

void showKeyboardFocusFrame(QWidget *button)
{
    button->installEventFilter(new FocusFrameFilter(button, 2, {}, true));
}

void makeKeyboardControl(QWidget *control, std::function<void()> press)
{
    control->setFocusPolicy(Qt::TabFocus);
    control->installEventFilter(new FocusFrameFilter(control, 2, std::move(press), false));
    // A label's text starts at its edge, where the frame goes: it keeps the frame's width and a point
    // more from every edge.
    if (auto *label = qobject_cast<QLabel *>(control))
        label->setContentsMargins(3, 3, 3, 3);
}

QList<QWidget *> inReadingOrder(QList<QWidget *> controls)
{
    const auto box = [](const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); };
    std::stable_sort(controls.begin(), controls.end(), [&](const QWidget *a, const QWidget *b) {
        return std::pair(box(a).top(), box(a).left()) < std::pair(box(b).top(), box(b).left());
    });
    const auto middleWithin = [](const QRect &a, const QRect &b) {
        const int middle = a.top() + a.height() / 2;
        return middle >= b.top() && middle <= b.bottom();
    };
    QList<QWidget *> ordered;
    for (qsizetype first = 0; first < controls.size();) {
        const QRect lead = box(controls[first]);
        qsizetype end = first + 1;
        while (end < controls.size() && middleWithin(box(controls[end]), lead) &&
               middleWithin(lead, box(controls[end])))
            ++end;
        QList<QWidget *> row = controls.mid(first, end - first);
        std::stable_sort(row.begin(), row.end(),
                         [&](const QWidget *a, const QWidget *b) { return box(a).left() < box(b).left(); });
        ordered += row;
        first = end;
    }
    return ordered;
}

void setReadingTabOrder(const QList<QWidget *> &controls)
{
    const QList<QWidget *> ordered = inReadingOrder(controls);
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i], ordered[i + 1]);
}

void setReadingTabOrder(QWidget *window)
{
    // The parts of a compound control (a text area's scroll bars) go with it.
    QList<QWidget *> controls;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!(w->focusPolicy() & Qt::TabFocus) || w->window() != window)
            continue;
        bool inner = false;
        for (QWidget *up = w->parentWidget(); up && up != window && !inner; up = up->parentWidget())
            inner = (up->focusPolicy() & Qt::TabFocus) != 0;
        if (!inner)
            controls << w;
    }
    setReadingTabOrder(controls);
}
