#pragma once

#include <QString>

// Where the system's facts are read: /proc, /sys and /run/udev. Defaults come from the environment
// (PURVANEX_PROC_ROOT, PURVANEX_SYS_ROOT, PURVANEX_UDEV_ROOT), else the real roots. Tests point them
// at fixture trees; an empty text restores the default.
namespace SystemRoots {
struct Roots {
    QString proc = QStringLiteral("/proc");
    QString sys = QStringLiteral("/sys");
    QString udev = QStringLiteral("/run/udev");
};
Roots current();
void set(const Roots &roots);
void reset();
// The first line of a file of these roots (a sysfs attribute, say), trimmed; empty when it cannot be read.
QString firstLine(const QString &file);
} // namespace SystemRoots
