#pragma once

#include "settings/ARListBox.h"

#include <QLineEdit>

// The list's cell editor open now, or null; one closed just before may not be deleted yet, so the
// visible one it is.
inline QLineEdit *openCellEditor(const ARListBox *list)
{
    for (QLineEdit *e : list->viewport()->findChildren<QLineEdit *>())
        if (e->isVisible())
            return e;
    return nullptr;
}
