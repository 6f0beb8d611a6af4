/*
 * Finds the bundle's Contents folder once per process and builds every other bundle path from it.
 * fromExecutable climbs at most two levels from the executable's folder, looking for a folder
 * named Contents that holds Resources; contentsDir falls back to PURVANEX_CONTENTS and caches the
 * result, so changing that variable later has no effect.
 */
#include "platform/Bundle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Bundle {

static QString fromExecutable()
{
    QString exeDir;
    // Without an application object, applicationDirPath is not available, so the executable's
    // folder is read from the /proc link instead.
    if (QCoreApplication::instance())
        exeDir = QCoreApplication::applicationDirPath();
    else
        exeDir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
    QDir dir(exeDir);
    // MacOS/ sits directly below Contents; Helpers/<kind>/ two levels below.
    for (int up = 0; up < 2; ++up) {
        if (!dir.cdUp())
            break;
        if (dir.dirName() == QLatin1String("Contents") && dir.exists(QStringLiteral("Resources")))
            return dir.absolutePath();
    }
    return {};
}

QString contentsDir()
{
    static const QString dir = [] {
        QString found = fromExecutable();
        if (found.isEmpty())
            found = qEnvironmentVariable("PURVANEX_CONTENTS");
        return found;
    }();
    return dir;
}

QString resourcesDir()
{
    return contentsDir() + QStringLiteral("/Resources");
}
QString helpersDir()
{
    return contentsDir() + QStringLiteral("/Helpers");
}
QString workersDir()
{
    return helpersDir() + QStringLiteral("/Workers");
}
QString toolsDir()
{
    return helpersDir() + QStringLiteral("/Tools");
}
QString resourcePath(const QString &name)
{
    return resourcesDir() + u'/' + name;
}

void putToolsOnPath()
{
    const QString tools = toolsDir();
    QString path = qEnvironmentVariable("PATH");
    const QStringList parts = path.split(u':', Qt::SkipEmptyParts);
    // Only the first entry is compared, so calling this again does not add the folder a second
    // time.
    if (!parts.isEmpty() && parts.first() == tools)
        return;
    // With an empty PATH the result is the tools folder alone, without a trailing colon.
    qputenv("PATH", (tools + (path.isEmpty() ? QString() : u':' + path)).toLocal8Bit());
}

} // namespace Bundle
