/*
 * Checks the support hardware report and the per-screen details of ModuleErrorAndFeature on a
 * two-screen offscreen platform set up in main. initTestCase writes fake proc and sys trees into a
 * temporary directory and points SystemRoots at them. Each test either installs a FakeProfiler
 * that chooses the display text, exit code and hardware text, or uses none and runs the bundled
 * profiler tool from the path. Message boxes are captured into m_boxes, which is cleared before
 * each test. Cleanup removes the render node, so only the test that writes it sees the accelerator
 * line.
 */
#include "FakeProfiler.h"
#include "MachineFixture.h"
#include "platform/Bundle.h"
#include "platform/Dialogs.h"
#include "platform/SystemRoots.h"
#include "support/ModuleErrorAndFeature.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

using namespace ModuleErrorAndFeature;

// The hardware report of the support e-mail, on two off-screen screens, with a system_profiler whose
// answers the test chooses and with the real stand-in, over fixture /proc and /sys trees.
class TestHardwareReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    // Texts of the message boxes raised during the current test, in order.
    QStringList m_boxes;

    QString proc() const { return m_root.path() + "/proc"; }
    QString sys() const { return m_root.path() + "/sys"; }

    // The separator row of 54 asterisks that the report puts between sections.
    static QString sep() { return QString(54, '*'); }

