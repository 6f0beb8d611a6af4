#include "volumes/CardMounts.h"

#include "platform/Within.h"
#include "volumes/DeviceNode.h"
#include "volumes/MountOf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The device's name in sysfs ("loop3", "sdb1"); empty when sysfs has no such device.
QString sysName(dev_t device, const SystemRoots::Roots &r)
{
    const QString target =
        QFileInfo(r.sys + QStringLiteral("/dev/block/") + MountTable::devNumberText(device))
            .canonicalFilePath();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// A mount that cannot be told apart from another card's (or, where it names one, from that card).
MountTie cannotTell(dev_t named)
{
    MountTie tie;
    tie.ambiguous = true;
    tie.device = named;
    return tie;
}

bool holdsDevice(const FuseDriver &d, dev_t device)
{
    return d.blockDevices.contains(device);
}

// What a /proc link names as the kernel writes it ("mnt:[4026531841]"); empty when it cannot be read.
QByteArray linkText(const QString &path)
{
    char text[64];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return n > 0 && size_t(n) < sizeof text ? QByteArray(text, n) : QByteArray();
}

// The mount tables of the other mount namespaces this process can see: one process's table for each.
QList<QList<MountEntry>> otherNamespaces(const QString &procRoot)
{
    QList<QList<MountEntry>> tables;
    QList<QByteArray> seen{linkText(procRoot + QStringLiteral("/self/ns/mnt"))};
    for (const QString &pid : QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        // Another user's process does not show its namespace: what it holds is not for this user to see.
        const QByteArray ns = linkText(procRoot + u'/' + pid + QStringLiteral("/ns/mnt"));
        if (ns.isEmpty() || seen.contains(ns))
            continue;
        seen << ns;
        tables << MountTable::readOf(procRoot, pid);
    }
    return tables;
}

// A mount of the card in another mount namespace: one with the card's own device number, or a FUSE
// connection of the card (its number, type and source as found here; a freed number is handed out
// again).
bool elsewhere(const CardMounts::Plan &plan, const QString &procRoot)
{
    const QString own = MountTable::devNumberText(plan.device);
    for (const QList<MountEntry> &table : otherNamespaces(procRoot))
        for (const MountEntry &e : table) {
            if (e.devNumber == own)
                return true;
            if (plan.numbers.contains(e.devNumber) &&
                std::any_of(plan.found.cbegin(), plan.found.cend(), [&e](const MountEntry &f) {
                    return f.devNumber == e.devNumber && f.type == e.type && f.source == e.source;
                }))
                return true;
        }
    return false;
}

// A device the kernel built on the card (device-mapper, md), or a loop device that reads it.
bool stackedOn(dev_t device, const SystemRoots::Roots &r)
{
    const QString name = sysName(device, r);
    const QString classBlock = r.sys + QStringLiteral("/class/block/");
    if (!name.isEmpty() && !QDir(classBlock + name + QStringLiteral("/holders"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .isEmpty())
        return true;
    for (const QString &loop : QDir(classBlock).entryList({QStringLiteral("loop*")}, QDir::AllEntries)) {
        const QString backing =
            SystemRoots::firstLine(classBlock + loop + QStringLiteral("/loop/backing_file"));
        if (backing.startsWith(QLatin1String("/dev/")) && DeviceNode::blockDevice(backing) == device)
            return true;
    }
    return false;
}

} // namespace

CardMounts::CardMounts(const SystemRoots::Roots &roots, MountTable::Ids ids)
    : m_roots(roots), m_table(MountTable::read(roots.proc, ids))
{}

bool CardMounts::isFuseType(const QString &type)
{
    return type == QLatin1String("fuse") || type == QLatin1String("fuseblk") ||
           type.startsWith(QLatin1String("fuse."));
}

std::optional<dev_t> CardMounts::named(const MountEntry &mount)
{
    const auto found = m_named.constFind(mount.source);
    if (found != m_named.constEnd())
        return *found;
    return *m_named.insert(mount.source, DeviceNode::blockDevice(mount.source));
}

const QList<FuseDriver> &CardMounts::drivers()
{
    if (!m_drivers)
        m_drivers = FuseDrivers::all(m_roots.proc);
    return *m_drivers;
}

// The mount's own statfs answer, asked once for its file system and no longer than the limit: its
// driver may be stopped.
const CardMounts::Answer &CardMounts::answer(const MountEntry &mount)
{
    const auto found = m_answers.constFind(mount.devNumber);
    if (found != m_answers.constEnd())
        return *found;
    const QByteArray path = QFile::encodeName(mount.mountPoint);
    const quint64 id = quint64(mount.mountId);
    const std::optional<Answer> a = Within::run<Answer>(QDeadlineTimer(FileSystemAnswerLimit), [path, id] {
        Answer a;
        a.answered = true;
        // The path must reach that very mount, not one mounted over it since (what the system knows of
        // its root is enough).
        MountOf seen;
        if (seen.read(path.constData()) && seen.hasMountId && seen.mountId != id)
            a.error = EXDEV;
        else if (::statvfs(path.constData(), &a.stats) != 0)
            a.error = errno;
        // The kernel answers for a FUSE file system that another user may not ask: with nothing in it.
        else if (a.stats.f_bsize == 0 && a.stats.f_namemax == 0)
            a.error = EACCES;
        return a;
    });
    return *m_answers.insert(mount.devNumber, a.value_or(Answer()));
}

std::optional<struct statvfs> CardMounts::answerOf(const MountEntry &mount) const
{
    const auto found = m_answers.constFind(mount.devNumber);
    if (found == m_answers.constEnd() || !found->answered || found->error)
        return std::nullopt;
    return found->stats;
}

// The geometry in the device's first sector, read from its node in /dev (else from the node the mount
// names); nothing when it holds no FAT or exFAT file system (error 0) or cannot be read (its errno).
std::optional<FatGeometry> CardMounts::geometryOf(dev_t device, const QString &namedNode, int *error)
{
    *error = 0;
    const auto found = m_geometry.constFind(device);
    if (found != m_geometry.constEnd())
        return *found;
    const QString name = sysName(device, m_roots);
    QByteArray sector;
    *error = ENOENT;
    for (const QString &node : {name.isEmpty() ? QString() : QStringLiteral("/dev/") + name, namedNode}) {
        if (node.isEmpty() || !sector.isEmpty())
            continue;
        sector = readBootSector(node, device);
        if (sector.isEmpty())
            *error = errno;
    }
    if (sector.isEmpty())
        return std::nullopt; // not kept: a read refused now says nothing of the next look
    *error = 0;
    return *m_geometry.insert(device, FatGeometry::fromBootSector(sector));
}

std::optional<FatGeometry> CardMounts::geometry(dev_t device)
{
    int error = 0;
    return geometryOf(device, QString(), &error);
}

// A FUSE mount of this user's own: its driver runs with this user's rights.
bool CardMounts::isOwnMount(const MountEntry &mount) const
{
    for (const QString &option : mount.superOptions.split(u','))
        if (option.startsWith(QLatin1String("user_id=")))
            return option.mid(8).toUInt() == ::geteuid();
    return false;
}

// The FUSE connections in the table whose source names the device.
QStringList CardMounts::connectionsNaming(dev_t device)
{
    QStringList connections;
    for (const MountEntry &e : std::as_const(m_table))
        if (isFuseType(e.type) && e.devNumber.startsWith(QLatin1String("0:")) &&
            !connections.contains(e.devNumber) && named(e) == device)
            connections << e.devNumber;
    return connections;
}

// The other block devices of the device's size: a card that may have its very geometry.
QList<dev_t> CardMounts::sameSized(dev_t device) const
{
    QList<dev_t> found;
    const QString size = SystemRoots::firstLine(m_roots.sys + QStringLiteral("/dev/block/") +
                                                MountTable::devNumberText(device) + QStringLiteral("/size"));
    if (size.isEmpty() || size == QLatin1String("0"))
        return found;
    const QString classBlock = m_roots.sys + QStringLiteral("/class/block/");
    for (const QString &name : QDir(classBlock).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        dev_t other = 0;
        if (SystemRoots::firstLine(classBlock + name + QStringLiteral("/size")) == size &&
            MountTable::parseDevNumber(SystemRoots::firstLine(classBlock + name + QStringLiteral("/dev")),
                                       &other) &&
            other != device)
            found << other;
    }
    return found;
}

// The block devices the drivers of the FUSE mount's connection hold; nothing when no driver of it can be
// seen (the kernel does not tell their connections, or they are another user's).
std::optional<QList<dev_t>> CardMounts::heldByDriversOf(const MountEntry &mount)
{
    std::optional<QList<dev_t>> held;
    for (const FuseDriver &d : drivers())
        if (d.connections.contains(mount.devNumber)) {
            if (!held)
                held.emplace();
            for (const dev_t dev : d.blockDevices)
                if (!held->contains(dev))
                    *held << dev;
        }
    return held;
}

// Of the devices, the one whose geometry the mount's file system shows.
MountTie CardMounts::shownAmong(const MountEntry &mount, const QList<dev_t> &devices)
{
    const Answer &a = answer(mount);
    MountTie tie;
    if (a.error == EXDEV)
        return cannotTell(0);
    if (!a.answered || a.error)
        return tie;
    QList<dev_t> shown;
    for (const dev_t device : devices) {
        int error = 0;
        const std::optional<FatGeometry> g = geometryOf(device, QString(), &error);
        if (g && g->shownBy(a.stats))
            shown << device;
    }
    if (shown.size() == 1)
        return MountTie{MountTie::Kind::Shown, shown.first()};
    tie.ambiguous = shown.size() > 1;
    return tie;
}

// A FUSE mount that shows the geometry of the device its source names is that device's, unless another
// card may show the same: another connection names the device too, or a device of its size is there.
// Then the drivers decide: where the kernel tells their connections, this mount's drivers must hold
// the device; where it does not, every such device must be held by as many drivers as mounts name it
// (no more, for a user, who does not see other users' drivers), and no driver may hold two of them.
MountTie CardMounts::checkedAgainstOthers(const MountEntry &mount, dev_t device)
{
    const MountTie shown{MountTie::Kind::Shown, device};
    const QList<dev_t> twins = sameSized(device);
    if (twins.isEmpty() && connectionsNaming(device) == QStringList{mount.devNumber})
        return shown;
    if (const std::optional<QList<dev_t>> held = heldByDriversOf(mount))
        return held->contains(device) ? shown : shownAmong(mount, *held);
    QList<FuseDriver> untold;
    for (const FuseDriver &d : drivers())
        if (d.untold)
            untold << d;
    if (untold.isEmpty())
        return shown; // no driver of it can be seen (another user's): the name stands
    const MountTie cannotTell = ::cannotTell(device);
    const QList<dev_t> cards = QList<dev_t>{device} + twins;
    for (const dev_t card : cards) {
        const QString number = MountTable::devNumberText(card);
        const bool block = std::any_of(m_table.cbegin(), m_table.cend(), [&number](const MountEntry &e) {
            return e.type == QLatin1String("fuseblk") && e.devNumber == number;
        });
        const qsizetype holders = std::count_if(untold.cbegin(), untold.cend(),
                                                [card](const FuseDriver &d) { return holdsDevice(d, card); });
        const qsizetype naming = connectionsNaming(card).size() + (block ? 1 : 0);
        if (holders > naming || (holders < naming && ::geteuid() == 0))
            return cannotTell;
    }
    for (const FuseDriver &d : std::as_const(untold))
        if (std::count_if(cards.cbegin(), cards.cend(), [&d](dev_t card) { return holdsDevice(d, card); }) >
            1)
            return cannotTell;
    return shown;
}

MountTie CardMounts::tieOf(const MountEntry &mount)
{
    MountTie tie;
    dev_t number = 0;
    if (!mount.devNumber.startsWith(QLatin1String("0:"))) {
        // A kernel mount of a device, or fuseblk: the number is the device's own.
        if (MountTable::parseDevNumber(mount.devNumber, &number))
            tie = MountTie{MountTie::Kind::Device, number};
        return tie;
    }
    const std::optional<dev_t> device = named(mount);
    if (!isFuseType(mount.type)) {
        // A file system of several devices names one of them; a pseudo file system whatever it likes.
        tie.device = device.value_or(0);
        return tie;
    }
    if (device) {
        int error = 0;
        const std::optional<FatGeometry> g = geometryOf(*device, mount.source, &error);
        if (g) {
            const Answer &a = answer(mount);
            if (!a.answered)
                return MountTie{MountTie::Kind::Unanswered, *device};
            if (a.error == EXDEV)
                return cannotTell(*device);
            // Another user's mount refuses to show itself, and one whose driver is gone shows nothing:
            // the name stands. This user's own driver, alive, answers.
            if (a.error && (a.error == ENOTCONN || !isOwnMount(mount)))
                return MountTie{MountTie::Kind::Named, *device};
            if (!a.error && g->shownBy(a.stats))
                return checkedAgainstOthers(mount, *device);
        } else if (!error || !isOwnMount(mount)) {
            // No card's file system there (it is never cleaned or ejected), or one that this user may not
            // read, named by another user's mount. This user's own driver could not have read it either.
            return MountTie{MountTie::Kind::Named, *device};
        }
    }
    // Not the device it names, or none named: the one its drivers hold whose geometry it shows.
    const std::optional<QList<dev_t>> held = heldByDriversOf(mount);
    if (!held) {
        // A card's driver mounted the ordinary way (its program's name as source) on a kernel that does
        // not tell its connections, or another user's.
        tie.untold = !device && !mount.source.startsWith(u'/');
        return tie;
    }
    return shownAmong(mount, *held);
}

std::optional<MountEntry> CardMounts::volumeOf(dev_t device)
{
    const QString number = MountTable::devNumberText(device);
    QStringList connections = connectionsNaming(device);
    std::optional<MountEntry> untied;
    const auto findTied = [&]() -> std::optional<MountEntry> {
        for (auto it = m_table.crbegin(); it != m_table.crend(); ++it) {
            if (it->root != QLatin1String("/") ||
                (it->devNumber != number && !connections.contains(it->devNumber)))
                continue;
            const MountTie tie = tieOf(*it);
            if (tie.isTied() && tie.device == device)
                return *it;
            if ((tie.kind == MountTie::Kind::Unanswered || tie.ambiguous) && tie.device == device && !untied)
                untied = *it;
        }
        return std::nullopt;
    };
    if (const auto found = findTied())
        return found;
    // A card mounted without naming its device: the connections its drivers serve.
    connections.clear();
    for (const FuseDriver &d : drivers())
        if (holdsDevice(d, device))
            connections += d.connections;
    if (const auto found = connections.isEmpty() ? std::nullopt : findTied())
        return found;
    // One that names it but could not be tied to it: the eject says why it cannot go.
    return untied;
}

CardMounts::Plan CardMounts::plan(const MountEntry &own, dev_t device)
{
    Plan p;
    p.device = device;
    const QString number = MountTable::devNumberText(device);
    if (std::any_of(m_table.cbegin(), m_table.cend(),
                    [&number](const MountEntry &e) { return e.devNumber == number; }))
        p.numbers << number;
    QList<FuseDriver> holders;
    for (const FuseDriver &d : drivers())
        if (holdsDevice(d, device))
            holders << d;
    // The FUSE connections that may be the card's: those that name it, and those served by a driver
    // that holds it (where the kernel tells).
    QStringList candidates = connectionsNaming(device);
    for (const FuseDriver &d : std::as_const(holders))
        for (const QString &c : d.connections)
            if (c != number && !candidates.contains(c))
                candidates << c;
    for (const QString &c : std::as_const(candidates)) {
        std::optional<MountEntry> shown;
        for (const MountEntry &e : std::as_const(m_table))
            if (e.devNumber == c && (!shown || e.root == QLatin1String("/")))
                shown = e;
        if (!shown) {
            p.error = EBUSY; // a driver of the card serves a mount that is not here
            return p;
        }
        const MountTie tie = tieOf(*shown);
        if (tie.kind == MountTie::Kind::Unanswered && tie.device == device) {
            p.error = ETIMEDOUT;
            return p;
        }
        if (tie.ambiguous) {
            p.error = EBUSY;
            return p;
        }
        if (tie.isTied() && tie.device == device)
            p.numbers << c;
    }
    if (!p.numbers.contains(own.devNumber)) {
        p.error = EBUSY;
        return p;
    }
    // Where the kernel does not tell a driver's connections, every driver that holds the card must be
    // one of the card's mounts here (a FUSE connection, or fuseblk on the device itself).
    qsizetype fuseMounts = 0, toldOnes = 0;
    for (const QString &n : std::as_const(p.numbers)) {
        const bool fuse = std::any_of(m_table.cbegin(), m_table.cend(), [&n](const MountEntry &e) {
            return e.devNumber == n && isFuseType(e.type);
        });
        fuseMounts += fuse;
        toldOnes += fuse && std::any_of(holders.cbegin(), holders.cend(),
                                        [&n](const FuseDriver &d) { return d.connections.contains(n); });
    }
    const qsizetype untold =
        std::count_if(holders.cbegin(), holders.cend(), [](const FuseDriver &d) { return d.untold > 0; });
    for (const FuseDriver &d : std::as_const(holders))
        if (d.untold || std::any_of(d.connections.cbegin(), d.connections.cend(),
                                    [&p](const QString &c) { return p.numbers.contains(c); }))
            p.drivers << d;
    for (const MountEntry &e : std::as_const(m_table))
        if (p.numbers.contains(e.devNumber))
            p.found << e;
    // Mounts of it in another namespace are looked for only after the eject: UDisks2, in the system's
    // own, may take them away with the card.
    if (untold > fuseMounts - toldOnes || stackedOn(device, m_roots))
        p.error = EBUSY;
    return p;
}

QList<MountEntry> CardMounts::left(const Plan &plan, const QList<MountEntry> &now, const MountEntry &own)
{
    QStringList numbers;
    for (const MountEntry &e : now)
        if (std::any_of(plan.found.cbegin(), plan.found.cend(),
                        [&e](const MountEntry &f) { return f.isSameMount(e); }))
            numbers << e.devNumber;
    QList<MountEntry> mounts;
    for (auto it = now.crbegin(); it != now.crend(); ++it)
        if (numbers.contains(it->devNumber))
            mounts.append(*it);
    std::stable_sort(mounts.begin(), mounts.end(), [&own](const MountEntry &a, const MountEntry &b) {
        const bool aOwn = a.mountPoint == own.mountPoint, bOwn = b.mountPoint == own.mountPoint;
        if (aOwn != bOwn)
            return bOwn;
        return a.mountPoint.size() > b.mountPoint.size();
    });
    return mounts;
}

int CardMounts::whenFree(const Plan &plan, const SystemRoots::Roots &roots, const QDeadlineTimer &deadline)
{
    for (;;) {
        const bool held = std::any_of(plan.drivers.cbegin(), plan.drivers.cend(), [&](const FuseDriver &d) {
            return FuseDrivers::stillHolds(d, plan.device, roots.proc);
        });
        if (!held && !elsewhere(plan, roots.proc) && !stackedOn(plan.device, roots))
            return 0;
        if (deadline.hasExpired())
            return EBUSY;
        QThread::msleep(50);
    }
}
