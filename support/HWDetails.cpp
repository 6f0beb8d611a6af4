#include "support/ModuleErrorAndFeature.h"

#include "platform/Dialogs.h"
#include "platform/MachineInfo.h"
#include "platform/Shell.h"
#include "platform/SystemRoots.h"

#include <QDir>
#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

namespace ModuleErrorAndFeature {

QString ReportString;

namespace {

const QString E = QStringLiteral("\n");
const QString Separator = QString(54, u'*');

// A rectangle as the windowing kit writes one: "{{x, y}, {width, height}}".
QString rectText(const QRect &r)
{
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString withoutBraces(QString text)
{
    return text.remove(u'{').remove(u'}');
}

// "<label>: <width> x <height>" from the third and fourth numbers of the rectangle's text, blanks kept.
QString sizeLine(const QString &label, const QRect &r)
{
    const QStringList pieces = withoutBraces(rectText(r)).split(u',');
    return label + QStringLiteral(": ") + pieces.at(2) + QStringLiteral(" x ") + pieces.at(3) + E;
}

// The screen's own description, in a fixed key order. Serial numbers are left out.
QList<QPair<QString, QString>> deviceDescription(const QScreen *screen, int number)
{
    const QSizeF mm = screen->physicalSize();
    return {
        {QStringLiteral("Name"), screen->name()},
        {QStringLiteral("Manufacturer"), screen->manufacturer()},
        {QStringLiteral("Model"), screen->model()},
        {QStringLiteral("Resolution"), QStringLiteral("{%1, %2}")
                                           .arg(qRound(screen->logicalDotsPerInchX()))
                                           .arg(qRound(screen->logicalDotsPerInchY()))},
        {QStringLiteral("Physical Size"),
         QStringLiteral("{%1, %2}").arg(qRound(mm.width())).arg(qRound(mm.height()))},
        {QStringLiteral("Device Pixel Ratio"), QString::number(screen->devicePixelRatio())},
        {QStringLiteral("Refresh Rate"), QString::number(screen->refreshRate())},
        {QStringLiteral("Screen Number"), QString::number(number)},
    };
}

// Graphics acceleration: a render node of the kernel's graphics layer (what OpenGL and Vulkan drivers use).
bool hardwareAccelerated()
{
    const QDir drm(SystemRoots::current().sys + QStringLiteral("/class/drm"));
    return !drm.entryList({QStringLiteral("renderD*")}, QDir::AllEntries | QDir::System).isEmpty();
}

QString memoryFigure()
{
    const double gb = double(MachineInfo::physicalMemoryBytes()) / 1024.0 / 1024.0 / 1024.0;
    // Whole gigabytes with the locale's thousands separator.
    return QLocale().toString(gb, 'f', 0);
}

} // namespace

QString GetScreenDetails()
{
    QString r;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        r += sizeLine(QStringLiteral("Frame"), screen->geometry());
        r += sizeLine(QStringLiteral("Visible Frame"), screen->availableGeometry());
        r += QStringLiteral("Dept: ") + QString::number(screen->depth()) + E;
        for (const auto &entry : deviceDescription(screen, i + 1))
            r += entry.first + QStringLiteral(": ") + entry.second + E;
        // Qt reports no colour space per screen, so no "Color space name: " line is written.
        r += E;
    }
    return withoutBraces(r);
}

QString GetHWDetails()
{
    Shell sh;
    sh.Execute(QStringLiteral("system_profiler SPDisplaysDataType"));
    QString displays = sh.Result;
    // A command that could not run or crashed (-1) failed as much as one with an error status.
    if (sh.ErrorCode != 0)
        Dialogs::messageBox(QStringLiteral("Can't create hardware report"));
    if (displays.isEmpty())
        displays = GetScreenDetails();

    const QList<QScreen *> screens = QGuiApplication::screens();
    ReportString = QStringLiteral("My Hardware details:") + E + E + QStringLiteral("Screen count: ") +
                   QString::number(screens.size()) + E + E + displays + E;
    for (int i = 0; i < screens.size(); ++i) {
        const QScreen *screen = screens.at(i);
        ReportString += QStringLiteral("Screen %1 resolution: %2x%3 \u2022 %4 Bit")
                            .arg(i + 1)
                            .arg(screen->geometry().width())
                            .arg(screen->geometry().height())
                            .arg(screen->depth()) +
                        E;
    }
    ReportString += Separator + E;

    sh.Execute(QStringLiteral(
        "system_profiler SPHardwareDataType | grep -v 'Serial Number' | grep -v 'Hardware UUID:'"));
    const QString hardware = sh.Result;

    QString details =
        QStringLiteral("Locgical cpu count: ") + QString::number(MachineInfo::logicalCpuCount()) + E +
        QStringLiteral("Physical cpu count: ") + QString::number(MachineInfo::physicalCoreCount()) + E +
        QStringLiteral("Installed memory: ") + memoryFigure() + QStringLiteral(" GB") + E;
    if (hardwareAccelerated())
        details += QStringLiteral("CoreImage accelerator is available") + E;
    ReportString += hardware + E + details + E + Separator + E;
    return ReportString;
}

} // namespace ModuleErrorAndFeature
