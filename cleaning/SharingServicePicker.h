#pragma once

#include "cleaning/SharingServiceItems.h"

#include <QMenu>
#include <QPointer>
#include <QRectF>

#include <memory>

// The share menu for a list of items: the services of this desktop that can take them (the e-mail
// program and the clipboard), shown against an edge of a rectangle of a view. Choosing a service hands
// it every item; the picker learns nothing of the outcome.
class SharingServicePicker : public QMenu {
    Q_OBJECT
public:
    // The edges of the anchor rectangle, numbered as the share menu's callers number them.
    enum Edge { MinXEdge = 0, MinYEdge = 1, MaxXEdge = 2, MaxYEdge = 3 };

    explicit SharingServicePicker(std::shared_ptr<SharingServiceItems> items, QWidget *parent = nullptr);

    // Shows the menu beside preferredEdge of rect, which is in view's coordinates (y grows downwards):
    // left of the minimum-x edge, above the minimum-y edge, right of the maximum-x edge, below the
    // maximum-y edge. Throws NilObjectException when there is no view.
    void showRelativeToRect(const QRectF &rect, QWidget *view, int preferredEdge);

    // The anchor of the last showRelativeToRect.
    QRectF anchorRect() const { return m_anchorRect; }
    QWidget *anchorView() const { return m_anchorView; }
    int anchorEdge() const { return m_anchorEdge; }

    // Where a menu of menuSize goes (its top-left) against edge of globalRect.
    static QPoint popupPosition(const QRect &globalRect, const QSize &menuSize, int edge);

    // The shared items as one text (texts and addresses, one a line), and as clipboard data.
    QString itemsAsText(const QString &lineEnd) const;

private:
    void shareByMail() const;
    void copyToClipboard() const;

    std::shared_ptr<SharingServiceItems> m_items;
    QRectF m_anchorRect;
    QPointer<QWidget> m_anchorView;
    int m_anchorEdge = -1;
};
