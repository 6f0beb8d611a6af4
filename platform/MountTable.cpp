/*
 * Parses <proc>/<pid>/mountinfo into MountEntry records and, for this process's own table on
 * kernels with listmount and statmount, attaches each mount's unique 64-bit ID. read() parses the
 * table through readOf() first and only then calls addUniqueIds(). That lists every mount from the
 * root, asks each one for its device, IDs, root and mount point, and matches it back to an entry
 * by the table's mount ID. Path fields are unescaped before they are stored, so they compare equal
 * to the strings statmount returns. The device-number helpers convert between dev_t and the
 * table's "major:minor" text that this comparison uses.
 */
#include "platform/MountTable.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cstdint>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

// The mount table writes blanks, tabs, newlines and backslashes as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        // An escape needs three characters after the backslash. A shorter tail, or digits that are
        // not octal, is copied as it stands. Example: "a\040b" gives code 32, a blank, and i skips
        // the three digits.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(code);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    // The bytes are decoded the way Qt decodes file names.
    return QFile::decodeName(out);
}

// listmount and statmount (Linux 6.8), which the C library here does not declare yet.
#ifndef SYS_statmount
#define SYS_statmount 457
#endif
#ifndef SYS_listmount
#define SYS_listmount 458
#endif
struct MountIdRequest {
    std::uint32_t size = sizeof(MountIdRequest);
    std::uint32_t spare = 0;
    std::uint64_t mountId = 0;
    std::uint64_t param = 0;
};
struct StatMount {
    std::uint32_t size, mountOptions;
    std::uint64_t mask;
    std::uint32_t devMajor, devMinor;
    std::uint64_t magic;
    std::uint32_t flags, fsType;
    std::uint64_t mountId, parentId;
    std::uint32_t mountIdOld, parentIdOld;
    std::uint64_t attributes, propagation, peerGroup, master, propagateFrom;
    std::uint32_t root, point;
    std::uint64_t spare[50];
    // the strings follow
};
static_assert(sizeof(MountIdRequest) == 24 && sizeof(StatMount) == 512);
constexpr std::uint64_t ListFromRoot = ~std::uint64_t(0);
constexpr std::uint64_t WithDevice = 0x1, WithIds = 0x2, WithRoot = 0x8, WithPoint = 0x10;

// Each table entry that the kernel's own record of that mount matches (its table ID, device number,
// root and mount point) gets the mount's unique ID; the others keep 0. Kernels without these calls
// leave them all at 0.
void addUniqueIds(QList<MountEntry> &entries)
{
    // Maps the table ID to the entry's index. A repeated ID keeps the later entry's index.
    QHash<int, qsizetype> byId;
    for (qsizetype i = 0; i < entries.size(); ++i)
        byId.insert(entries[i].mountId, i);
    // Takes up to 256 IDs per listmount call; a larger table is read in batches.
    std::vector<std::uint64_t> ids(256);
    MountIdRequest list;
    list.mountId = ListFromRoot;
    // Holds the fixed 512-byte record, two strings of up to 4096 bytes each (root and mount point)
    // and some slack: 8768 bytes in all.
    std::vector<char> buffer(sizeof(StatMount) + 2 * 4096 + 64);
    for (;;) {
        // A negative return (no such call, or an error) or no mounts at all ends the search and
        // leaves the IDs as they are.
        const long n = ::syscall(SYS_listmount, &list, ids.data(), ids.size(), 0);
        if (n <= 0)
            return;
        for (long k = 0; k < n; ++k) {
            MountIdRequest ask;
            ask.mountId = ids[size_t(k)];
            ask.param = WithDevice | WithIds | WithRoot | WithPoint;
            if (::syscall(SYS_statmount, &ask, buffer.data(), buffer.size(), 0) != 0)
                continue; // gone meanwhile, or its strings longer than any path here
            const auto *st = reinterpret_cast<const StatMount *>(buffer.data());
            const char *strings = buffer.data() + sizeof(StatMount);
            // The kernel's old ID is the one the table shows, so it finds the candidate entry. A
            // record missing any of the four requested fields cannot match.
            const auto found = byId.constFind(int(st->mountIdOld));
            if (found == byId.constEnd() || (st->mask & (WithDevice | WithIds | WithRoot | WithPoint)) !=
                                                (WithDevice | WithIds | WithRoot | WithPoint))
                continue;
            MountEntry &e = entries[*found];
            // Device, root and mount point must still agree. This way a table ID that was reused
            // between reading the table and this call does not give its new mount's unique ID to
            // the old entry.
            if (e.devNumber == MountTable::devNumberText(makedev(st->devMajor, st->devMinor)) &&
                e.root == QFile::decodeName(strings + st->root) &&
                e.mountPoint == QFile::decodeName(strings + st->point))
                e.uniqueId = st->mountId;
        }
        // A short batch is the last one. Example: 300 mounts arrive as 256, then 44, and the
        // second batch ends the loop.
        if (size_t(n) < ids.size())
            return;
        list.param = ids.back(); // the next ones after the last
    }
}

} // namespace

