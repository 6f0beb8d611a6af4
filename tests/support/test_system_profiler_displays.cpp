/*
 * Runs the bundle's system_profiler tool as a child process, asks it for its displays report, and
 * compares the text it prints. Each test first writes a drm tree into a temporary directory with
 * writeFixture, and edid() builds the binary monitor blocks those trees hold. run() removes
 * DISPLAY and the Qt platform variable, so the tool can reach an X display only when one is passed
 * in. The X test starts its own server and is reported as unable to run when none starts.
 */
#include "MachineFixture.h"
#include "common/TestMain.h"
#include "common/XServer.h"
#include "platform/Bundle.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The display report of the system_profiler stand-in, run as the real executable over fixture
// /sys/class/drm trees, and against a real X server where one can be started.
class TestSystemProfilerDisplays : public QObject {
    Q_OBJECT

    static QString run(const QString &sysRoot, const QByteArray &display = QByteArray(),
                       int *exitCode = nullptr)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The tool is pointed at the fixture tree through this variable, and the fixtures sit at
        // class/drm below it.
        env.insert("PURVANEX_SYS_ROOT", sysRoot);
        // Both variables are cleared so that the display of the test run itself cannot leak into
        // the report. The X part is reached only through the explicit display argument.
        env.remove("DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        if (!display.isEmpty())
            env.insert("DISPLAY", QString::fromUtf8(display));
        p.setProcessEnvironment(env);
        p.start(Bundle::toolsDir() + "/system_profiler", {"SPDisplaysDataType"});
        // After 20 s the text "<timeout>" is returned, which no expected report equals. exitCode
        // is then left as the caller set it.
        if (!p.waitForFinished(20000))
            return "<timeout>";
        if (exitCode)
            *exitCode = p.exitCode();
        // Only standard output is compared, and whatever the tool writes to standard error is
        // dropped.
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // An EDID block of a 53 x 30 cm monitor by maker "ZXR" with a name and a serial-number descriptor.
    static QByteArray edid(const QByteArray &name, const QByteArray &serial)
    {
        // The block is 128 bytes, and every byte not set below stays zero.
        QByteArray e(128, '\0');
        const char header[] = {0, char(0xff), char(0xff), char(0xff), char(0xff), char(0xff), char(0xff), 0};
        e.replace(0, 8, QByteArray(header, 8));
        // Each letter becomes 1 to 26 in five bits: Z=26, X=24 and R=18 give 26<<10 | 24<<5 | 18 =
        // 27410 = 0x6B12. The two bytes are then written high byte first, 0x6B and then 0x12, and
        // the expected report reads them back as Manufacturer: ZXR.
        const quint16 id = quint16(('Z' - '@') << 10 | ('X' - '@') << 5 | ('R' - '@'));
        e[8] = char(id >> 8);
        e[9] = char(id & 0xff);
        e[12] = 0x78; // the numeric serial number: never shown
        e[13] = 0x56;
        // Width and height in centimetres, which the expected report shows as "Physical Size: 53 x
        // 30 cm".
        e[21] = 53;
        e[22] = 30;
        const auto descriptor = [&e](int at, char tag, QByteArray text) {
            // The text gets a newline and is then padded with spaces or cut to 13 bytes.
            // "SN0042SECRET" plus the newline is exactly 13 bytes, while "ZX Monitor 27" is
            // already 13, so its newline is cut off.
            text = (text + "\n").leftJustified(13, ' ', true);
            // Each 18-byte descriptor begins with five header bytes: three zeros, the tag and a
            // zero. The text fills the remaining 13 bytes.
            e.replace(at, 5, QByteArray("\0\0\0", 3) + QByteArray(1, tag) + QByteArray(1, '\0'));
            e.replace(at + 5, 13, text);
        };
        // The serial-number descriptor must never reach the report, and cardsAndConnectedDisplays
        // checks that SECRET is absent. The name descriptor at 90 becomes the display's heading.
        descriptor(72, char(0xff), serial);
        descriptor(90, char(0xfc), name);
        int sum = 0;
        for (int i = 0; i < 127; ++i)
            sum += quint8(e[i]);
        // The last byte makes all 128 bytes sum to 0 mod 256. For example, a sum of 200 gives 56.
        // The outer % 256 turns a sum that is already a multiple of 256 into 0 rather than 256.
        e[127] = char((256 - sum % 256) % 256);
        return e;
    }

private slots:
    void cardsAndConnectedDisplays()
    {
        QTemporaryDir sys;
        const QString drm = "class/drm/";
        // card0 gets a PCI identity (vendor, device, revision), and its uevent supplies the driver
        // name. These turn into the Vendor, Device ID, Revision ID and Kernel Driver lines.
        QVERIFY(writeFixture(sys.path(), drm + "card0/device/vendor", "0x8086\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0/device/device", "0x3e9b\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0/device/revision", "0x02\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0/device/uevent", "DRIVER=i915\nPCI_ID=8086:3E9B\n"));
        // Connector directories named card0-<type>-<n> belong to card0. The expected Connection
        // Type is the middle part of the name, here HDMI-A.
        QVERIFY(writeFixture(sys.path(), drm + "card0-HDMI-A-1/status", "connected\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0-HDMI-A-1/enabled", "enabled\n"));
        // Only the first mode listed is expected as the resolution, 1920 x 1080.
        QVERIFY(writeFixture(sys.path(), drm + "card0-HDMI-A-1/modes", "1920x1080\n1280x720\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0-HDMI-A-1/edid", edid("ZX Monitor 27", "SN0042SECRET")));
        // A disconnected connector has no entry at all in the expected report.
        QVERIFY(writeFixture(sys.path(), drm + "card0-DP-1/status", "disconnected\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0-eDP-1/status", "connected\n"));
        // Connected but disabled, so it is expected with Online: No. Its empty EDID gives no name,
        // so the heading is expected as Built-in Display, with no Manufacturer or Physical Size
        // lines.
        QVERIFY(writeFixture(sys.path(), drm + "card0-eDP-1/enabled", "disabled\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0-eDP-1/modes", "2880x1800\n"));
        QVERIFY(writeFixture(sys.path(), drm + "card0-eDP-1/edid", ""));
        // A platform device of a system on a chip: no PCI identity.
        QVERIFY(writeFixture(sys.path(), drm + "card1/device/uevent", "DRIVER=vc4-drm\n"));
        // renderD128 is not a card, and nothing of it is expected in the report.
        QVERIFY(writeFixture(sys.path(), drm + "renderD128/dev", "226:128\n"));

        // It starts at -1 so that a timed-out run, which leaves it unset, fails the comparison
        // below.
        int exitCode = -1;
        const QString out = run(sys.path(), QByteArray(), &exitCode);
        QCOMPARE(exitCode, 0);
        // Cards are expected in the order card0, card1, each followed by a blank line. card1 has
        // no vendor, device or revision lines, and its bus is expected as Built-In.
        QCOMPARE(out, QString("Graphics/Displays:\n\n"
                              "    Intel i915 graphics:\n\n"
                              "      Chipset Model: Intel i915 graphics\n"
                              "      Type: GPU\n"
                              "      Bus: PCI\n"
                              "      Vendor: Intel (0x8086)\n"
                              "      Device ID: 0x3e9b\n"
                              "      Revision ID: 0x02\n"
                              "      Kernel Driver: i915\n"
                              "      Displays:\n"
                              "        ZX Monitor 27:\n"
                              "          Resolution: 1920 x 1080\n"
                              "          Display Type: External\n"
                              "          Connection Type: HDMI-A\n"
                              "          Online: Yes\n"
                              "          Manufacturer: ZXR\n"
                              "          Physical Size: 53 x 30 cm\n"
                              "        Built-in Display:\n"
                              "          Resolution: 2880 x 1800\n"
                              "          Display Type: Built-In\n"
                              "          Connection Type: eDP\n"
                              "          Online: No\n"
                              "\n"
                              "    vc4-drm graphics:\n\n"
                              "      Chipset Model: vc4-drm graphics\n"
                              "      Type: GPU\n"
                              "      Bus: Built-In\n"
                              "      Kernel Driver: vc4-drm\n"
                              "\n"));
        QVERIFY(!out.contains("SECRET"));
    }

    void nothingKnownGivesEmptyReport()
    {
        QTemporaryDir sys;
        int exitCode = -1;
        // An empty sys root gives no output at all, not even the heading, and still exits with 0.
        QCOMPARE(run(sys.path(), QByteArray(), &exitCode), QString());
        QCOMPARE(exitCode, 0);
        // An X display that does not answer adds nothing either.
        QCOMPARE(run(sys.path(), ":4711"), QString());
    }

    void xScreenOfARunningServer()
    {
        XServer server;
        QString why;
        // When no X server can be started, the test is reported as unable to run, with the reason
        // start() gave.
        if (!server.start(&why, {}))
            PX_CANNOT_RUN(why);
        // An empty sys root, so everything after the heading comes from the X screen.
        QTemporaryDir sys;
        const QString out = run(sys.path(), server.display().toUtf8());
        QVERIFY2(out.startsWith("Graphics/Displays:\n\n    X Screen:\n\n      Displays:\n"), qPrintable(out));
        // These are the values expected of the server started above with an empty argument list.
        QVERIFY(out.contains("          Resolution: 1280 x 1024\n          Framebuffer Depth: 24-Bit Color\n"
                             "          Main Display: Yes\n"));
    }
};

PX_TEST_GUILESS_MAIN(TestSystemProfilerDisplays)
#include "test_system_profiler_displays.moc"
