#pragma once

#include "core/Module1.h"

#include <QStringList>

// The preference properties at their start values.
inline void resetPreferences()
{
    Module1::EnableDisabledHDD = Module1::EnableNotify = Module1::DeleteVBT5File = false;
    Module1::DeleteThumbsDB = Module1::DeleteUserSelectedFiles = Module1::CheckForUpdateOnStartup = false;
    Module1::PlaySound = true;
    Module1::DirFileList.clear();
    Module1::DirFileListItems.clear();
}

// The eight keys of the preferences file, in the order the file holds them.
inline const QStringList &preferenceKeys()
{
    static const QStringList keys{"EnableDisabledHDD",
                                  "EnableNotify",
                                  "DeleteVBT5File",
                                  "DeleteThumbsDB",
                                  "DeleteUserSelectedFiles",
                                  "CheckForUpdateOnStartup",
                                  "DirFileList",
                                  "PlaySound"};
    return keys;
}
