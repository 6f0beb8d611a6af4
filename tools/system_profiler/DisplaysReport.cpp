/*
 * Builds the Graphics/Displays text report from the kernel's graphics tree in sysfs and, when
 * DISPLAY is set, from Qt's screen list. displaysReport lists the card folders under the drm class
 * folder of the SystemRoots sys root. For each card, cardEntry reads the device's vendor, driver
 * and ids, then passes each of the card's connector entries to connectorEntry, which reads status,
 * modes, enabled and edid and decodes the EDID with parseEdid. xScreensEntry is called last; it
 * sets process environment variables and may create a QGuiApplication. Files that cannot be read
 * count as empty, and every line helper drops empty values, so facts that are not known produce no
 * line.
 */
#include "DisplaysReport.h"

#include "platform/SystemRoots.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <memory>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array rather than an error, and callers take
    // empty to mean unknown.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString readLine(const QString &path)
{
    // Only the first line, trimmed: "connected\n" becomes "connected".
    return QString::fromUtf8(readFile(path)).section(u'\n', 0, 0).trimmed();
}

QString vendorName(const QString &pciVendor)
{
    static const QHash<QString, QString> names = {
        {QStringLiteral("0x8086"), QStringLiteral("Intel")},
        {QStringLiteral("0x1002"), QStringLiteral("AMD")},
        {QStringLiteral("0x10de"), QStringLiteral("NVIDIA")},
        {QStringLiteral("0x15ad"), QStringLiteral("VMware")},
        {QStringLiteral("0x1af4"), QStringLiteral("Red Hat")},
        {QStringLiteral("0x1b36"), QStringLiteral("Red Hat")},
        {QStringLiteral("0x1234"), QStringLiteral("QEMU")},
        {QStringLiteral("0x80ee"), QStringLiteral("VirtualBox")},
        {QStringLiteral("0x102b"), QStringLiteral("Matrox")},
        {QStringLiteral("0x1a03"), QStringLiteral("ASPEED")},
    };
    // Lower-cased so "0x10DE" matches the table too; an unknown id gives an empty string, and
    // cardEntry then shows the raw id.
    return names.value(pciVendor.toLower());
}

QString driverOf(const QString &deviceDir)
{
    // The last part of the driver link's target is the driver name; uevent's "DRIVER=" line is the
    // fallback, and mid(7) skips that prefix.
    const QString link = QFileInfo(deviceDir + QStringLiteral("/driver")).symLinkTarget();
    if (!link.isEmpty())
        return QFileInfo(link).fileName();
    for (const QString &line :
         QString::fromUtf8(readFile(deviceDir + QStringLiteral("/uevent"))).split(u'\n'))
        if (line.startsWith(QLatin1String("DRIVER=")))
            return line.mid(7).trimmed();
    return QString();
}

bool builtInConnector(const QString &type)
{
    // Decides both the fallback display name and the Display Type line.
    return type.startsWith(QLatin1String("eDP")) || type.startsWith(QLatin1String("LVDS")) ||
           type.startsWith(QLatin1String("DSI"));
}

