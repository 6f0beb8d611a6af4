/*
 * A timer runs only while the wheel is shown. Every 80 ms it advances the step and repaints, and
 * each paint draws the 12 spokes, faded by how far each lies behind the step.
 */
#include "widgets/ProgressWheel.h"

#include <QPainter>

static constexpr int Spokes = 12;

ProgressWheel::ProgressWheel(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // The step wraps from 11 back to 0.
        m_step = (m_step + 1) % Spokes;
        update();
    });
}

void ProgressWheel::showEvent(QShowEvent *)
{
    m_timer.start();
}

void ProgressWheel::hideEvent(QHideEvent *)
{
    m_timer.stop();
}

void ProgressWheel::paintEvent(QPaintEvent *)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    g.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen(colour, side / 10.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < Spokes; ++i) {
        // The newest spoke is the darkest; the others fade behind it.
        const int age = (m_step - i + Spokes) % Spokes;
        colour.setAlphaF(1.0 - age * 0.07);
        pen.setColor(colour);
        g.setPen(pen);
        g.save();
        g.rotate(i * 360.0 / Spokes);
        // Each spoke runs from 22% to 42% of the smaller side out from the centre, drawn with a
        // pen a tenth of that side wide.
        g.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        g.restore();
    }
}
