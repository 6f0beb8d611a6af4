#include "widgets/PlainText.h"

#include <QTextDocument>
#include <QWidget>

namespace PlainText {

QString toolTip(const QString &text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    // Pre keeps runs of blanks and the line breaks of the name.
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

void setToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(toolTip(text));
}

} // namespace PlainText
