#pragma once

#include <QColor>

class QWidget;

// Gives a control text (and, when valid, background) colours that stay the same in the light and
// the dark appearance and in every state of the window.
void setFixedColours(QWidget *control, const QColor &text, const QColor &background = QColor());
