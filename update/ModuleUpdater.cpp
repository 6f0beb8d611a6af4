/*
 * Fills the update check's shared values: the running version built from the build's version
 * numbers, and the version file's address, which a non-empty environment variable replaces
 * outright.
 */
#include "update/ModuleUpdater.h"

#include "core/AppVersion.h"

namespace ModuleUpdater {

QString CurAppVersion;
QString AppUpdateURL;
bool UpdateWindowShown = false;

void InitUpdateValues()
{
    CurAppVersion = QString::number(AppVersion::MajorVersion) + u'.' +
                    QString::number(AppVersion::MinorVersion) + u'.' +
                    QString::number(AppVersion::BugVersion);
    // An empty variable counts as unset.
    const QString over = qEnvironmentVariable("PURVANEX_UPDATE_URL");
    AppUpdateURL =
        !over.isEmpty() ? over : QStringLiteral("https://" PX_UPDATE_HOST "/updates/purvanex.plist");
}

} // namespace ModuleUpdater
