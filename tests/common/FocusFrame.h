#pragma once

// What a keyboard user sees of a control's focus frame, read from the window's own picture of it.

#include <QImage>
#include <QString>
#include <QWidget>
#include <QtMath>

namespace FocusFrame {

// The window's picture of the control as it stands now, the window's background behind it included.
inline QImage pictureOf(QWidget *control)
{
    QWidget *window = control->window();
    return window->grab(QRect(control->mapTo(window, QPoint(0, 0)), control->size())).toImage();
}

// Why the frame drawn along the control's edge (width points wide) touches its text; empty when it
// leaves the text whole: without the focus the band under the frame holds no ink, only the colour of
// the ground, while the inside shows something; with the focus the band changes and the inside does not.
inline QString coversText(const QImage &without, const QImage &with, int width = 2)
{
    if (without.isNull() || without.size() != with.size())
        return QStringLiteral("no pictures of one size");
    const int band = qCeil(width * without.devicePixelRatio());
    const QRect inside = without.rect().adjusted(band, band, -band, -band);
    const QRgb ground = without.pixel(0, 0);
    bool bandChanged = false;
    bool inkInside = false;
    for (int y = 0; y < without.height(); ++y) {
        for (int x = 0; x < without.width(); ++x) {
            const QRgb before = without.pixel(x, y);
            if (!inside.contains(x, y)) {
                if (before != ground)
                    return QStringLiteral("ink under the frame at %1,%2").arg(x).arg(y);
                bandChanged |= with.pixel(x, y) != before;
            } else {
                if (with.pixel(x, y) != before)
                    return QStringLiteral("the frame reaches inside at %1,%2").arg(x).arg(y);
                inkInside |= before != ground;
            }
        }
    }
    if (!inkInside)
        return QStringLiteral("no text inside");
    return bandChanged ? QString() : QStringLiteral("no frame");
}

} // namespace FocusFrame
