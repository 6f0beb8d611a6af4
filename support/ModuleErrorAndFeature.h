#pragma once

#include "core/TextModule.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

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

// The texts of the e-mails, looked up under "ModuleErrorAndFeature.<name>".
#define PX_TEXT(name, dflt) PX_DECLARE_TEXT(name, dflt)
#include "support/ModuleErrorAndFeatureTexts.inc"
#undef PX_TEXT

// The maker's support mailbox that both e-mails go to.
extern const QString SupportAddress;

// The latest hardware report of GetHWDetails.
extern QString ReportString;
// The report on the displays, screens, hardware, memory and graphics acceleration that ends a support
// e-mail. Runs two system_profiler commands; a failed display report is announced in a message box.
QString GetHWDetails();
// The screens as the windowing system reports them; stands in for an empty display report.
QString GetScreenDetails();

// Composes the feature-request e-mail and hands it to the mail program.
void SendFeatureRequest();
// Builds the hardware report, composes the support e-mail ("Error Report") and hands it over.
void SendSupportRequest();

// The two e-mails as mailto addresses (what the Send functions hand over). The texts travel as the
// subject and body fields of the address, each percent-encoded, so nothing in them can add fields.
QUrl featureRequestAddress();
QUrl supportRequestAddress(const QString &hardwareReport);
// "Locale: de_DE  Deutsch (Deutschland)": the user's locale and its own name for itself.
QString localeLine();
} // namespace ModuleErrorAndFeature
