/*
 * Builds the settings window's page switcher as one exclusive group of four checkable actions,
 * each shown as a tool button. An event filter on every button widget handles arrow keys and
 * suppresses empty tooltips. followPressed runs whenever a button toggles, so only the pressed
 * button takes Tab focus. pressNeighbour moves the pressed button from the keyboard and from the
 * window's page keys.
 */
#include "settings/ToolbarSettings.h"

#include "core/Language.h"
#include "core/Pictures.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QKeyEvent>

#include <algorithm>

ToolbarSettings::ToolbarSettings(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The toolbar is part of the window, not an optional panel the user could hide.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Disabling the view action means the toolbar cannot be hidden through it.
    toggleViewAction()->setEnabled(false);
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);

    tbNotify = addButton("tbNotify", Language::langNotify(), Language::langNotifyHelpTag(), Notify_icon32());
    // tbNotify is checked before any toggled connection exists, so the constructor calls
    // followPressed itself at the end to set the first focus policies.
    tbNotify->setChecked(true);
    // A fixed text, not localized.
    tbDisk = addButton("tbDisk", QStringLiteral("Ext. HDD"), Language::langExtHDDHelpTag(), hdd32());
    tbDelete = addButton("tbDelete", Language::langDelete(), Language::langDeleteUserFiles(), clean32());
    tbUpdate = addButton("tbUpdate", Language::langUpdate(), QString(), ReloadBlue32());
    for (QAction *button : m_group->actions()) {
        // widgetForAction returns the button only after addAction, which addButton has already
        // done.
        widgetForAction(button)->installEventFilter(this);
        connect(button, &QAction::toggled, this, &ToolbarSettings::followPressed);
    }
    followPressed();
}

QList<QWidget *> ToolbarSettings::buttons() const
{
    QList<QWidget *> out;
    for (QAction *button : m_group->actions())
        out << widgetForAction(button);
    return out;
}

void ToolbarSettings::followPressed()
{
    // Focus is measured before the loop, so it is handed on only when one of the buttons held it.
    // A press made from code does not pull focus off a page control.
    const bool hadFocus = std::any_of(m_group->actions().cbegin(), m_group->actions().cend(),
                                      [this](QAction *a) { return widgetForAction(a)->hasFocus(); });
    for (QAction *button : m_group->actions()) {
        QWidget *w = widgetForAction(button);
        w->setFocusPolicy(button->isChecked() ? Qt::TabFocus : Qt::NoFocus);
        if (hadFocus && button->isChecked())
            w->setFocus(Qt::TabFocusReason);
    }
}

void ToolbarSettings::pressNeighbour(int step, bool wrap)
{
    const QList<QAction *> all = m_group->actions();
    const int count = int(all.size());
    // If nothing is checked, indexOf gives -1, so a step of 1 presses the first button.
    int next = int(all.indexOf(m_group->checkedAction())) + step;
    if (wrap)
        next = (next % count + count) % count;
    // Without wrap, a next of -1 or 4 fails the range test and nothing is pressed. The same button
    // is never triggered again.
    if (next >= 0 && next < count && all[next] != m_group->checkedAction())
        all[next]->trigger();
}

QAction *ToolbarSettings::addButton(const char *name, const QString &caption, const QString &tooltip,
                                    const QPixmap &icon)
{
    auto *button = new QAction(this);
    button->setObjectName(QLatin1String(name));
    QString text = caption;
    // Doubling each ampersand keeps Qt from reading it as an access key, so "A & B" shows as
    // written. The copy is needed because replace changes the string in place.
    button->setText(text.replace(u'&', QLatin1String("&&")));
    button->setEnabled(true);
    button->setCheckable(true);
    button->setToolTip(tooltip);
    button->setIcon(QIcon(icon));
    m_group->addAction(button);
    addAction(button);
    // A button without a tooltip shows none (Qt would show its caption instead).
    if (tooltip.isEmpty())
        widgetForAction(button)->setProperty("pxNoTooltip", true);
    return button;
}

bool ToolbarSettings::eventFilter(QObject *watched, QEvent *event)
{
    // Only buttons that addButton marked lose their tooltip event; the others show theirs as
    // usual.
    if (event->type() == QEvent::ToolTip && watched->property("pxNoTooltip").toBool())
        return true;
    if (event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            pressNeighbour(-1, false);
            // The key is consumed, so the tool button does not act on it as well. Space is not
            // caught here and reaches the focused button.
            return true;
        case Qt::Key_Right:
        case Qt::Key_Down:
            pressNeighbour(1, false);
            return true;
        default:
            break;
        }
    }
    return QToolBar::eventFilter(watched, event);
}
