#pragma once

#include <QColor>

#include <functional>

class QWidget;

// Gives a control text (and, when valid, background) colours that stay the same in the light and
// the dark appearance and in every state of the window.
void setFixedColours(QWidget *control, const QColor &text, const QColor &background = QColor());

// The contrast ratio of two opaque colours as the web's accessibility guidelines define it: from 1
// (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// The least contrast at which text counts as readable.
constexpr double ReadableContrast = 4.5;

// The layout's fixed text colour where it reads against what lies behind the text (at least
// ReadableContrast), else the palette's text colour where that reads better.
QColor readableTextColour(const QColor &layout, const QColor &behind, const QColor &paletteText);

// Gives a label the text colour its layout fixes, as long as that reads against what is drawn behind
// it (by default the application palette's window background); where it does not, the palette's text
// colour. Decided again whenever the appearance changes. A later call replaces the layout colour.
void setLayoutTextColour(QWidget *control, const QColor &text, std::function<QColor()> behind = {});
