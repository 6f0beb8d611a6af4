#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Fixture trees in place of /proc and /sys: files written below a root folder.
inline bool writeFixture(const QString &root, const QString &relPath, const QByteArray &content)
{
    const QString path = root + u'/' + relPath;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(content) == content.size();
}

// /proc/cpuinfo of an x86 machine with one package of `cores` cores and two threads per core.
inline QByteArray x86Cpuinfo(const QByteArray &modelName, int cores, const QByteArray &mhz = "2700.000")
{
    QByteArray out;
    for (int i = 0; i < cores * 2; ++i) {
        out += "processor\t: " + QByteArray::number(i) +
               "\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n"
               "model name\t: " +
               modelName + "\ncpu MHz\t\t: " + mhz +
               "\nphysical id\t: 0\nsiblings\t: " + QByteArray::number(cores * 2) +
               "\ncore id\t\t: " + QByteArray::number(i % cores) +
               "\ncpu cores\t: " + QByteArray::number(cores) + "\nflags\t\t: fpu vme ht\n\n";
    }
    return out;
}

// /proc/cpuinfo of a 64-bit Arm machine with four cores of one part, and the board's serial.
inline QByteArray armCpuinfo(const QByteArray &part)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        out += "processor\t: " + QByteArray::number(i) +
               "\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd\n"
               "CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: " +
               part + "\nCPU revision\t: 3\n\n";
    }
    return out + "Hardware\t: BCM2835\nRevision\t: c03114\nSerial\t\t: 10000000deadbeef\nModel\t\t: Board\n";
}
