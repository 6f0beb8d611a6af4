#pragma once

#include "platform/Guard.h"

#include <QCheckBox>
#include <QString>

#include <utility>

class QWidget;

namespace SettingsControls {

// Runs a control's handler under the exception guard, passing on a Boolean answer (false when the
// handler threw).
template <class F> bool guarded(const char *where, F &&handler)
{
    return Guard::answer(std::forward<F>(handler), where);
}

// A check box as the pages make them: named, captioned in plain text, transparent, no tooltip.
QCheckBox *makeCheckBox(QWidget *page, const char *name, const QString &caption);

} // namespace SettingsControls
