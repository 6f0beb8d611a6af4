#pragma once

#include <QString>

// The values the update check shares between the main window and the update window.
namespace ModuleUpdater {
// The running version, "major.minor.bug"; empty until InitUpdateValues.
extern QString CurAppVersion;
// The address of the version file; empty until InitUpdateValues.
extern QString AppUpdateURL;
// True once the update window has opened in this run.
extern bool UpdateWindowShown;

// Sets CurAppVersion and AppUpdateURL. The address is https on the build's update host;
// PURVANEX_UPDATE_URL replaces the whole address (tests point it at a loopback server).
void InitUpdateValues();
} // namespace ModuleUpdater
