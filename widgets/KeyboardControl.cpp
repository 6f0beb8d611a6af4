#include "widgets/KeyboardControl.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPen>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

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
}
