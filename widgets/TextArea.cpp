#include "widgets/TextArea.h"

#include "widgets/KeyboardControl.h"

TextArea::TextArea(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The border shows the keyboard focus.
    showFocusFrame(this);
}

void TextArea::AddText(const QString &text)
{
    m_text += text;
    render();
}

void TextArea::setText(const QString &text)
{
    m_text = text;
    render();
}

void TextArea::render()
{
    QString shown = m_text;
    shown.replace(u'\f', u'\n');
    setPlainText(shown);
    moveCursor(QTextCursor::End);
}
