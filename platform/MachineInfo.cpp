/*
 * Answers questions about the hardware and the OS from the Linux proc and sys trees, whose roots
 * SystemRoots::current() gives, and from an os-release file. /proc/cpuinfo is split into key/value
 * blocks separated by blank lines, and only blocks with a processor key stand for CPUs. Nothing is
 * cached: each call reads its files again. Several answers take sysfs first and fall back to
 * cpuinfo or meminfo, ending in empty text or zero when neither source has the value.
 */
#include "platform/MachineInfo.h"

#include "platform/SystemRoots.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>

namespace MachineInfo {

namespace {

QString procPath(const QString &rel)
{
    return SystemRoots::current().proc + u'/' + rel;
}
QString sysPath(const QString &rel)
{
    return SystemRoots::current().sys + u'/' + rel;
}

// A file that cannot be opened reads as empty, which the callers below take as an absent value.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A one-line sysfs value, trimmed (device-tree strings end in a NUL).
QString readValue(const QString &path)
{
    QByteArray bytes = readAll(path);
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes).trimmed();
}

// /proc/cpuinfo: one key/value map per block.
using CpuBlock = QHash<QString, QString>;
// A line without a colon ends the current block when it is blank and is skipped otherwise. Keys
// are trimmed, and values lose only one leading space, so "model name\t: X" gives key "model name"
// and value "X". A last block with no blank line after it is kept too.
QList<CpuBlock> cpuinfo()
{
    QList<CpuBlock> blocks;
    CpuBlock block;
    for (const QString &line : QString::fromUtf8(readAll(procPath(QStringLiteral("cpuinfo")))).split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0) {
            if (line.trimmed().isEmpty() && !block.isEmpty())
                blocks << std::exchange(block, {});
            continue;
        }
        QString value = line.mid(colon + 1);
        if (value.startsWith(u' '))
            value.remove(0, 1);
        block.insert(line.left(colon).trimmed(), value);
    }
    if (!block.isEmpty())
        blocks << block;
    return blocks;
}

// Keeps the blocks that carry a processor key, so logicalCpuCount() counts one per listed CPU, and
// the other readers skip blocks that describe no single CPU.
QList<CpuBlock> processorBlocks()
{
    QList<CpuBlock> out;
    for (const CpuBlock &b : cpuinfo()) {
        if (b.contains(QStringLiteral("processor")))
            out << b;
    }
    return out;
}

QString armName(const QString &implementerText, const QString &partText)
{
    bool ok1 = false, ok2 = false;
    const int implementer = implementerText.toInt(&ok1, 0);
    const int part = partText.toInt(&ok2, 0);
    static const QHash<int, QString> implementers = {
        {0x41, QStringLiteral("ARM")},       {0x42, QStringLiteral("Broadcom")},
        {0x43, QStringLiteral("Cavium")},    {0x46, QStringLiteral("Fujitsu")},
        {0x48, QStringLiteral("HiSilicon")}, {0x4e, QStringLiteral("NVIDIA")},
        {0x51, QStringLiteral("Qualcomm")},  {0x61, QStringLiteral("Apple")},
        {0xc0, QStringLiteral("Ampere")},
    };
    static const QHash<int, QString> armParts = {
        {0xd03, QStringLiteral("Cortex-A53")},  {0xd04, QStringLiteral("Cortex-A35")},
        {0xd05, QStringLiteral("Cortex-A55")},  {0xd07, QStringLiteral("Cortex-A57")},
        {0xd08, QStringLiteral("Cortex-A72")},  {0xd09, QStringLiteral("Cortex-A73")},
        {0xd0a, QStringLiteral("Cortex-A75")},  {0xd0b, QStringLiteral("Cortex-A76")},
        {0xd0c, QStringLiteral("Neoverse-N1")}, {0xd0d, QStringLiteral("Cortex-A77")},
        {0xd40, QStringLiteral("Neoverse-V1")}, {0xd41, QStringLiteral("Cortex-A78")},
        {0xd44, QStringLiteral("Cortex-X1")},   {0xd46, QStringLiteral("Cortex-A510")},
        {0xd47, QStringLiteral("Cortex-A710")}, {0xd48, QStringLiteral("Cortex-X2")},
        {0xd49, QStringLiteral("Neoverse-N2")}, {0xd4f, QStringLiteral("Neoverse-V2")},
    };
    if (!ok1)
        return {};
    // Base 0 lets toInt read hex such as "0x41". An unknown implementer shows as its hex code.
    // Parts are named only for implementer 0x41 and are otherwise given as three hex digits:
    // implementer "0x51" with part "0x803" gives "Qualcomm 0x803". Without a readable implementer
    // the result is empty.
    QString name = implementers.value(
        implementer, QStringLiteral("Arm implementer 0x%1").arg(implementer, 2, 16, QChar(u'0')));
    if (ok2)
        name += u' ' + (implementer == 0x41 && armParts.contains(part)
                            ? armParts.value(part)
                            : QStringLiteral("0x%1").arg(part, 3, 16, QChar(u'0')));
    return name;
}

