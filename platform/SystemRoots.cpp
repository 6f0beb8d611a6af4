/*
 * Computes the roots from the environment on each call unless set() has stored an override, which
 * reset() removes.
 */
#include "platform/SystemRoots.h"

#include <QFile>

#include <optional>

namespace SystemRoots {

namespace {

Roots defaults()
{
    Roots r;
    const auto env = [](const char *name, QString &target) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            target = v;
    };
    env("PURVANEX_PROC_ROOT", r.proc);
    env("PURVANEX_SYS_ROOT", r.sys);
    env("PURVANEX_UDEV_ROOT", r.udev);
    return r;
}

std::optional<Roots> &overridden()
{
    static std::optional<Roots> roots;
    return roots;
}

} // namespace

Roots current()
{
    return overridden() ? *overridden() : defaults();
}

void set(const Roots &r)
{
    // Empty fields of r keep the environment's or the built-in default as of now. Later
    // environment changes are not seen until reset().
    Roots merged = defaults();
    if (!r.proc.isEmpty())
        merged.proc = r.proc;
    if (!r.sys.isEmpty())
        merged.sys = r.sys;
    if (!r.udev.isEmpty())
        merged.udev = r.udev;
    overridden() = merged;
}

void reset()
{
    overridden().reset();
}

QString firstLine(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the first line is read, with its newline and surrounding blanks trimmed.
    return QString::fromUtf8(f.readLine()).trimmed();
}

} // namespace SystemRoots
