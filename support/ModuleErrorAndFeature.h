#pragma once

#include <QDateTime>
#include <QString>

// Texts that describe the running program and the machine, shared by the about window and the
// support e-mails.
namespace ModuleErrorAndFeature {
// "Version: 2.6.0  64 Bit" (short form) or "Version: 2.6.0 Builddate: ...  <build tool>" (full form).
extern QString BuildString;
// "Platform: " and the running system's name and version, e.g. "Platform: Debian GNU/Linux 12".
extern QString PlatformString;
// "CPU: " and the processor's name, or empty when it is not known.
extern QString CPUString;

// Mode 0 builds the short version text, any other mode the full one.
void MakeBuildString(int mode);
// Measures the system and the processor again and sets PlatformString, then CPUString.
void MakePlatformString();

// The version text for the given version data (MakeBuildString uses the application's own).
QString buildStringFor(int mode, int major, int minor, int bug, int stageCode, const QDateTime &buildDate);
} // namespace ModuleErrorAndFeature
