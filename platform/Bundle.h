#pragma once

#include <QString>

// Locates the application bundle (Purvanex.app/Contents) from the running executable.
// Executables inside the bundle find it as the parent of their own folder's parent
// (MacOS/, Helpers/Workers/, Helpers/Tools/); anything else (tests) uses PURVANEX_CONTENTS.
namespace Bundle {
QString contentsDir();
QString resourcesDir();
QString helpersDir();
QString workersDir();
QString toolsDir();
QString resourcePath(const QString &name);
// Puts Helpers/Tools first on PATH so command lines find the stand-in tools.
void putToolsOnPath();
} // namespace Bundle
