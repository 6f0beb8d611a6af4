#include "update/VersionsCheckWindow.h"

#include "update/UpdateLanguage.h"

VersionsCheckWindow::VersionsCheckWindow() : SingleWindow(this)
{
    setWindowTitle(UpdateLanguage::langCheckForUpdate());
}