// Matches, ignoring case and surrounding space, the empty text and the listed filler values, so
// dmi() turns those into empty text.
bool isPlaceholder(const QString &value)
{
    static const QRegularExpression placeholder(
        QStringLiteral("^(|none|n/a|not specified|not applicable|default string|to be filled by o\\.e\\.m\\.|"
                       "system product name)$"),
        QRegularExpression::CaseInsensitiveOption);
    return placeholder.match(value.trimmed()).hasMatch();
}

QString dmi(const QString &name)
{
    const QString v = readValue(sysPath(QStringLiteral("class/dmi/id/") + name));
    return isPlaceholder(v) ? QString() : v;
}

// The cpuN folders of sysfs.
QStringList cpuDirs()
{
    // Only cpu followed by digits matches, so sibling folders such as cpufreq or cpuidle are
    // skipped.
    static const QRegularExpression cpuN(QStringLiteral("^cpu[0-9]+$"));
    QStringList out;
    const QDir dir(sysPath(QStringLiteral("devices/system/cpu")));
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (cpuN.match(name).hasMatch())
            out << dir.filePath(name);
    }
    return out;
}

// Parses a size like "2048K" or "16M".
quint64 parseSize(const QString &text)
{
    // A K, M or G suffix, in either case, multiplies by a power of 1024: "2048K" gives 2097152. A
    // text that is not then a whole number, empty included, gives 0.
    QString t = text.trimmed().toUpper();
    quint64 factor = 1;
    if (t.endsWith(u'K'))
        factor = 1024;
    else if (t.endsWith(u'M'))
        factor = 1024 * 1024;
    else if (t.endsWith(u'G'))
        factor = 1024ull * 1024 * 1024;
    if (factor != 1)
        t.chop(1);
    bool ok = false;
    const quint64 n = t.toULongLong(&ok);
    return ok ? n * factor : 0;
}

} // namespace

