/*
 * Writes one text colour into the foreground roles, and optionally the base role, across all three
 * colour groups.
 */
#include "platform/FixedColours.h"

#include <QPalette>
#include <QWidget>

void setFixedColours(QWidget *control, const QColor &text, const QColor &background)
{
    QPalette p = control->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Text, text);
        // An invalid background leaves the control's existing Base colour in every group.
        if (background.isValid())
            p.setColor(group, QPalette::Base, background);
    }
    control->setPalette(p);
}
