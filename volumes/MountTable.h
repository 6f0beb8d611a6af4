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
    // The kernel's 64-bit ID of the mount, which it never hands out again (Linux 6.8 and later); 0
    // when not asked for or not told.
    quint64 uniqueId = 0;

    // The same mount, read at another time. The table's mount ID and a FUSE mount's device number are
    // handed out again as soon as they are free: without the unique IDs, a mount is known by its ID,
    // mount point, device number and root together.
    bool isSameMount(const MountEntry &other) const
    {
        if (uniqueId && other.uniqueId)
            return uniqueId == other.uniqueId;
        return mountId == other.mountId && mountPoint == other.mountPoint && devNumber == other.devNumber &&
               root == other.root;
    }
};

namespace MountTable {
enum class Ids { Table, Unique };
// The mount table of this process as procRoot shows it, in the table's order (a later mount at the same
// point lies on top of an earlier one); empty when it cannot be read. With Ids::Unique every entry that
// the kernel can tell gets its unique ID, where procRoot shows this process's own table.
QList<MountEntry> read(const QString &procRoot = QStringLiteral("/proc"), Ids ids = Ids::Table);

// A device number as the table writes it ("major:minor"), and back; false when text is none.
bool parseDevNumber(const QString &text, dev_t *out);
QString devNumberText(dev_t device);
} // namespace MountTable