QString osName()
{
    // PURVANEX_OS_RELEASE names the file to read; otherwise /etc/os-release is used, or
    // /usr/lib/os-release when the first is absent. If the file cannot be opened, the kernel's
    // name and version stand in.
    QString file = qEnvironmentVariable("PURVANEX_OS_RELEASE");
    if (file.isEmpty())
        file = QFile::exists(QStringLiteral("/etc/os-release")) ? QStringLiteral("/etc/os-release")
                                                                : QStringLiteral("/usr/lib/os-release");
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QSysInfo::kernelType() == QLatin1String("linux")
                   ? QStringLiteral("Linux ") + QSysInfo::kernelVersion()
                   : QSysInfo::prettyProductName();
    QHash<QString, QString> fields;
    for (const QString &line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0 || line.startsWith(u'#'))
            continue;
        // Values are shell words: quoted with ' or ", backslash escapes inside double quotes.
        const QString raw = line.mid(eq + 1).trimmed();
        QString value;
        QChar quote;
        // A quote opens only outside quotes and closes only on the same character. A backslash
        // takes the next character as it is, except inside single quotes, so "Foo \"X\"" in double
        // quotes gives Foo "X".
        for (qsizetype i = 0; i < raw.size(); ++i) {
            const QChar c = raw.at(i);
            if (!quote.isNull() && c == quote)
                quote = QChar();
            else if (quote.isNull() && (c == u'"' || c == u'\''))
                quote = c;
            else if (c == u'\\' && quote != u'\'' && i + 1 < raw.size())
                value += raw.at(++i);
            else
                value += c;
        }
        fields.insert(line.left(eq).trimmed(), value);
    }
    // A missing NAME reads as Linux, and VERSION_ID is added only when present: NAME=X with
    // VERSION_ID=1 gives "X 1".
    const QString name = fields.value(QStringLiteral("NAME"), QStringLiteral("Linux"));
    const QString version = fields.value(QStringLiteral("VERSION_ID"));
    return version.isEmpty() ? name : name + u' ' + version;
}

// Any block with a CPU implementer key, the field armName() reads, means ARM. Only when cpuinfo
// yields no blocks at all does Qt's architecture name decide, so blocks without that key give
// false.
bool isARM()
{
    const QList<CpuBlock> blocks = cpuinfo();
    if (blocks.isEmpty())
        return QSysInfo::currentCpuArchitecture().startsWith(QLatin1String("arm"));
    for (const CpuBlock &b : blocks) {
        if (b.contains(QStringLiteral("CPU implementer")))
            return true;
    }
    return false;
}

