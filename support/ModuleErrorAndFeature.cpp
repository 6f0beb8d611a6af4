/*
 * Builds the texts that describe the running program and the machine: BuildString from the
 * application's version data, and PlatformString and CPUString from the system. buildStringFor is
 * the pure part and takes its version data as arguments. MakeBuildString feeds it the
 * application's own values.
 */
#include "support/ModuleErrorAndFeature.h"

#include "core/AppVersion.h"
#include "platform/MachineInfo.h"
#include "platform/Shell.h"

#include <QLocale>

namespace ModuleErrorAndFeature {

QString BuildString;
QString PlatformString;
QString CPUString;

// The release name of the tool the application was built with.
static const QString buildToolRelease = QStringLiteral("Qt " QT_VERSION_STR);

QString buildStringFor(int mode, int major, int minor, int bug, int stageCode, const QDateTime &buildDate)
{
    QString s = QStringLiteral("Version: ") + QString::number(major) + u'.' + QString::number(minor) + u'.' +
                QString::number(bug);
    // The full form leaves out the stage. For example, mode 1 with version 2.6.0 gives "Version:
    // 2.6.0 Builddate: " followed by the date in the locale's short format, two spaces, and the Qt
    // release.
    if (mode != 0)
        return s + QStringLiteral(" Builddate: ") + QLocale().toString(buildDate, QLocale::ShortFormat) +
               QStringLiteral("  ") + buildToolRelease;
    // In short form, stage 1 gives "Version: 2.6.0 ALPHA 64 Bit" and stage 2 the BETA form. Any
    // other code gives two spaces before "64 Bit".
    switch (stageCode) {
    case 1:
        return s + QStringLiteral(" ALPHA 64 Bit");
    case 2:
        return s + QStringLiteral(" BETA 64 Bit");
    default:
        return s + QStringLiteral("  64 Bit");
    }
}

void MakeBuildString(int mode)
{
    BuildString = buildStringFor(mode, AppVersion::MajorVersion, AppVersion::MinorVersion,
                                 AppVersion::BugVersion, AppVersion::StageCode, AppVersion::BuildDateTime());
}

void MakePlatformString()
{
    PlatformString = QStringLiteral("Platform: ") + MachineInfo::osName();
    // On ARM the name comes from MachineInfo, and no shell command runs.
    if (MachineInfo::isARM()) {
        CPUString = QStringLiteral("CPU: ") + MachineInfo::CPUBrandString();
        return;
    }
    Shell sh;
    sh.Execute(QStringLiteral("system_profiler SPHardwareDataType| egrep 'Processor Name:|Chip:'"));
    // The name is what stands between the output's first and second colon.
    const QStringList pieces = sh.Result.split(u':');
    // For the output "Processor Name: X", the pieces are "Processor Name" and " X", so the result
    // is "CPU: X". Empty output gives one piece and leaves CPUString empty.
    CPUString = pieces.size() >= 2 ? QStringLiteral("CPU: ") + pieces.at(1).trimmed() : QString();
}

} // namespace ModuleErrorAndFeature
