/*
 * Keeps the items to share in the order they were added, each wrapped in a QVariant whose typeId
 * tells text, URL and image apart.
 */
#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

// An ordered list of things to share: texts, addresses and pictures.
class SharingServiceItems {
public:
    void AddText(const QString &text) { m_items.append(QVariant(text)); }
    void AddURL(const QUrl &url) { m_items.append(QVariant(url)); }
    void AddImage(const QImage &image) { m_items.append(QVariant(image)); }

    qsizetype count() const { return m_items.size(); }
    // QList::at asserts a valid index in debug builds, so index must stay below count().
    const QVariant &item(qsizetype index) const { return m_items.at(index); }
    const QList<QVariant> &items() const { return m_items; }

private:
    QList<QVariant> m_items;
};
