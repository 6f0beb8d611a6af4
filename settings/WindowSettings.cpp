#include "settings/WindowSettings.h"

#include "core/Language.h"

WindowSettings::WindowSettings() : SingleWindow(this)
{
    setWindowTitle(Language::langMnuSettings());
    resize(402, 290);
}
