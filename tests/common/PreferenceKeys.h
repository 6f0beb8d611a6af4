#pragma once

#include <QStringList>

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
