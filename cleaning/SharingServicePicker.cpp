/*
 * Builds the share menu from a shared item list. The constructor scans the items once to choose
 * which actions to offer. Each action, when triggered, flattens the items through itemsAsText.
 * showRelativeToRect records the anchor, then pops the menu up where popupPosition places it.
 */
#include "cleaning/SharingServicePicker.h"

#include "core/Module1Links.h"
#include "platform/Errors.h"
#include "platform/Localization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

SharingServicePicker::SharingServicePicker(std::shared_ptr<SharingServiceItems> items, QWidget *parent)
    : QMenu(parent), m_items(std::move(items))
{
    setObjectName(QStringLiteral("SharePicker"));
    // Mail is offered only when some item is a text or a URL, Copy whenever there is any item; a
    // null or empty list gives an empty menu.
    bool hasText = false;
    bool hasAny = false;
    if (m_items) {
        for (const QVariant &item : m_items->items()) {
            hasAny = true;
            hasText = hasText || item.typeId() == QMetaType::QString || item.typeId() == QMetaType::QUrl;
        }
    }
    // A mail can carry texts and addresses only; the clipboard takes pictures as well.
    if (hasText) {
        QAction *mail = addAction(
            Localization::lookup(QStringLiteral("SharingService.Mail"), QStringLiteral("Mail"), QString()));
        mail->setObjectName(QStringLiteral("ShareMail"));
        connect(mail, &QAction::triggered, this, [this] { shareByMail(); });
    }
    if (hasAny) {
        QAction *copy = addAction(
            Localization::lookup(QStringLiteral("SharingService.Copy"), QStringLiteral("Copy"), QString()));
        copy->setObjectName(QStringLiteral("ShareCopy"));
        connect(copy, &QAction::triggered, this, [this] { copyToClipboard(); });
    }
}

QString SharingServicePicker::itemsAsText(const QString &lineEnd) const
{
    QStringList lines;
    if (m_items) {
        for (const QVariant &item : m_items->items()) {
            if (item.typeId() == QMetaType::QString)
                lines << item.toString();
            else if (item.typeId() == QMetaType::QUrl)
                lines << item.toUrl().toString();
        }
    }
    // Images add nothing here, so a list of pictures alone yields an empty string.
    return lines.join(lineEnd);
}

void SharingServicePicker::shareByMail() const
{
    // A new message with the items as its body, the whole body one encoded query value.
    const QByteArray body = QUrl::toPercentEncoding(itemsAsText(QStringLiteral("\r\n")));
    ShowURL(QStringLiteral("mailto:?body=") + QString::fromLatin1(body));
}

void SharingServicePicker::copyToClipboard() const
{
    // setMimeData gives the clipboard ownership of this object.
    auto *data = new QMimeData;
    const QString text = itemsAsText(QStringLiteral("\n"));
    if (!text.isEmpty())
        data->setText(text);
    QList<QUrl> urls;
    if (m_items) {
        // Only the first image is put on the clipboard: once hasImage is true, later images are
        // skipped.
        for (const QVariant &item : m_items->items()) {
            if (item.typeId() == QMetaType::QUrl)
                urls << item.toUrl();
            else if (item.typeId() == QMetaType::QImage && !data->hasImage())
                data->setImageData(item);
        }
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(data);
}

// With r at (100,50), size 40x20, and a 120x80 menu: MinXEdge gives (-20,50), MinYEdge gives
// (100,-30), MaxXEdge gives (140,50), and any other edge gives (100,70).
QPoint SharingServicePicker::popupPosition(const QRect &r, const QSize &menuSize, int edge)
{
    switch (edge) {
    case MinXEdge:
        return {r.x() - menuSize.width(), r.y()};
    case MinYEdge:
        return {r.x(), r.y() - menuSize.height()};
    case MaxXEdge:
        return {r.x() + r.width(), r.y()};
    default:
        return {r.x(), r.y() + r.height()};
    }
}

void SharingServicePicker::showRelativeToRect(const QRectF &rect, QWidget *view, int preferredEdge)
{
    throwIfNil(!view, "share menu: no view");
    m_anchorRect = rect;
    m_anchorView = view;
    m_anchorEdge = preferredEdge;
    // toAlignedRect rounds outwards to whole pixels; only the top-left is mapped to the screen,
    // and the size is kept.
    const QRect local = rect.toAlignedRect();
    const QRect global(view->mapToGlobal(local.topLeft()), local.size());
    // The size hint is used because a menu not yet shown has no real size, and placing it left of
    // or above the anchor needs one.
    popup(popupPosition(global, sizeHint(), preferredEdge));
}
