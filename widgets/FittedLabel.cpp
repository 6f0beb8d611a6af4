#include "widgets/FittedLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

FittedLabel::FittedLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void FittedLabel::setText(const QString &text, qsizetype from, qsizetype length)
{
    m_partOf = text;
    m_from = from;
    m_length = length;
    QLabel::setText(text);
}

FittedLabel::Fitted FittedLabel::fit(const QString &text, const QFont &font, const QSize &box, bool wrap,
                                     qsizetype from, qsizetype length)
{
    const Fitted whole = fitWhole(text, font, box, wrap);
    if (whole.complete || from < 0 || length <= 0 || from + length > text.size())
        return whole;
    // The most of the part, its start and its end kept, with which the whole shows: the text is cut no
    // more where even an ellipsis alone in its place would not do.
    const QString part = text.mid(from, length);
    const auto keeping = [&](qsizetype kept) {
        qsizetype head = (kept + 1) / 2, tail = kept / 2;
        // A character of two code units is kept whole or not at all.
        if (head > 0 && part.at(head - 1).isHighSurrogate())
            --head;
        if (tail > 0 && part.at(part.size() - tail).isLowSurrogate())
            --tail;
        return text.left(from) + part.left(head) + QChar(0x2026) + part.right(tail) + text.mid(from + length);
    };
    qsizetype low = 0, high = length - 1, best = -1;
    while (low <= high) {
        const qsizetype kept = (low + high) / 2;
        if (fitWhole(keeping(kept), font, box, wrap).complete) {
            best = kept;
            low = kept + 1;
        } else {
            high = kept - 1;
        }
    }
    if (best < 0)
        return whole;
    return {fitWhole(keeping(best), font, box, wrap).text, false};
}

FittedLabel::Fitted FittedLabel::fitWhole(const QString &text, const QFont &font, const QSize &box, bool wrap)
{
    QString source = text;
    for (QChar &c : source) {
        if (c == u'\r' || c == u'\t' || (!wrap && c == u'\n'))
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
    }
    QTextLayout layout(source, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    qreal height = 0;
    int consumed = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(box.width());
        // At least one line, even in a box too low for it.
        if (!lines.isEmpty() && height + line.height() > box.height())
            break;
        height += line.height();
        QString part = source.mid(line.textStart(), line.textLength());
        part.remove(QChar::LineSeparator);
        lines << part;
        consumed = line.textStart() + line.textLength();
    }
    layout.endLayout();

    const QFontMetrics metrics(font);
    const bool complete =
        consumed >= source.size() && (wrap || metrics.horizontalAdvance(source) <= box.width());
    if (!complete && !lines.isEmpty()) {
        // The last line shown runs on into the rest, cut with an ellipsis.
        QString rest = lines.takeLast() + source.mid(consumed);
        rest.replace(QChar::LineSeparator, u' ');
        QString last = metrics.elidedText(rest, Qt::ElideRight, box.width());
        // Running text ends with its last whole word.
        const qsizetype space = last.lastIndexOf(u' ');
        if (wrap && space > 0 && last.endsWith(QChar(0x2026)))
            last = last.left(space).trimmed() + QChar(0x2026);
        lines << last;
    }
    return {lines.join(u'\n'), complete};
}

FittedLabel::Fitted FittedLabel::shown() const
{
    const bool part = !m_partOf.isNull() && text() == m_partOf;
    return fit(text(), font(), contentsRect().size(), wordWrap(), part ? m_from : -1, part ? m_length : 0);
}

void FittedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int align = QStyle::visualAlignment(layoutDirection(), alignment());
    style()->drawItemText(&painter, contentsRect(), align, palette(), isEnabled(), shown().text,
                          foregroundRole());
}

bool FittedLabel::event(QEvent *e)
{
    if (e->type() == QEvent::ToolTip && toolTip().isEmpty() && !shown().complete) {
        // Escaped into a paragraph, so a text from outside never reads as markup.
        QToolTip::showText(static_cast<QHelpEvent *>(e)->globalPos(),
                           Qt::convertFromPlainText(text(), Qt::WhiteSpaceNormal), this);
        return true;
    }
    return QLabel::event(e);
}
