#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Closes every open window and lets the deletions it posts run, so the next case starts with none.
inline void closeAll()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The single window W (a class with the accessors instance() and existing()) opened through its
// accessor, once it is shown; null when it does not show.
template <class W> W *openSingleWindow()
{
    W *w = W::instance();
    return QTest::qWaitForWindowExposed(w) ? w : nullptr;
}

// Waits until the single window W is gone (closing deletes it); false when it stays.
template <class W> bool singleWindowGone()
{
    return QTest::qWaitFor([] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return W::existing() == nullptr;
    });
}

// Closes the single window W, if it is open, and waits until it is gone.
template <class W> bool closeSingleWindow()
{
    if (W *w = W::existing())
        w->close();
    return singleWindowGone<W>();
}
