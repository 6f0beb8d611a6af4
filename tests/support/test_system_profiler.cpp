/*
 * Runs the profiler executable from the bundle's tools directory as a separate process, with
 * PURVANEX_PROC_ROOT and PURVANEX_SYS_ROOT pointing it at fixture trees in temporary directories.
 * Each case writes cpuinfo, meminfo and sysfs files with the helpers, runs the SPHardwareDataType
 * report and compares the whole standard output with the frame that report builds. The checks
 * confirm that only lines with a source appear, that serial numbers and UUIDs never show up, and
 * that bad arguments end with a usage message.
 */
#include "MachineFixture.h"
#include "platform/Bundle.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The system_profiler stand-in, run as the real executable against fixture /proc and /sys trees.
class TestSystemProfiler : public QObject {
    Q_OBJECT

    struct Run {
        // -1 means the process did not finish within the wait or did not exit normally.
        int exitCode = -1;
        QString out, err;
    };

    // The report's expected text: its frame around the given "Label: value" lines.
    static QString report(const QStringList &lines)
    {
        // The frame always appears, even when no line has a source. Each line is indented by six
        // spaces, and one blank line ends the report.
        QString out = "Hardware:\n\n    Hardware Overview:\n\n";
        for (const QString &line : lines)
            out += "      " + line + "\n";
        return out + "\n";
    }

    static Run profiler(const QStringList &args, const QString &procRoot, const QString &sysRoot)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PURVANEX_PROC_ROOT", procRoot);
        env.insert("PURVANEX_SYS_ROOT", sysRoot);
        p.setProcessEnvironment(env);
        p.start(Bundle::toolsDir() + "/system_profiler", args);
        Run r;
        // A run that hangs fails its case through the -1 exit code after 20 seconds, instead of
        // blocking the test.
        if (!p.waitForFinished(20000))
            return r;
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Every CPU is given package 0, so the report counts one processor. The sibling list decides
    // whether threads share a core.
    static void writeCpuTopology(const QString &sys, int cpu, int core, const QByteArray &threads)
    {
        const QString base = QString("devices/system/cpu/cpu%1/topology/").arg(cpu);
        QVERIFY(writeFixture(sys, base + "core_id", QByteArray::number(core) + "\n"));
        QVERIFY(writeFixture(sys, base + "physical_package_id", "0\n"));
        QVERIFY(writeFixture(sys, base + "thread_siblings_list", threads + "\n"));
    }

    static void writeCache(const QString &sys, int index, int level, const QByteArray &type,
                           const QByteArray &size, const QByteArray &shared)
    {
        const QString base = QString("devices/system/cpu/cpu0/cache/index%1/").arg(index);
        QVERIFY(writeFixture(sys, base + "level", QByteArray::number(level) + "\n"));
        QVERIFY(writeFixture(sys, base + "type", type + "\n"));
        QVERIFY(writeFixture(sys, base + "size", size + "\n"));
        QVERIFY(writeFixture(sys, base + "shared_cpu_list", shared + "\n"));
    }

    // 16 GiB in 128 MiB blocks, and one offline block that is not counted.
    static void writeMemory(const QString &sys)
    {
        // Each of the 128 online blocks counts toward Memory, and the last block is written as
        // offline so it must be left out.
        QVERIFY(writeFixture(sys, "devices/system/memory/block_size_bytes", "8000000\n"));
        for (int i = 0; i <= 128; ++i)
            QVERIFY(writeFixture(sys, QString("devices/system/memory/memory%1/online").arg(i),
                                 i < 128 ? "1\n" : "0\n"));
    }

    // Identifiers that must never show.
    static void writeSecrets(const QString &sys)
    {
        QVERIFY(writeFixture(sys, "class/dmi/id/product_serial", "SERIAL-SECRET-1\n"));
        QVERIFY(writeFixture(sys, "class/dmi/id/board_serial", "SERIAL-SECRET-2\n"));
        QVERIFY(writeFixture(sys, "class/dmi/id/chassis_serial", "SERIAL-SECRET-3\n"));
        QVERIFY(writeFixture(sys, "class/dmi/id/product_uuid", "4c4c4544-0000-1111-2222-333344445555\n"));
    }

