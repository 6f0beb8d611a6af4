/*
 * Checks the version, platform and processor texts that the support module writes into its global
 * strings BuildString, PlatformString and CPUString. Version cases call buildStringFor directly or
 * MakeBuildString; platform and processor cases steer MakePlatformString through environment
 * variables that point it at a fixture os-release file, a fixture /proc tree and a PATH whose
 * first entry is a fake profiler script. Every case starts from init, which puts back the original
 * PATH, drops both file overrides and restores the system locale, so a case sees only what it sets
 * up itself.
 */
#include "MachineFixture.h"
#include "platform/Bundle.h"
#include "platform/MachineInfo.h"
#include "support/ModuleErrorAndFeature.h"

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

using namespace ModuleErrorAndFeature;

// The version, platform and processor texts.
class TestPlatformTexts : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // The PATH the test started with, saved once in initTestCase, so that init can restore it and
    // installFakeProfiler can append it after the fake directory.
    QByteArray m_path;

    QString dir(const QString &name) const { return m_dir.filePath(name); }

    // A system_profiler that prints the given report, and notes that it ran.
    void installFakeProfiler(const QByteArray &report)
    {
        // The script prints this file rather than holding the report inline, so any bytes of the
        // report reach standard output unchanged.
        QVERIFY(writeFixture(m_dir.path(), "fake/report", report));
        // The script leaves a file named "ran" beside itself, so a case can tell whether the
        // command was run at all. Any first argument other than SPHardwareDataType makes it exit
        // with an error and print nothing.
        QVERIFY(writeFixture(m_dir.path(), "fake/system_profiler",
                             "#!/bin/sh\n"
                             "touch \"$(dirname \"$0\")/ran\"\n"
                             "[ \"$1\" = SPHardwareDataType ] || exit 64\n"
                             "cat \"$(dirname \"$0\")/report\"\n"));
        // Without the owner's execute bit the script cannot be started from PATH.
        QFile::setPermissions(dir("fake/system_profiler"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A "ran" marker left by an earlier case would otherwise read as a run in this one.
        QFile::remove(dir("fake/ran"));
        // Putting the fake directory first means it is found before any real command of the same
        // name, while the rest of the original PATH still resolves /bin/sh and the tools the
        // script uses.
        qputenv("PATH", dir("fake").toUtf8() + ":" + m_path);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_path = qgetenv("PATH");
    }
    void init()
    {
        // Cases overwrite PATH, for example with "/nonexistent" or with the fake directory, and
        // that change must not carry over into the next case.
        qputenv("PATH", m_path);
        qunsetenv("PURVANEX_PROC_ROOT");
        qunsetenv("PURVANEX_OS_RELEASE");
        // The surroundings' formats again after a case in German.
        QLocale::setDefault(QLocale::system());
    }

    // Stage 1 adds ALPHA and stage 2 adds BETA. Stages 0, 3 and any unknown stage add nothing,
    // which leaves two spaces between the version and "64 Bit".
    void shortVersionText_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stage 0") << 0 << "Version: 2.10.0  64 Bit";
        QTest::newRow("alpha") << 1 << "Version: 2.10.0 ALPHA 64 Bit";
        QTest::newRow("beta") << 2 << "Version: 2.10.0 BETA 64 Bit";
        QTest::newRow("final") << 3 << "Version: 2.10.0  64 Bit";
        QTest::newRow("unknown stage") << 9 << "Version: 2.10.0  64 Bit";
    }
    void shortVersionText()
    {
        QFETCH(int, stage);
        QFETCH(QString, expected);
        // A first argument of 0 selects the short text, which uses no build time, so an invalid
        // QDateTime is enough.
        QCOMPARE(buildStringFor(0, 2, 10, 0, stage, QDateTime()), expected);
    }

    void fullVersionText()
    {
        const QDateTime built = QDateTime::fromSecsSinceEpoch(1665212056).toLocalTime();
        // With the German locale as default, the date and time appear in German form, which the
        // prefix check below relies on.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString full = buildStringFor(1, 10, 0, 12, 2, built);
        QVERIFY2(full.startsWith("Version: 10.0.12 Builddate: 08.10.22"), qPrintable(full));
        QVERIFY2(full.contains("06:54"), qPrintable(full));
        // The full text ends with the Qt version the test is compiled against.
        QVERIFY2(full.endsWith(QString("  Qt ") + QT_VERSION_STR), qPrintable(full));
        QVERIFY(!full.contains("64 Bit") && !full.contains("BETA"));
        // A first argument of 7 gives the same text as 1, so any nonzero kind selects the full
        // form.
        QCOMPARE(buildStringFor(7, 10, 0, 12, 2, built), full);
    }

    void makeBuildStringReplacesTheText()
    {
        // MakeBuildString overwrites the global BuildString on each call: 1 writes the full text
        // with a build date, and 0 then puts back the short one.
        MakeBuildString(1);
        QVERIFY(BuildString.startsWith("Version: 2.6.0 Builddate: "));
        MakeBuildString(0);
        QCOMPARE(BuildString, QString("Version: 2.6.0  64 Bit"));
    }

    // Each row is the contents of the os-release file that PURVANEX_OS_RELEASE points to. As the
    // rows show, NAME and VERSION_ID are joined, comments are skipped, single and double quotes
    // are removed and backslash escapes are undone. Without NAME the name falls back to "Linux".
    void platformText_data()
    {
        QTest::addColumn<QByteArray>("osRelease");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name and version")
            << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                          "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n")
            << "Platform: Debian GNU/Linux 12";
        QTest::newRow("unquoted, no version")
            << QByteArray("NAME=Arch\\ Linux\nID=arch\n") << "Platform: Arch Linux";
        QTest::newRow("quotes and escapes")
            << QByteArray("# comment\nNAME='Fedora Linux'\nVERSION_ID=\"39\"\n")
            << "Platform: Fedora Linux 39";
        QTest::newRow("escaped quote")
            << QByteArray("NAME=\"Odd \\\"Linux\\\"\"\nVERSION_ID=1.2\n") << "Platform: Odd \"Linux\" 1.2";
        QTest::newRow("no name") << QByteArray("VERSION_ID=5\n") << "Platform: Linux 5";
    }
    void platformText()
    {
        QFETCH(QByteArray, osRelease);
        QFETCH(QString, expected);
        QVERIFY(writeFixture(m_dir.path(), "os-release", osRelease));
        qputenv("PURVANEX_OS_RELEASE", dir("os-release").toUtf8());
        // A PATH with nothing on it keeps any profiler command from running, so only the platform
        // line is under test.
        qputenv("PATH", "/nonexistent");
        MakePlatformString();
        QCOMPARE(PlatformString, expected);
    }

    void platformTextWithoutOsRelease()
    {
        qputenv("PURVANEX_OS_RELEASE", dir("missing").toUtf8());
        qputenv("PATH", "/nonexistent");
        MakePlatformString();
        // When the os-release file is missing, the text still starts with "Platform: Linux " and
        // has more after that prefix than the prefix alone.
        QVERIFY2(PlatformString.startsWith("Platform: Linux ") && PlatformString.size() > 16,
                 qPrintable(PlatformString));
    }

    // Each row is the profiler's standard output. A "Processor Name" line gives the processor text
    // and a "Chip" line is used when that line is missing. If neither is present, or the output is
    // empty, CPUString stays empty.
    void processorTextFromTheProfiler_data()
    {
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<QString>("expected");
        const QByteArray head = "Hardware:\n\n    Hardware Overview:\n\n      Model Name: Box\n";
        QTest::newRow("processor line") << head + "      Processor Name: Quad-Core Intel Core i7\n"
                                                  "      Memory: 16 GB\n"
                                        << "CPU: Quad-Core Intel Core i7";
        QTest::newRow("chip line") << head + "      Chip: Apple M1\n"
                                   << "CPU: Apple M1";
        QTest::newRow("two lines") << head + "      Processor Name: Intel Xeon\n      Chip: Other\n"
                                   << "CPU: Intel Xeon\n      Chip";
        QTest::newRow("neither line") << head + "      Memory: 8 GB\n"
                                      << "";
        QTest::newRow("empty output") << QByteArray() << "";
        // The value ends at the next colon, so "Vendor: Model X" yields only "Vendor".
        QTest::newRow("colon in the name") << head + "      Processor Name: Vendor: Model X\n"
                                           << "CPU: Vendor";
    }
    void processorTextFromTheProfiler()
    {
        QFETCH(QByteArray, report);
        QFETCH(QString, expected);
        // The x86 cpuinfo names a different processor, so the expected value can only have come
        // from the profiler's output, never from /proc.
        QVERIFY(writeFixture(m_dir.path(), "proc/cpuinfo", x86Cpuinfo("Not This Name", 2)));
        qputenv("PURVANEX_PROC_ROOT", dir("proc").toUtf8());
        installFakeProfiler(report);
        MakePlatformString();
        // On an x86 cpuinfo the command must actually have been run, as the marker file shows.
        QVERIFY(QFile::exists(dir("fake/ran")));
        QCOMPARE(CPUString, expected);
    }

    void processorTextReadsStandardOutputOnly()
    {
        QVERIFY(writeFixture(m_dir.path(), "proc/cpuinfo", x86Cpuinfo("Not This Name", 2)));
        qputenv("PURVANEX_PROC_ROOT", dir("proc").toUtf8());
        installFakeProfiler({});
        // This overwrites the script that installFakeProfiler just wrote with one that prints only
        // to standard error. An empty CPUString therefore shows that standard error is never read
        // as the report.
        QVERIFY(writeFixture(m_dir.path(), "fake/system_profiler",
                             "#!/bin/sh\necho '      Processor Name: On Stderr' >&2\n"));
        MakePlatformString();
        QCOMPARE(CPUString, QString());
    }

    void processorTextWithoutProfiler()
    {
        QVERIFY(writeFixture(m_dir.path(), "proc/cpuinfo", x86Cpuinfo("Not This Name", 2)));
        qputenv("PURVANEX_PROC_ROOT", dir("proc").toUtf8());
        // This PATH is expected to hold no profiler command. With an x86 cpuinfo the processor
        // text then stays empty, while the platform line is still written.
        qputenv("PATH", "/usr/bin:/bin");
        MakePlatformString();
        QCOMPARE(CPUString, QString());
        QVERIFY(PlatformString.startsWith("Platform: "));
    }

    // On ARM the processor text comes from cpuinfo alone. A known CPU part becomes a core name, an
    // unknown part is shown as its hexadecimal code, and a "model name" is kept with its spaces.
    // Several kinds of core are joined with " / ".
    void armUsesTheBrandStringWithoutCommand_data()
    {
        QTest::addColumn<QByteArray>("cpuinfo");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known part") << armCpuinfo("0xd0b") << "CPU: ARM Cortex-A76";
        QTest::newRow("unknown part") << armCpuinfo("0xfff") << "CPU: ARM 0xfff";
        QTest::newRow("model name kept as is")
            << QByteArray(
                   "processor\t: 0\nmodel name\t:  ARMv7  Processor rev 4 (v7l) \nCPU implementer\t: 0x41\n")
            << "CPU:  ARMv7  Processor rev 4 (v7l) ";
        QTest::newRow("mixed cores") << QByteArray(armCpuinfo("0xd0b") +
                                                   "\nprocessor\t: 4\nCPU implementer\t: 0x41\n"
                                                   "CPU part\t: 0xd05\n")
                                     << "CPU: ARM Cortex-A76 / ARM Cortex-A55";
    }
    void armUsesTheBrandStringWithoutCommand()
    {
        QFETCH(QByteArray, cpuinfo);
        QFETCH(QString, expected);
        QVERIFY(writeFixture(m_dir.path(), "proc/cpuinfo", cpuinfo));
        qputenv("PURVANEX_PROC_ROOT", dir("proc").toUtf8());
        // The fake profiler is installed with a wrong name, so a run of it would show up both in
        // the marker file and in the result.
        installFakeProfiler("      Processor Name: Wrong\n");
        MakePlatformString();
        // The missing marker shows that the profiler command is never run for ARM cpuinfo.
        QVERIFY(!QFile::exists(dir("fake/ran")));
        QCOMPARE(CPUString, expected);
    }

    void thisMachineThroughTheStandInTool()
    {
        // The application's command line against the real stand-in and this machine's /proc.
        qputenv("PATH", Bundle::toolsDir().toUtf8() + ":" + m_path);
        MakePlatformString();
        const QString brand = MachineInfo::CPUBrandString();
        if (brand.isEmpty())
            QSKIP("this machine's /proc/cpuinfo names no processor");
        // Compares the result with MachineInfo's own brand string for this machine: on ARM it is
        // used exactly as read, and elsewhere with surrounding spaces trimmed.
        QCOMPARE(CPUString, "CPU: " + (MachineInfo::isARM() ? brand : brand.trimmed()));
    }
};

QTEST_GUILESS_MAIN(TestPlatformTexts)
#include "test_platform_texts.moc"
