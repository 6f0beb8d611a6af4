#pragma once

#include <QApplication>
#include <QWidget>

// Closes every open window and lets the deletions it posts run, so the next case starts with none.
inline void closeAll()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
