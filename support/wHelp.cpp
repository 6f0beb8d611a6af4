#include "support/wHelp.h"

#include "core/Language.h"

wHelp::wHelp() : SingleWindow(this)
{
    setWindowTitle(Language::langAppName() + u' ' + Language::langMnuHelp());
}

void wHelp::HelpPageToShow(const QString &) {}