private slots:
    void initTestCase()
    {
        // The expected report strings rely on exactly the two screens that main configures.
        QCOMPARE(QGuiApplication::screens().size(), 2);
        // Six cores with two threads each, and 16 GiB of memory in 128 MiB blocks.
        QVERIFY(writeFixture(proc(), "cpuinfo", x86Cpuinfo("Test CPU", 6)));
        QVERIFY(writeFixture(proc(), "meminfo", "MemTotal:       16000000 kB\n"));
        // Twelve logical CPUs map to core id cpu % 6 in one package, so cpu 0 and cpu 6 share core
        // 0, and the report counts 12 logical and 6 physical.
        for (int cpu = 0; cpu < 12; ++cpu) {
            const QString base = QString("devices/system/cpu/cpu%1/topology/").arg(cpu);
            QVERIFY(writeFixture(sys(), base + "core_id", QByteArray::number(cpu % 6) + "\n"));
            QVERIFY(writeFixture(sys(), base + "physical_package_id", "0\n"));
        }
        QVERIFY(writeFixture(sys(), "devices/system/memory/block_size_bytes", "8000000\n"));
        // All 128 memory blocks are marked online.
        for (int i = 0; i < 128; ++i)
            QVERIFY(writeFixture(sys(), QString("devices/system/memory/memory%1/online").arg(i), "1\n"));
        SystemRoots::Roots roots;
        roots.proc = proc();
        roots.sys = sys();
        // The roots are set once, after every file exists, and serve every test.
        SystemRoots::set(roots);
    }
    void init()
    {
        m_boxes.clear();
        // The handler records the text instead of showing a box, so the tests run unattended and
        // can assert on what was announced.
        Dialogs::setMessageBoxHandler([this](const QString &text) { m_boxes.append(text); });
    }
    void cleanup()
    {
        Dialogs::setMessageBoxHandler({});
        QFile::remove(sys() + "/class/drm/renderD128");
    }

    void reportHasItsRowsInOrder()
    {
        FakeProfiler profiler;
        QVERIFY(profiler.set("Graphics/Displays:\n    GPU\n", 0,
                             "Hardware:\n      Serial Number (system): C02X\n      Hardware UUID: 1234\n"
                             "      Model Name: Test Box\n"));
        // The expected text keeps only the Model Name line of the hardware answer; the serial
        // number and UUID lines the profiler printed must be left out.
        const QString expected =
            "My Hardware details:\n\nScreen count: 2\n\nGraphics/Displays:\n    GPU\n\n"
            "Screen 1 resolution: 1024x768 \u2022 32 Bit\n"
            "Screen 2 resolution: 533x400 \u2022 32 Bit\n" +
            sep() + "\nHardware:\n      Model Name: Test Box\n\n" +
            "Locgical cpu count: 12\nPhysical cpu count: 6\nInstalled memory: 16 GB\n\n" + sep() + "\n";
        QCOMPARE(GetHWDetails(), expected);
        // GetHWDetails also leaves its result in ReportString.
        QCOMPARE(ReportString, expected);
        QVERIFY(m_boxes.isEmpty());
        // A second report replaces the first; nothing accumulates.
        QCOMPARE(GetHWDetails(), expected);
    }

    void acceleratorLineOnlyWithRenderNode()
    {
        FakeProfiler profiler;
        QVERIFY(profiler.set("D\n", 0, "H\n"));
        // Before the render node file exists the report has no accelerator line, and writing the
        // empty file is enough to add it.
        QVERIFY(!GetHWDetails().contains("CoreImage"));
        QVERIFY(writeFixture(sys(), "class/drm/renderD128", ""));
        QVERIFY(GetHWDetails().endsWith("Installed memory: 16 GB\nCoreImage accelerator is available\n\n" +
                                        sep() + "\n"));
    }

    void failedDisplayReportIsAnnouncedAndStillUsed_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("box");
        QTest::addColumn<bool>("screenDetails");
        // A nonzero exit raises a box whether or not there is output. Output that is present
        // replaces the screen details. Empty output, even with exit code 0, gets the screen
        // details instead, without a box.
        QTest::newRow("error with output") << QByteArray("partial\n") << 2 << true << false;
        QTest::newRow("error without output") << QByteArray() << 127 << true << true;
        QTest::newRow("empty output") << QByteArray() << 0 << false << true;
    }
    void failedDisplayReportIsAnnouncedAndStillUsed()
    {
        QFETCH(QByteArray, output);
        QFETCH(int, exitCode);
        QFETCH(bool, box);
        QFETCH(bool, screenDetails);
        FakeProfiler profiler;
        QVERIFY(profiler.set(output, exitCode, ""));
        const QString report = GetHWDetails();
        QCOMPARE(m_boxes, box ? QStringList{"Can't create hardware report"} : QStringList{});
        // The Frame line comes from GetScreenDetails, so it shows whether the screen details
        // filled the display section.
        QCOMPARE(report.contains("\nFrame:  1024 x  768\n"), screenDetails);
        if (!screenDetails)
            QVERIFY(report.contains("Screen count: 2\n\npartial\n\n"));
        // An empty hardware overview leaves an empty line.
        QVERIFY(report.contains(sep() + "\n\nLocgical cpu count: "));
    }

    void screenDetailsDescribeEachScreen()
    {
        const QString details = GetScreenDetails();
        // Screen blocks are separated by blank lines; skipping empty parts drops the trailing one.
        const QStringList screens = details.split("\n\n", Qt::SkipEmptyParts);
        QCOMPARE(screens.size(), 2);
        QVERIFY(screens[0].startsWith("Frame:  1024 x  768\nVisible Frame:  1024 x  768\nDept: 32\n"));
        // Sizes are in the framework's points: 800 x 600 pixels at 1.5 pixels a point.
        QVERIFY(screens[1].startsWith("Frame:  533 x  400\n"));
        QVERIFY(screens[0].contains("\nName: First\n"));
        QVERIFY(screens[0].contains("\nResolution: 96, 96\n"));
        QVERIFY(screens[1].contains("\nDevice Pixel Ratio: 1.5\n"));
        // Neither brace appears anywhere in the details.
        QVERIFY(!details.contains('{') && !details.contains('}'));
        QVERIFY(details.endsWith("\n\n"));
        QVERIFY(!details.contains("Color space name"));
    }

    // The real stand-in: the display report of a fixture graphics card, without the monitor's serial.
    void realProfilerReportsFixtureDisplays()
    {
        // One card with a connected HDMI-A-1 connector offering one mode.
        const QString card = "class/drm/card0";
        QVERIFY(writeFixture(sys(), card + "/device/vendor", "0x8086\n"));
        QVERIFY(writeFixture(sys(), card + "/device/uevent", "DRIVER=i915\n"));
        QVERIFY(writeFixture(sys(), card + "-HDMI-A-1/status", "connected\n"));
        QVERIFY(writeFixture(sys(), card + "-HDMI-A-1/modes", "2560x1440\n"));
        QVERIFY(writeFixture(sys(), "class/dmi/id/product_serial", "SERIAL-SECRET\n"));
        // These variables give the profiler run by GetHWDetails the same trees; SystemRoots::set
        // only affects this process.
        qputenv("PURVANEX_PROC_ROOT", proc().toUtf8());
        qputenv("PURVANEX_SYS_ROOT", sys().toUtf8());
        const QString report = GetHWDetails();
        QVERIFY(m_boxes.isEmpty());
        QVERIFY2(report.contains("Screen count: 2\n\nGraphics/Displays:\n\n    Intel i915 graphics:\n"),
                 qPrintable(report));
        QVERIFY(report.contains("          Resolution: 2560 x 1440\n"));
        QVERIFY(report.contains("Hardware Overview:"));
        // The product serial written under dmi must not reach the report.
        QVERIFY(!report.contains("SERIAL-SECRET"));
    }
};

// Everything here must happen before QApplication is built, because the platform plugin and its
// screens are chosen at construction.
int main(int argc, char **argv)
{
    // Two screens of the off-screen platform, the second at twice the density.
    QTemporaryDir dir;
    QFile config(dir.path() + "/screens.json");
    // Exits with code 2, without running any test, when the screen config cannot be written.
    if (!config.open(QIODevice::WriteOnly))
        return 2;
    // The second screen's logicalDpi of 144 over a base of 96 yields the 1.5 device pixel ratio
    // and the 533 x 400 point size the tests expect.
    config.write(R"({"screens": [
        {"name": "First", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
        {"name": "Second", "x": 1024, "y": 0, "width": 800, "height": 600, "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1}
    ]})");
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toUtf8());
    // Puts the bundled tools on the path so that the profiler is found when no FakeProfiler is
    // installed.
    Bundle::putToolsOnPath();
    QApplication app(argc, argv);
    TestHardwareReport test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_hardware_report.moc"
