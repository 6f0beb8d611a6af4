#pragma once

#include "cleaning/Window1.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

// A real drag of a folder onto the main window's drop target, offering copy and move, as a file
// manager does it. True when the target took it, as a copy.
inline bool dragOntoDropTarget(Window1 *w, const QUrl &url)
{
    QMimeData data;
    data.setUrls({url});
    QDragEnterEvent enter(QPoint(64, 64), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(w->CanvasHDD, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(QPointF(64, 64), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
    QCoreApplication::sendEvent(w->CanvasHDD, &dropped);
    return dropped.isAccepted() && dropped.dropAction() == Qt::CopyAction;
}

inline bool dragOntoDropTarget(Window1 *w, const QString &path)
{
    return dragOntoDropTarget(w, QUrl::fromLocalFile(path));
}
