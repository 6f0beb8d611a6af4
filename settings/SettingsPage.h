#pragma once

#include "widgets/Locks.h"

#include <QList>
#include <QSize>
#include <QWidget>

#include <functional>

class QCheckBox;

// The common frame of a settings page: a transparent container that takes no focus and counts as
// the window's background for dragging. Its controls keep their locks within it. The window builds
// a page with its controls, then runs the controls' opening steps (Open) before its own.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    SettingsPage(QWidget *parent, const char *name, const QSize &designSize);

    // The opening steps of the page's controls, in creation order. A check box takes its value here
    // without raising its change handler, so opening the window neither writes the preferences nor
    // activates notifications.
    virtual void Open();

    // The page's controls that Tab reaches, in reading order: top to bottom, then left to right.
    QList<QWidget *> tabControls() const;

protected:
    // Adds a check box at its place (locked left and top) and binds its change and opening handlers.
    QCheckBox *addCheckBox(const char *name, const QString &caption, const QPoint &at,
                           std::function<void(QCheckBox *)> changed, const char *changedWhere,
                           std::function<void(QCheckBox *)> opening, const char *openingWhere);
    // Queues an opening step of another control.
    void addOpening(std::function<void()> step, const char *where);

    Locks *m_locks = nullptr;

private:
    struct Opening {
        std::function<void()> step;
        const char *where;
    };
    QList<Opening> m_openings;
};
