/*
 * Builds the Hardware Overview text from MachineInfo queries, one indented "Label: value" line per
 * fact. Empty strings, zero counts and zero sizes are left out. Arm machines get a Chip line;
 * others get processor name, speed and package count plus a Hyper-Threading line. Three helpers
 * format speed, cache size and memory.
 */
#include "HardwareReport.h"

#include "platform/MachineInfo.h"

namespace {

// "2.6 GHz", "800 MHz".
QString speedText(quint64 khz)
{
    if (khz < 1000000)
        return QString::number((khz + 500) / 1000) + QStringLiteral(" MHz");
    QString ghz = QString::number(double(khz) / 1e6, 'f', 2);
    // Two decimals with trailing zeros dropped: 2600000 kHz gives "2.60", then "2.6"; 3000000 kHz
    // gives "3.00", then "3." and "3 GHz".
    while (ghz.endsWith(u'0'))
        ghz.chop(1);
    if (ghz.endsWith(u'.'))
        ghz.chop(1);
    return ghz + QStringLiteral(" GHz");
}

// "256 KB", "16 MB": megabytes when the size is a whole number of them.
QString cacheSizeText(quint64 bytes)
{
    const quint64 mb = 1024 * 1024;
    // 16777216 bytes gives "16 MB" and 262144 gives "256 KB"; 1572864 bytes is not a whole number
    // of megabytes, so it gives "1536 KB".
    if (bytes >= mb && bytes % mb == 0)
        return QString::number(bytes / mb) + QStringLiteral(" MB");
    return QString::number(bytes / 1024) + QStringLiteral(" KB");
}

// Installed memory rounded to whole gigabytes, "512 MB" below one.
QString memoryText(quint64 bytes)
{
    const double gb = double(bytes) / (1024.0 * 1024 * 1024);
    if (gb >= 1)
        return QString::number(qRound64(gb)) + QStringLiteral(" GB");
    return QString::number(qRound64(double(bytes) / (1024.0 * 1024))) + QStringLiteral(" MB");
}

} // namespace

QString hardwareReport()
{
    QString out = QStringLiteral("Hardware:\n\n    Hardware Overview:\n\n");
    const auto line = [&out](const QString &label, const QString &value) {
        if (!value.isEmpty())
            out += QStringLiteral("      ") + label + QStringLiteral(": ") + value + u'\n';
    };
    // Zero or a negative count gives an empty string, so its line is skipped.
    const auto count = [](int n) { return n > 0 ? QString::number(n) : QString(); };

    const bool arm = MachineInfo::isARM();
    line(QStringLiteral("Model Name"), MachineInfo::modelName());
    // Arm machines name their chip, others their processor and its speed and packages.
    if (arm) {
        line(QStringLiteral("Chip"), MachineInfo::CPUBrandString());
    } else {
        line(QStringLiteral("Processor Name"), MachineInfo::CPUBrandString());
        const quint64 khz = MachineInfo::cpuMaxFrequencyKHz();
        line(QStringLiteral("Processor Speed"), khz ? speedText(khz) : QString());
        line(QStringLiteral("Number of Processors"), count(MachineInfo::packageCount()));
    }
    const int cores = MachineInfo::physicalCoreCount();
    line(QStringLiteral("Total Number of Cores"), count(cores));
    for (const MachineInfo::Cache &c : MachineInfo::caches()) {
        // Each cache gets its own line, e.g. "L2 Cache (per Core): 256 KB", in the order
        // MachineInfo gives them.
        line(QStringLiteral("L%1 Cache%2")
                 .arg(c.level)
                 .arg(c.perCore ? QStringLiteral(" (per Core)") : QString()),
             cacheSizeText(c.sizeBytes));
    }
    const int logical = MachineInfo::logicalCpuCount();
    // Shown only for non-Arm machines with both counts known; more logical CPUs than cores gives
    // Enabled.
    if (!arm && cores > 0 && logical > 0)
        line(QStringLiteral("Hyper-Threading Technology"),
             logical > cores ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    const quint64 memory = MachineInfo::physicalMemoryBytes();
    line(QStringLiteral("Memory"), memory ? memoryText(memory) : QString());
    line(QStringLiteral("System Firmware Version"), MachineInfo::firmwareVersion());
    out += u'\n';
    return out;
}