    static void verifyNoIdentifiers(const QString &out)
    {
        // The comparison ignores case, so labels such as "Serial Number" or "UUID" would fail it
        // just as the values would.
        for (const char *secret : {"SERIAL-SECRET", "4c4c4544", "deadbeef", "Serial", "UUID"})
            QVERIFY2(!out.contains(secret, Qt::CaseInsensitive), secret);
    }

private slots:
    void intelMachine()
    {
        QTemporaryDir proc, sys;
        QVERIFY(
            writeFixture(proc.path(), "cpuinfo", x86Cpuinfo("Intel(R) Core(TM) i7-8559U CPU @ 2.70GHz", 4)));
        QVERIFY(writeFixture(proc.path(), "meminfo", "MemTotal:       16000000 kB\n"));
        // Eight CPUs on four core ids, each sharing a core with the CPU four places away. This
        // gives four cores and turns Hyper-Threading on.
        for (int cpu = 0; cpu < 8; ++cpu)
            writeCpuTopology(sys.path(), cpu, cpu % 4,
                             QByteArray::number(cpu % 4) + "," + QByteArray::number(cpu % 4 + 4));
        // cpuinfo_max_freq is given in kHz, so this value becomes "4.5 GHz".
        QVERIFY(writeFixture(sys.path(), "devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4500000\n"));
        writeCache(sys.path(), 0, 1, "Data", "32K", "0,4");
        writeCache(sys.path(), 1, 1, "Instruction", "32K", "0,4");
        writeCache(sys.path(), 2, 2, "Unified", "256K", "0,4");
        writeCache(sys.path(), 3, 3, "Unified", "8192K", "0-7");
        writeMemory(sys.path());
        QVERIFY(writeFixture(sys.path(), "class/dmi/id/product_name", "Box 9000\n"));
        QVERIFY(writeFixture(sys.path(), "class/dmi/id/bios_version", "1.2.3\n"));
        writeSecrets(sys.path());

        const Run r = profiler({"SPHardwareDataType"}, proc.path(), sys.path());
        QCOMPARE(r.exitCode, 0);
        // meminfo alone would give slightly less than 16 GB, so "16 GB" shows that the online
        // memory blocks come before MemTotal. L2 is read as per core and L3 as shared, and both
        // are given in KB or MB.
        QCOMPARE(
            r.out,
            report({"Model Name: Box 9000", "Processor Name: Intel(R) Core(TM) i7-8559U CPU @ 2.70GHz",
                    "Processor Speed: 4.5 GHz", "Number of Processors: 1", "Total Number of Cores: 4",
                    "L2 Cache (per Core): 256 KB", "L3 Cache: 8 MB", "Hyper-Threading Technology: Enabled",
                    "Memory: 16 GB", "System Firmware Version: 1.2.3"}));
        verifyNoIdentifiers(r.out);
    }

    void linesWithoutSourceAreLeftOut()
    {
        // Only /proc: no sysfs topology, caches, DMI or memory blocks.
        QTemporaryDir proc, sys;
        QVERIFY(writeFixture(proc.path(), "cpuinfo", x86Cpuinfo("Some CPU", 2, "1800.000")));
        QVERIFY(writeFixture(proc.path(), "meminfo", "MemTotal:        7990000 kB\nMemFree:  1 kB\n"));
        // This placeholder product name produces no Model Name line.
        QVERIFY(writeFixture(sys.path(), "class/dmi/id/product_name", "To Be Filled By O.E.M.\n"));
        writeSecrets(sys.path());
        const Run r = profiler({"SPHardwareDataType"}, proc.path(), sys.path());
        QCOMPARE(r.exitCode, 0);
        // Without cpufreq the speed comes from the MHz value in cpuinfo (1800.000 becomes 1.8
        // GHz), and MemTotal is rounded to whole GB (7990000 kB becomes 8 GB).
        QCOMPARE(r.out,
                 report({"Processor Name: Some CPU", "Processor Speed: 1.8 GHz", "Number of Processors: 1",
                         "Total Number of Cores: 2", "Hyper-Threading Technology: Enabled", "Memory: 8 GB"}));

        // Nothing at all: the frame only.
        QTemporaryDir emptyProc, emptySys;
        const Run bare = profiler({"SPHardwareDataType"}, emptyProc.path(), emptySys.path());
        QCOMPARE(bare.exitCode, 0);
        // Empty trees are not an error: the exit code is 0 and the frame is printed with no lines.
        QCOMPARE(bare.out, report({}));
    }

    void armMachineNamesItsChip()
    {
        QTemporaryDir proc, sys;
        QVERIFY(writeFixture(proc.path(), "cpuinfo", armCpuinfo("0xd08")));
        for (int cpu = 0; cpu < 4; ++cpu)
            writeCpuTopology(sys.path(), cpu, cpu, QByteArray::number(cpu));
        // The device-tree model ends in a NUL byte, and the report shows the name without it.
        QVERIFY(writeFixture(sys.path(), "firmware/devicetree/base/model",
                             QByteArray("Pi Board 4 Rev 1.4\0", 19)));
        QVERIFY(writeFixture(sys.path(), "devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "1500000\n"));
        writeMemory(sys.path());
        writeSecrets(sys.path());
        const Run r = profiler({"SPHardwareDataType"}, proc.path(), sys.path());
        QCOMPARE(r.exitCode, 0);
        // ARM gives a Chip line in place of Processor Name, and this output has no speed,
        // processor count, cache or Hyper-Threading line, even though cpufreq is present.
        QCOMPARE(r.out, report({"Model Name: Pi Board 4 Rev 1.4", "Chip: ARM Cortex-A72",
                                "Total Number of Cores: 4", "Memory: 16 GB"}));
        verifyNoIdentifiers(r.out);
    }

    // Any argument that is not SPHardwareDataType fails the whole run, even when a known type
    // comes first, and the same goes for no argument at all.
    void unknownDataTypeIsAUsageError_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no data type") << QStringList{};
        QTest::newRow("unknown data type") << QStringList{"SPNoSuchDataType"};
        QTest::newRow("unknown after known") << QStringList{"SPHardwareDataType", "SPNoSuchDataType"};
        QTest::newRow("an option") << QStringList{"-xml"};
    }
    void unknownDataTypeIsAUsageError()
    {
        QFETCH(QStringList, args);
        QTemporaryDir proc, sys;
        const Run r = profiler(args, proc.path(), sys.path());
        QVERIFY(r.exitCode > 0);
        // A usage error writes nothing to standard output. The usage text goes to standard error
        // only.
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains("Usage"));
    }
};

QTEST_GUILESS_MAIN(TestSystemProfiler)
#include "test_system_profiler.moc"
