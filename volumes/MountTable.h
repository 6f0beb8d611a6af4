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
};

namespace MountTable {
// The mount table of this process as procRoot shows it, in the table's order (a later mount at the same
// point lies on top of an earlier one); empty when it cannot be read.
QList<MountEntry> read(const QString &procRoot = QStringLiteral("/proc"));

// A device number as the table writes it ("major:minor"), and back; false when text is none.
bool parseDevNumber(const QString &text, dev_t *out);
QString devNumberText(dev_t device);
} // namespace MountTable
