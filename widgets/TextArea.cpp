#include "widgets/TextArea.h"

#include "widgets/KeyboardControl.h"

#include <QMimeData>
#include <QRegularExpression>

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
    static const QRegularExpression quoted(
        QStringLiteral("\u201E[^\u201C\n]*\u201C|\u201C[^\u201D\n]*\u201D"));
    // Shown character for character as the text, so a position in the pane is one in the text.
    QString shown = m_text;
    shown.replace(u'\f', u'\n');
    for (auto m = quoted.globalMatch(shown); m.hasNext();) {
        const QRegularExpressionMatch span = m.next();
        for (qsizetype i = span.capturedStart(); i < span.capturedEnd(); ++i) {
            if (shown[i] == u' ')
                shown[i] = QChar(0x00A0);
            else if (shown[i] == u'-')
                shown[i] = QChar(0x2011);
        }
    }
    setPlainText(shown);
    moveCursor(QTextCursor::End);
}

QMimeData *TextArea::createMimeDataFromSelection() const
{
    // What the text says, not how it is shown: a copied command runs in a shell.
    const QTextCursor selection = textCursor();
    QString text =
        m_text.mid(selection.selectionStart(), selection.selectionEnd() - selection.selectionStart());
    text.replace(u'\f', u'\n');
    auto *data = new QMimeData;
    data->setText(text);
    return data;
}
