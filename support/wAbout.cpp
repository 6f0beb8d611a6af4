#include "support/wAbout.h"

#include "core/Language.h"

wAbout::wAbout() : SingleWindow(this)
{
    setWindowTitle(Language::langAbout());
    setFixedSize(600, 300);
}
