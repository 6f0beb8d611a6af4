#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// Facts about the running machine and system, read from /proc, /sys (roots as SystemRoots::current()
// gives them, so tests can use fixture trees) and os-release. A fact whose source is missing comes
// back empty or 0. Serial numbers and hardware UUIDs are never read.
namespace MachineInfo {

// The system's name and version from os-release ("Debian GNU/Linux 12"): NAME and VERSION_ID,
// else the kernel's. PURVANEX_OS_RELEASE names another os-release file.
QString osName();

// True on an Arm processor.
bool isARM();
// The processor's name: the model name of /proc/cpuinfo, on Arm else the implementer and the
// part ("ARM Cortex-A72"); distinct names of a mixed Arm system are joined with " / ".
QString CPUBrandString();

// The product name of the board (DMI), else the device tree's model; placeholders count as missing.
QString modelName();
// The firmware (BIOS) version (DMI).
QString firmwareVersion();

int logicalCpuCount();   // processors the kernel runs on
int physicalCoreCount(); // distinct cores
int packageCount();      // processor packages (sockets); 0 when unknown
// Highest frequency of the first processor in kHz.
quint64 cpuMaxFrequencyKHz();

struct Cache {
    int level = 0;
    quint64 sizeBytes = 0;
    bool perCore = false; // each core has a cache of its own at this level
};
// The unified caches of level 2 and above of the first processor, lowest level first.
QList<Cache> caches();

// Installed memory in bytes: the online memory blocks, else the kernel's MemTotal.
quint64 physicalMemoryBytes();

} // namespace MachineInfo
