#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// One line of the kernel's mount table (<proc>/self/mountinfo).
struct MountEntry {
    int mountId = -1;
    QString devNumber; // "major:minor" from the table
    QString root;      // the folder of its file system that the mount shows: "/" for the whole of it
    QString mountPoint;
    QString options;
    QString type;
    QString source;
    QString superOptions; // the file system's own options ("rw,user_id=1000,...")
    // The kernel's 64-bit ID of the mount, which it never hands out again (Linux 6.8 and later); 0
    // when not asked for or not told.
    quint64 uniqueId = 0;

    // The same mount, read at another time. The table's mount ID and a FUSE mount's device number are
    // handed out again as soon as they are free: without the unique IDs, a mount is known by its ID,
    // mount point, device number, root, type and source together, which a new mount of the same kind at
    // the same point can repeat (then it is taken for the one before: an eject that waits for that one
    // to go ends as busy).
    bool isSameMount(const MountEntry &other) const
    {
        if (uniqueId && other.uniqueId)
            return uniqueId == other.uniqueId;
        return mountId == other.mountId && mountPoint == other.mountPoint && devNumber == other.devNumber &&
               root == other.root && type == other.type && source == other.source;
    }
};

namespace MountTable {
enum class Ids { Table, Unique };
// The mount table of this process as procRoot shows it, in the table's order (a later mount at the same
// point lies on top of an earlier one); empty when it cannot be read. With Ids::Unique every entry that
// the kernel can tell gets its unique ID, where procRoot shows this process's own table.
QList<MountEntry> read(const QString &procRoot = QStringLiteral("/proc"), Ids ids = Ids::Table);
// The mount table of another process (and so of its mount namespace); empty when it cannot be read.
QList<MountEntry> readOf(const QString &procRoot, const QString &pid);

// A device number as the table writes it ("major:minor"), and back; false when text is none.
bool parseDevNumber(const QString &text, dev_t *out);
QString devNumberText(dev_t device);
} // namespace MountTable
