#pragma once

// Whether a control of a fixed size holds its text whole, by the font's measure against the room the
// style gives the text.

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

namespace TextFit {

// Where a button draws its text, and the text as drawn (without the mnemonic's "&").
inline QRect textRoom(QAbstractButton *b)
{
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    if (auto *push = qobject_cast<QPushButton *>(b)) {
        if (push->autoDefault() || push->isDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
    }
    if (qobject_cast<QCheckBox *>(b))
        return b->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, b);
    if (qobject_cast<QRadioButton *>(b))
        return b->style()->subElementRect(QStyle::SE_RadioButtonContents, &opt, b);
    return b->rect();
}

inline QString shownText(QString text)
{
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01")).remove(u'&').replace(u'\x01', u'&');
}

// Why a control does not hold its text whole, or an empty text when it does.
inline QString cut(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w)) {
        const QRect inside = label->contentsRect();
        const bool fits = label->wordWrap()
                              ? label->heightForWidth(inside.width()) <= inside.height()
                              : label->fontMetrics().horizontalAdvance(label->text()) <= inside.width();
        return fits ? QString() : QStringLiteral("is %1 wide").arg(inside.width());
    }
    if (auto *tool = qobject_cast<QToolButton *>(w)) {
        const QSize need = tool->sizeHint();
        return need.width() <= tool->width() && need.height() <= tool->height()
                   ? QString()
                   : QStringLiteral("needs %1 x %2, has %3 x %4")
                         .arg(need.width())
                         .arg(need.height())
                         .arg(tool->width())
                         .arg(tool->height());
    }
    if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        const QRect room = textRoom(button).intersected(button->rect());
        int textWidth = button->fontMetrics().horizontalAdvance(shownText(button->text()));
        if (!button->icon().isNull())
            textWidth += button->iconSize().width() + 4;
        return textWidth <= room.width()
                   ? QString()
                   : QStringLiteral("holds %1 of %2 points").arg(room.width()).arg(textWidth);
    }
    return {};
}

} // namespace TextFit
