/*
 * Builds the shared frame of a settings page and the check boxes placed on it. Each check box
 * binds a change handler to its toggled signal and queues an opening step that sets its value.
 * Open later runs the queued steps in the order they were added, each under the exception guard.
 * tabControls gives the window the page's part of the Tab chain.
 */
#include "settings/SettingsPage.h"

#include "settings/SettingsControls.h"
#include "widgets/KeyboardControl.h"

#include <QCheckBox>

#include <utility>

SettingsPage::SettingsPage(QWidget *parent, const char *name, const QSize &designSize) : QWidget(parent)
{
    setObjectName(QLatin1String(name));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    setProperty("pxBackground", true);
    // Controls are placed at the design size; their locks follow the page from there.
    resize(designSize);
    // The locks are made after the resize, so they start from the design size.
    m_locks = new Locks(this);
}

QList<QWidget *> SettingsPage::tabControls() const
{
    QList<QWidget *> out;
    // Only direct children count, so controls nested inside another control stay out of the page's
    // Tab chain.
    for (QWidget *w : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus)
            out << w;
    return inReadingOrder(out);
}

void SettingsPage::Open()
{
    // Each step is guarded on its own, so one step that throws does not stop the steps after it.
    for (const Opening &o : std::as_const(m_openings))
        SettingsControls::guarded(o.where, o.step);
}

QCheckBox *SettingsPage::addCheckBox(const char *name, const QString &caption, const QPoint &at,
                                     std::function<void(QCheckBox *)> changed, const char *changedWhere,
                                     std::function<void(QCheckBox *)> opening, const char *openingWhere)
{
    QCheckBox *box = SettingsControls::makeCheckBox(this, name, caption);
    // Each check box has the fixed size 362 by 20 at its point.
    m_locks->place(box, QRect(at, QSize(362, 20)), Locks::Left | Locks::Top);
    // The handler runs only for user changes after Open, because each opening step blocks the
    // box's signals.
    connect(box, &QCheckBox::toggled, this,
            [box, changed, changedWhere] { SettingsControls::guarded(changedWhere, [&] { changed(box); }); });
    addOpening(
        [box, opening] {
            // Blocking the box's signals keeps toggled, and with it the change handler, from
            // firing while the opening step sets the stored value.
            const QSignalBlocker quiet(box);
            opening(box);
        },
        openingWhere);
    return box;
}

void SettingsPage::addOpening(std::function<void()> step, const char *where)
{
    // Only the pointer is kept, so where must outlive the page, as a string literal does.
    m_openings.append(Opening{std::move(step), where});
}
