#pragma once

#include <QString>

class QWidget;

// Outside texts (volume and file names, command output) shown as they are, never as markup.
namespace PlainText {
// A tooltip text that shows `text` literally. Qt renders a tooltip as rich text whenever it looks
// like markup, so such a text is handed over as escaped rich text; any other text stays as it is.
QString toolTip(const QString &text);
void setToolTip(QWidget *widget, const QString &text);
} // namespace PlainText