// Takes each processor block's model name, or armName() when it has none. Repeats are dropped but
// first-seen order is kept, so CPUs of two kinds give, for example, "ARM Cortex-A76 / ARM
// Cortex-A55".
QString CPUBrandString()
{
    QStringList names;
    for (const CpuBlock &b : processorBlocks()) {
        QString name = b.value(QStringLiteral("model name"));
        if (name.isEmpty())
            name = armName(b.value(QStringLiteral("CPU implementer")), b.value(QStringLiteral("CPU part")));
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    return names.join(QStringLiteral(" / "));
}

// The DMI product name comes first; without it, the device-tree model is used, whose trailing NUL
// readValue() strips.
QString modelName()
{
    const QString product = dmi(QStringLiteral("product_name"));
    if (!product.isEmpty())
        return product;
    return readValue(sysPath(QStringLiteral("firmware/devicetree/base/model")));
}

QString firmwareVersion()
{
    return dmi(QStringLiteral("bios_version"));
}

int logicalCpuCount()
{
    return int(processorBlocks().size());
}

int physicalCoreCount()
{
    // A core is keyed by package id and core id together, because core ids repeat across packages:
    // two packages, each with a core 0, count as two.
    QSet<QString> cores;
    for (const QString &dir : cpuDirs()) {
        const QString core = readValue(dir + QStringLiteral("/topology/core_id"));
        if (!core.isEmpty())
            cores.insert(readValue(dir + QStringLiteral("/topology/physical_package_id")) + u':' + core);
    }
    if (!cores.isEmpty())
        return int(cores.size());
    // No topology in sysfs: cores per package from cpuinfo.
    QHash<QString, int> perPackage;
    // cpu cores gives the count per package, so the value is kept once per physical id and the
    // packages are summed; blocks lacking physical id share the empty key.
    for (const CpuBlock &b : processorBlocks()) {
        const int n = b.value(QStringLiteral("cpu cores")).toInt();
        if (n > 0)
            perPackage.insert(b.value(QStringLiteral("physical id")), n);
    }
    int total = 0;
    for (int n : perPackage)
        total += n;
    return total;
}

int packageCount()
{
    QSet<QString> packages;
    for (const QString &dir : cpuDirs()) {
        const QString id = readValue(dir + QStringLiteral("/topology/physical_package_id"));
        // Ids starting with a dash are skipped as if absent.
        if (!id.isEmpty() && !id.startsWith(u'-'))
            packages.insert(id);
    }
    if (packages.isEmpty()) {
        for (const CpuBlock &b : processorBlocks()) {
            if (b.contains(QStringLiteral("physical id")))
                packages.insert(b.value(QStringLiteral("physical id")));
        }
    }
    return int(packages.size());
}

quint64 cpuMaxFrequencyKHz()
{
    // Only cpu0 is read from sysfs, in kHz. The fallback takes cpu MHz from the first processor
    // block and rounds it: 2399.998 MHz gives 2399998 kHz.
    const quint64 khz =
        readValue(sysPath(QStringLiteral("devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))).toULongLong();
    if (khz > 0)
        return khz;
    const QList<CpuBlock> blocks = processorBlocks();
    const double mhz = blocks.isEmpty() ? 0 : blocks.first().value(QStringLiteral("cpu MHz")).toDouble();
    return quint64(mhz * 1000 + 0.5);
}

QList<Cache> caches()
{
    const QString cpu0 = sysPath(QStringLiteral("devices/system/cpu/cpu0"));
    // A cache counts as per core when the text of its CPU list equals cpu0's own thread-sibling
    // list; with no sibling list, cpu0 alone ("0") is assumed.
    QString ownThreads = readValue(cpu0 + QStringLiteral("/topology/thread_siblings_list"));
    if (ownThreads.isEmpty())
        ownThreads = QStringLiteral("0");
    QList<Cache> out;
    const QDir dir(cpu0 + QStringLiteral("/cache"));
    for (const QString &index : dir.entryList({QStringLiteral("index*")}, QDir::Dirs, QDir::Name)) {
        const QString base = dir.filePath(index) + u'/';
        Cache c;
        c.level = readValue(base + QStringLiteral("level")).toInt();
        c.sizeBytes = parseSize(readValue(base + QStringLiteral("size")));
        // Only unified caches of level 2 and up with a known size are kept, so split level-1
        // caches never appear.
        if (c.level < 2 || c.sizeBytes == 0 ||
            readValue(base + QStringLiteral("type")) != QLatin1String("Unified"))
            continue;
        c.perCore = readValue(base + QStringLiteral("shared_cpu_list")) == ownThreads;
        out << c;
    }
    std::sort(out.begin(), out.end(), [](const Cache &a, const Cache &b) { return a.level < b.level; });
    return out;
}

quint64 physicalMemoryBytes()
{
    const QString memory = sysPath(QStringLiteral("devices/system/memory"));
    bool ok = false;
    // block_size_bytes is hex text: "8000000" is 128 MiB, so 64 counted blocks give 8 GiB.
    const quint64 blockSize = readValue(memory + QStringLiteral("/block_size_bytes")).toULongLong(&ok, 16);
    if (ok && blockSize > 0) {
        quint64 blocks = 0;
        const QDir dir(memory);
        for (const QString &name : dir.entryList({QStringLiteral("memory*")}, QDir::Dirs)) {
            // A block whose online file is missing or reads 1 is counted; any other value leaves
            // it out.
            const QString online = readValue(dir.filePath(name) + QStringLiteral("/online"));
            if (online.isEmpty() || online == QLatin1String("1"))
                ++blocks;
        }
        if (blocks > 0)
            return blocks * blockSize;
    }
    // Fallback: MemTotal from meminfo, in kB, times 1024; zero when neither source answers.
    static const QRegularExpression memTotal(QStringLiteral("^MemTotal:\\s*(\\d+)\\s*kB"),
                                             QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m =
        memTotal.match(QString::fromLatin1(readAll(procPath(QStringLiteral("meminfo")))));
    return m.hasMatch() ? m.captured(1).toULongLong() * 1024 : 0;
}

} // namespace MachineInfo
