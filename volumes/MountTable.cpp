/*
 * Turns the kernel's mount table at procRoot/self/mountinfo into one MountEntry for each
 * well-formed line, undoing the octal escapes of its path fields, and converts device numbers
 * between the table's "major:minor" text and dev_t.
 */
#include "volumes/MountTable.h"

#include <QFile>

#include <sys/sysmacros.h>

namespace {

// The mount table writes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // An escape is decoded only when three characters follow the backslash and read as octal
        // ("\040" gives 32, a blank); otherwise the backslash is kept as written.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                // With the loop's own ++i this steps past the backslash and its three digits.
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

} // namespace

namespace MountTable {

QList<MountEntry> read(const QString &procRoot)
{
    QList<MountEntry> entries;
    QFile f(procRoot + QStringLiteral("/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // A varying number of optional fields comes before the "-" separator, so it is searched
        // for; type and source must follow it.
        const qsizetype sep = fields.indexOf(QByteArray("-"));
        if (sep < 6 || sep + 2 >= fields.size())
            continue;
        MountEntry e;
        bool idOk = false;
        e.mountId = fields[0].toInt(&idOk);
        if (!idOk)
            continue;
        e.devNumber = QString::fromLatin1(fields[2]);
        e.root = unescapeMountField(fields[3]);
        e.mountPoint = unescapeMountField(fields[4]);
        e.options = QString::fromLatin1(fields[5]);
        e.type = unescapeMountField(fields[sep + 1]);
        e.source = unescapeMountField(fields[sep + 2]);
        entries.append(e);
    }
    return entries;
}

bool parseDevNumber(const QString &text, dev_t *out)
{
    bool majorOk = false, minorOk = false;
    const uint maj = text.section(u':', 0, 0).toUInt(&majorOk);
    const uint min = text.section(u':', 1, 1).toUInt(&minorOk);
    // "8:17:1" is refused by the colon count, and "8" alone by its empty minor.
    if (!majorOk || !minorOk || text.count(u':') != 1)
        return false;
    *out = makedev(maj, min);
    return true;
}

QString devNumberText(dev_t device)
{
    return QStringLiteral("%1:%2").arg(major(device)).arg(minor(device));
}

} // namespace MountTable