namespace MountTable {

QList<MountEntry> readOf(const QString &procRoot, const QString &pid)
{
    QList<MountEntry> entries;
    QFile f(procRoot + u'/' + pid + QStringLiteral("/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        // Before the "-" come the ID, parent ID, device, root, mount point, options and any
        // optional tags, so at least six fields. After it come the type, the source and optionally
        // the super options. Example: "36 35 98:0 /mnt1 /mnt/parent rw master:1 - ext3 /dev/root
        // rw" gives sep 7, type ext3 and source /dev/root. A blank last line has no separator and
        // is skipped.
        const qsizetype sep = fields.indexOf(QByteArray("-"));
        if (sep < 6 || sep + 2 >= fields.size())
            continue;
        MountEntry e;
        bool idOk = false;
        e.mountId = fields[0].toInt(&idOk);
        if (!idOk)
            continue;
        // The device and options are kept as written, without unescaping.
        e.devNumber = QString::fromLatin1(fields[2]);
        e.root = unescapeMountField(fields[3]);
        e.mountPoint = unescapeMountField(fields[4]);
        e.options = QString::fromLatin1(fields[5]);
        e.type = unescapeMountField(fields[sep + 1]);
        e.source = unescapeMountField(fields[sep + 2]);
        if (sep + 3 < fields.size())
            e.superOptions = unescapeMountField(fields[sep + 3]);
        entries.append(e);
    }
    return entries;
}

QList<MountEntry> read(const QString &procRoot, Ids ids)
{
    QList<MountEntry> entries = readOf(procRoot, QStringLiteral("self"));
    // The kernel's records are this process's own: a table shown from elsewhere gets none.
    if (ids == Ids::Unique && QFileInfo(procRoot + QStringLiteral("/self")).canonicalFilePath() ==
                                  QStringLiteral("/proc/%1").arg(::getpid()))
        addUniqueIds(entries);
    return entries;
}

bool parseDevNumber(const QString &text, dev_t *out)
{
    bool majorOk = false, minorOk = false;
    // Both halves must be whole unsigned numbers, with exactly one colon. "8:1" gives makedev(8,
    // 1), while "8", "8:x" and "8:1:2" return false and leave out untouched.
    const uint maj = text.section(u':', 0, 0).toUInt(&majorOk);
    const uint min = text.section(u':', 1, 1).toUInt(&minorOk);
    if (!majorOk || !minorOk || text.count(u':') != 1)
        return false;
    *out = makedev(maj, min);
    return true;
}

QString devNumberText(dev_t device)
{
    // Reverses parseDevNumber: makedev(8, 1) gives "8:1".
    return QStringLiteral("%1:%2").arg(major(device)).arg(minor(device));
}

} // namespace MountTable