// One connected output of a card, as lines of the report.
QString connectorEntry(const QString &dir, const QString &connector)
{
    // A disconnected or unreadable status gives an empty string, so the card lists nothing for
    // this connector.
    if (readLine(dir + QStringLiteral("/status")) != QLatin1String("connected"))
        return QString();
    // "HDMI-A-1" is the first HDMI-A output: the type is the name without its number.
    const QString type = connector.section(u'-', 0, -2);
    const EdidFacts edid = parseEdid(readFile(dir + QStringLiteral("/edid")));
    QString name = edid.monitorName;
    if (name.isEmpty())
        name = builtInConnector(type) ? QStringLiteral("Built-in Display") : QStringLiteral("Display");

    QString out = QStringLiteral("        ") + name + QStringLiteral(":\n");
    const auto line = [&out](const QString &label, const QString &value) {
        if (!value.isEmpty())
            out += QStringLiteral("          ") + label + QStringLiteral(": ") + value + u'\n';
    };
    const QString mode = readLine(dir + QStringLiteral("/modes"));
    // The first mode, e.g. "1920x1080", becomes "1920 x 1080"; the anchored prefix also matches a
    // suffixed mode like "1920x1080i". An empty modes file leaves out the line.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)")).match(mode);
    line(QStringLiteral("Resolution"),
         m.hasMatch() ? m.captured(1) + QStringLiteral(" x ") + m.captured(2) : QString());
    line(QStringLiteral("Display Type"),
         builtInConnector(type) ? QStringLiteral("Built-In") : QStringLiteral("External"));
    line(QStringLiteral("Connection Type"), type);
    const QString enabled = readLine(dir + QStringLiteral("/enabled"));
    // An empty enabled file gives no line, "enabled" gives Yes and any other text gives No.
    line(QStringLiteral("Online"), enabled.isEmpty()                     ? QString()
                                   : enabled == QLatin1String("enabled") ? QStringLiteral("Yes")
                                                                         : QStringLiteral("No"));
    line(QStringLiteral("Manufacturer"), edid.manufacturer);
    // A zero in either size byte means no size is known, and the line is skipped.
    if (edid.widthCm > 0 && edid.heightCm > 0)
        line(QStringLiteral("Physical Size"),
             QStringLiteral("%1 x %2 cm").arg(edid.widthCm).arg(edid.heightCm));
    return out;
}

QString cardEntry(const QString &drm, const QString &card)
{
    const QString device = drm + u'/' + card + QStringLiteral("/device");
    const QString vendorId = readLine(device + QStringLiteral("/vendor"));
    const QString vendor = vendorName(vendorId);
    const QString driver = driverOf(device);
    // Joined and trimmed so a missing part leaves no stray space: "Intel" and "i915" give "Intel
    // i915 graphics". With both empty the card's folder name, e.g. "card0", is used.
    QString model = QStringList{vendor, driver}.join(u' ').trimmed();
    model = model.isEmpty() ? card : model + QStringLiteral(" graphics");

    QString out = QStringLiteral("    ") + model + QStringLiteral(":\n\n");
    const auto line = [&out](const QString &label, const QString &value) {
        if (!value.isEmpty())
            out += QStringLiteral("      ") + label + QStringLiteral(": ") + value + u'\n';
    };
    line(QStringLiteral("Chipset Model"), model);
    line(QStringLiteral("Type"), QStringLiteral("GPU"));
    // A card without a readable PCI vendor file is reported as Built-In.
    line(QStringLiteral("Bus"), vendorId.isEmpty() ? QStringLiteral("Built-In") : QStringLiteral("PCI"));
    // A known id shows as "Intel (0x8086)", an unknown one bare, and no id gives no line.
    line(QStringLiteral("Vendor"), vendorId.isEmpty() ? QString()
                                   : vendor.isEmpty() ? vendorId
                                                      : vendor + QStringLiteral(" (") + vendorId + u')');
    line(QStringLiteral("Device ID"), readLine(device + QStringLiteral("/device")));
    line(QStringLiteral("Revision ID"), readLine(device + QStringLiteral("/revision")));
    line(QStringLiteral("Kernel Driver"), driver);

    QString displays;
    // Connector entries are named after the card, e.g. "card0-HDMI-A-1", and mid(card.size() + 1)
    // strips "card0-". The sort is by string, so "card0-DP-10" comes before "card0-DP-2".
    QStringList connectors =
        QDir(drm).entryList({card + QStringLiteral("-*")}, QDir::AllEntries | QDir::System);
    connectors.sort();
    for (const QString &entry : connectors)
        displays += connectorEntry(drm + u'/' + entry, entry.mid(card.size() + 1));
    // The Displays heading appears only when at least one connector is connected.
    if (!displays.isEmpty())
        out += QStringLiteral("      Displays:\n") + displays;
    return out + u'\n';
}

