#include "settings/ToolbarSettings.h"

#include "core/Language.h"
#include "core/Pictures.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>

ToolbarSettings::ToolbarSettings(QWidget *parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The toolbar is part of the window, not an optional panel the user could hide.
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setEnabled(false);
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);

    tbNotify = addButton("tbNotify", Language::langNotify(), Language::langNotifyHelpTag(), Notify_icon32());
    tbNotify->setChecked(true);
    // A fixed text, not localized.
    tbDisk = addButton("tbDisk", QStringLiteral("Ext. HDD"), Language::langExtHDDHelpTag(), hdd32());
    tbDelete = addButton("tbDelete", Language::langDelete(), Language::langDeleteUserFiles(), clean32());
    tbUpdate = addButton("tbUpdate", Language::langUpdate(), QString(), ReloadBlue32());
}

QAction *ToolbarSettings::addButton(const char *name, const QString &caption, const QString &tooltip,
                                    const QPixmap &icon)
{
    auto *button = new QAction(this);
    button->setObjectName(QLatin1String(name));
    QString text = caption;
    button->setText(text.replace(u'&', QLatin1String("&&")));
    button->setEnabled(true);
    button->setCheckable(true);
    button->setToolTip(tooltip);
    button->setIcon(QIcon(icon));
    m_group->addAction(button);
    addAction(button);
    // A button without a tooltip shows none (Qt would show its caption instead).
    if (tooltip.isEmpty())
        widgetForAction(button)->installEventFilter(this);
    return button;
}

bool ToolbarSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip)
        return true;
    return QToolBar::eventFilter(watched, event);
}