// The screens of the X server named by DISPLAY; none without one, or when it does not answer.
QString xScreensEntry()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QString();
    // Only X is asked; a server that does not answer leaves the off-screen platform, which is ignored.
    qputenv("QT_QPA_PLATFORM", "xcb;offscreen");
    // Turns off Qt's platform plugin logging so that a failed X connection writes nothing to the
    // tool's stderr.
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    // Static, because QGuiApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "system_profiler";
    static char *argv[] = {name, nullptr};
    std::unique_ptr<QGuiApplication> app;
    // An application that already exists is reused, and its platform was chosen before the
    // variables above were set. One made here is destroyed on return.
    if (!QGuiApplication::instance())
        app = std::make_unique<QGuiApplication>(argc, argv);
    // When xcb could not connect, Qt fell back to offscreen, and the whole X section is left out.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QString();
    QString out = QStringLiteral("    X Screen:\n\n      Displays:\n");
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *screen : QGuiApplication::screens()) {
        out += QStringLiteral("        ") + screen->name() + QStringLiteral(":\n");
        const auto line = [&out](const QString &label, const QString &value) {
            if (!value.isEmpty())
                out += QStringLiteral("          ") + label + QStringLiteral(": ") + value + u'\n';
        };
        // Device-independent size times the pixel ratio gives device pixels: 1280 x 720 at ratio 2
        // gives "2560 x 1440".
        const QSize px = screen->size() * screen->devicePixelRatio();
        line(QStringLiteral("Resolution"), QStringLiteral("%1 x %2").arg(px.width()).arg(px.height()));
        line(QStringLiteral("Framebuffer Depth"), QStringLiteral("%1-Bit Color").arg(screen->depth()));
        line(QStringLiteral("Main Display"),
             screen == primary ? QStringLiteral("Yes") : QStringLiteral("No"));
        // Rounded, so 59.94 shows as "60 Hz"; a rate of zero gives no line.
        if (screen->refreshRate() > 0)
            line(QStringLiteral("Refresh Rate"), QStringLiteral("%1 Hz").arg(qRound(screen->refreshRate())));
        line(QStringLiteral("Manufacturer"), screen->manufacturer());
        line(QStringLiteral("Model"), screen->model());
    }
    return out + u'\n';
}

} // namespace

EdidFacts parseEdid(const QByteArray &edid)
{
    EdidFacts facts;
    static const QByteArray header("\x00\xff\xff\xff\xff\xff\xff\x00", 8);
    // Less than the 128-byte base block, or a wrong header, returns facts with valid false and
    // every field empty or zero.
    if (edid.size() < 128 || !edid.startsWith(header))
        return facts;
    facts.valid = true;
    const auto byte = [&edid](int i) { return quint8(edid.at(i)); };
    // Three letters of five bits each, 1 = 'A'.
    const quint16 id = quint16(byte(8) << 8 | byte(9));
    for (int shift : {10, 5, 0}) {
        const int letter = (id >> shift) & 0x1f;
        if (letter >= 1 && letter <= 26)
            facts.manufacturer += QChar(u'A' + letter - 1);
    }
    // A letter outside 1 to 26 is not appended, so the code comes out short and is dropped whole.
    if (facts.manufacturer.size() != 3)
        facts.manufacturer.clear();
    facts.widthCm = byte(21);
    facts.heightCm = byte(22);
    // Four 18-byte descriptors; 0xFC holds the monitor's name (0xFF, the serial number, is skipped).
    for (int at = 54; at + 18 <= 126; at += 18) {
        if (byte(at) == 0 && byte(at + 1) == 0 && byte(at + 2) == 0 && byte(at + 3) == 0xFC) {
            QByteArray text = edid.mid(at + 5, 13);
            const int end = text.indexOf('\n');
            if (end >= 0)
                text.truncate(end);
            facts.monitorName = QString::fromLatin1(text).trimmed();
        }
    }
    return facts;
}

QString displaysReport()
{
    const QString drm = SystemRoots::current().sys + QStringLiteral("/class/drm");
    QStringList cards = QDir(drm).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    // Keeps only folders like "card0", dropping connector entries such as "card0-HDMI-A-1" and any
    // other names. The sort is by string, so "card10" comes before "card2".
    cards = cards.filter(QRegularExpression(QStringLiteral("^card\\d+$")));
    cards.sort();
    QString entries;
    for (const QString &card : cards)
        entries += cardEntry(drm, card);
    entries += xScreensEntry();
    // With no cards and no X screens the report is empty, and it has no heading.
    if (entries.isEmpty())
        return QString();
    return QStringLiteral("Graphics/Displays:\n\n") + entries;
}
