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

// The card's device and, for a partition, its whole disk: a device stacked on the whole disk (a loop
// device reading it, device-mapper) shows the partition too.
QList<dev_t> cardAndDisk(dev_t device, const SystemRoots::Roots &r)
{
    QList<dev_t> devices{device};
    const QString name = sysName(device, r);
    const QString dir = r.sys + QStringLiteral("/class/block/") + name;
    if (name.isEmpty() || !QFileInfo::exists(dir + QStringLiteral("/partition")))
        return devices;
    const QString real = QFileInfo(dir).canonicalFilePath();
    dev_t whole = 0;
    if (!real.isEmpty() &&
        MountTable::parseDevNumber(SystemRoots::firstLine(QFileInfo(real).path() + QStringLiteral("/dev")),
                                   &whole))
        devices << whole;
    return devices;
}

// A device the kernel built on the card or its disk (device-mapper, md), or a loop device that reads one.
bool stackedOn(dev_t device, const SystemRoots::Roots &r)
{
    const QList<dev_t> devices = cardAndDisk(device, r);
    const QString classBlock = r.sys + QStringLiteral("/class/block/");
    for (const dev_t d : devices) {
        const QString name = sysName(d, r);
        if (!name.isEmpty() && !QDir(classBlock + name + QStringLiteral("/holders"))
                                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                    .isEmpty())
            return true;
    }
    for (const QString &loop : QDir(classBlock).entryList({QStringLiteral("loop*")}, QDir::AllEntries)) {
        const QString backing =
            SystemRoots::firstLine(classBlock + loop + QStringLiteral("/loop/backing_file"));
        if (!backing.startsWith(QLatin1String("/dev/")))
            continue;
        const std::optional<dev_t> read = DeviceNode::blockDevice(backing);
        if (read && devices.contains(*read))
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

namespace {

QString answerKey(const MountEntry &mount)
{
    return mount.devNumber + u' ' + QString::number(mount.mountId);
}

} // namespace

// What the mount at path says of its file system; EXDEV when the path no longer reaches that mount.
CardMounts::Answer askFileSystem(const QByteArray &path, quint64 mountId)
{
    CardMounts::Answer a;
    a.answered = true;
    MountOf seen;
    if (seen.read(path.constData()) && seen.hasMountId && seen.mountId != mountId)
        a.error = EXDEV;
    else if (::statvfs(path.constData(), &a.stats) != 0)
        a.error = errno;
    // The kernel answers for a FUSE file system that another user may not ask: with nothing in it.
    else if (a.stats.f_bsize == 0 && a.stats.f_namemax == 0)
        a.error = EACCES;
    else
        a.writeable = ::access(path.constData(), W_OK) == 0;
    return a;
}

void CardMounts::ask(const QList<MountEntry> &mounts)
{
    for (const MountEntry &mount : mounts) {
        const QString key = answerKey(mount);
        if (m_answers.contains(key) || m_asking.contains(key))
            continue;
        const QByteArray path = QFile::encodeName(mount.mountPoint);
        const quint64 id = quint64(mount.mountId);
        // Every ask of this mount in this process shares one thread while its driver does not answer.
        const std::string question = "statfs " + key.toStdString() + ' ' + path.toStdString();
        m_asking.insert(key,
                        Asking{Within::ask<Answer>(question, [path, id] { return askFileSystem(path, id); }),
                               QDeadlineTimer(FileSystemAnswerLimit)});
    }
}

// The mount's own answer: asked with the others asked before it, within one limit.
const CardMounts::Answer &CardMounts::answer(const MountEntry &mount)
{
    const QString key = answerKey(mount);
    const auto found = m_answers.constFind(key);
    if (found != m_answers.constEnd())
        return *found;
    ask({mount});
    const Asking asking = m_asking.take(key);
    return *m_answers.insert(key, asking.asked.wait(asking.deadline).value_or(Answer()));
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

// The block devices the drivers of the FUSE mount's connection hold; nothing when no driver of it can be
// seen (the kernel does not tell their connections, they are another user's, or they are gone).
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

// Drivers are seen that the kernel does not tell the connections of (Linux 6.1): then no mount's driver
// can be seen, and the drivers holding a card can only be counted.
bool CardMounts::untoldKernel()
{
    const QList<FuseDriver> &all = drivers();
    return std::any_of(all.cbegin(), all.cend(), [](const FuseDriver &d) { return d.untold > 0; });
}

// Other block devices with the device's very layout in their first sector: a copy of the card, a card
// formatted the same way, or a device stacked on it. Any of them could show what the card shows.
// Nothing when they could not all be read within the limit (a device that does not answer).
std::optional<QList<dev_t>> CardMounts::copiesOf(dev_t device)
{
    const auto found = m_copies.constFind(device);
    if (found != m_copies.constEnd())
        return *found;
    int error = 0;
    const std::optional<FatGeometry> g = geometryOf(device, QString(), &error);
    if (!g)
        return QList<dev_t>();
    const QString classBlock = m_roots.sys + QStringLiteral("/class/block/");
    QList<QPair<QString, dev_t>> others;
    for (const QString &name : QDir(classBlock).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        dev_t other = 0;
        // A device smaller than the file system cannot hold it.
        const quint64 bytes =
            SystemRoots::firstLine(classBlock + name + QStringLiteral("/size")).toULongLong() * 512;
        if (bytes >= g->volumeBytes &&
            MountTable::parseDevNumber(SystemRoots::firstLine(classBlock + name + QStringLiteral("/dev")),
                                       &other) &&
            other != device)
            others << qMakePair(QStringLiteral("/dev/") + name, other);
    }
    const FatGeometry card = *g;
    const std::string question = "copies " + MountTable::devNumberText(device).toStdString();
    const std::optional<QList<dev_t>> copies =
        Within::shared<QList<dev_t>>(question, QDeadlineTimer(FileSystemAnswerLimit), [others, card] {
            QList<dev_t> same;
            for (const auto &[node, number] : others) {
                const std::optional<FatGeometry> other =
                    FatGeometry::fromBootSector(readBootSector(node, number));
                if (other && *other == card)
                    same << number;
            }
            return same;
        });
    return *m_copies.insert(device, copies);
}

// Another mount here may be the device's instance: one with its device number, one whose driver is seen
// to hold it, or one naming it whose driver cannot be seen.
bool CardMounts::claimedElsewhere(const MountEntry &mount, dev_t device)
{
    const QString number = MountTable::devNumberText(device);
    for (const MountEntry &e : std::as_const(m_table)) {
        if (e.devNumber == mount.devNumber)
            continue;
        if (e.devNumber == number)
            return true;
        if (!isFuseType(e.type) || !e.devNumber.startsWith(QLatin1String("0:")))
            continue;
        if (const std::optional<QList<dev_t>> held = heldByDriversOf(e)) {
            if (held->contains(device))
                return true;
        } else if (named(e) == device) {
            return true;
        }
    }
    return false;
}

// Where the kernel does not tell which mount a driver serves: each of the cards (the device and its
// copies) is held by no fewer drivers than mounts name it where every such mount's driver can be seen
// (root's look, or this user's own mounts), and no driver holds two of them. More drivers than mounts
// (extra) are let pass only where every mount that names no device shows something else.
bool CardMounts::driversAddUp(dev_t device, const QList<dev_t> &copies, bool *extra)
{
    QList<FuseDriver> untold;
    for (const FuseDriver &d : drivers())
        if (d.untold)
            untold << d;
    *extra = false;
    const QList<dev_t> cards = QList<dev_t>{device} + copies;
    for (const dev_t card : cards) {
        const QString number = MountTable::devNumberText(card);
        qsizetype naming = 0, namingSeen = 0;
        QStringList counted; // a bind of a mount is the same connection, served by the same drivers
        for (const MountEntry &e : std::as_const(m_table)) {
            const bool fuseOfIt =
                isFuseType(e.type) && (e.devNumber.startsWith(QLatin1String("0:"))
                                           ? named(e) == card
                                           : e.type == QLatin1String("fuseblk") && e.devNumber == number);
            if (!fuseOfIt || counted.contains(e.devNumber))
                continue;
            counted << e.devNumber;
            ++naming;
            namingSeen += ::geteuid() == 0 || isOwnMount(e);
        }
        const qsizetype holders = std::count_if(untold.cbegin(), untold.cend(),
                                                [card](const FuseDriver &d) { return holdsDevice(d, card); });
        if (holders < namingSeen)
            return false;
        *extra = *extra || holders > naming;
    }
    return std::none_of(untold.cbegin(), untold.cend(), [&cards](const FuseDriver &d) {
        return std::count_if(cards.cbegin(), cards.cend(),
                             [&d](dev_t card) { return holdsDevice(d, card); }) > 1;
    });
}

// The FUSE mounts here that name no block device and whose drivers cannot be seen, but the one given.
QList<MountEntry> CardMounts::unnamedUnseen(const MountEntry &except)
{
    QList<MountEntry> found;
    QStringList numbers{except.devNumber};
    for (const MountEntry &e : std::as_const(m_table))
        if (isFuseType(e.type) && e.devNumber.startsWith(QLatin1String("0:")) &&
            !numbers.contains(e.devNumber) && !named(e) && !heldByDriversOf(e)) {
            numbers << e.devNumber;
            found << e;
        }
    return found;
}

// A FUSE mount whose drivers are seen: by what they hold. A mount that names the device they hold and
// shows its geometry is that device's; one that does not name it is its only where no other mount and
// no other device could be that device's file system. Drivers that hold no block device serve an image
// file, a folder or the network: the mount is no card's, whatever it is named, and is not asked.
MountTie CardMounts::bySeenDrivers(const MountEntry &mount, std::optional<dev_t> device,
                                   const QList<dev_t> &held)
{
    MountTie tie;
    if (held.isEmpty())
        return tie;
    const bool namesHeld = device && held.contains(*device);
    QList<dev_t> cards;
    for (const dev_t d : held) {
        int error = 0;
        if (geometryOf(d, namesHeld && d == *device ? mount.source : QString(), &error))
            cards << d;
    }
    if (namesHeld && !cards.contains(*device))
        return MountTie::of(MountTie::Kind::Named, *device); // a file system of another kind: refused as such
    if (cards.isEmpty())
        return tie;
    const bool namesCard = namesHeld && cards.contains(*device);
    const Answer &a = answer(mount);
    if (!a.answered) {
        tie.kind = MountTie::Kind::Unanswered;
        tie.device = namesCard ? *device : cards.size() == 1 ? cards.first() : 0;
        tie.couldBe = cards;
        return tie;
    }
    if (a.error == EXDEV) {
        tie.ambiguous = true;
        tie.couldBe = cards;
        return tie;
    }
    // One that may not be asked (another user's, to root) is judged by what its drivers hold alone.
    if (a.error)
        return namesCard ? MountTie::of(MountTie::Kind::Named, *device) : tie;
    QList<dev_t> shown;
    for (const dev_t d : std::as_const(cards))
        if (geometry(d)->shownBy(a.stats))
            shown << d;
    if (namesCard && shown.contains(*device))
        return MountTie::of(MountTie::Kind::Shown, *device);
    if (shown.isEmpty())
        return tie;
    const std::optional<QList<dev_t>> copies = shown.size() == 1 ? copiesOf(shown.first()) : std::nullopt;
    if (shown.size() > 1 || !copies || !copies->isEmpty() || claimedElsewhere(mount, shown.first())) {
        tie.ambiguous = true;
        tie.device = shown.size() == 1 ? shown.first() : 0;
        tie.couldBe = shown;
        return tie;
    }
    return MountTie::of(MountTie::Kind::Shown, shown.first());
}

// A FUSE mount whose drivers cannot be seen: by the device its source names. Where the kernel does not
// tell a driver's connections, it is that device's only where its geometry shows, the drivers holding the
// device and its copies add up, and no mount here that names no device shows it too (or does not
// answer, or may not be asked where more drivers hold the card than mounts name it).
// Elsewhere (another user's mount, or one whose driver is gone) the name stands, as it must for a user.
MountTie CardMounts::byName(const MountEntry &mount, std::optional<dev_t> device)
{
    MountTie tie;
    const bool untold = untoldKernel();
    if (!device) {
        if (!untold)
            return tie;
        // A card mounted without naming its device, on a kernel that does not tell which it reads: said
        // so where it shows the geometry of a card a driver holds; anything else is of another kind.
        const Answer &a = answer(mount);
        if (!a.answered) {
            tie.kind = MountTie::Kind::Unanswered;
            return tie;
        }
        for (const FuseDriver &d : drivers())
            for (const dev_t held : d.blockDevices)
                if (!a.error && d.untold && !tie.untold) {
                    const std::optional<FatGeometry> g = geometry(held);
                    tie.untold = g && g->shownBy(a.stats);
                }
        return tie;
    }
    int error = 0;
    const std::optional<FatGeometry> g = geometryOf(*device, mount.source, &error);
    if (!g)
        // No card's file system there (it is never cleaned or ejected), or one that this user may not
        // read, named by another user's mount. This user's own driver could not have read it either.
        return !error || !isOwnMount(mount) ? MountTie::of(MountTie::Kind::Named, *device) : tie;
    MountTie cannotTell;
    cannotTell.ambiguous = true;
    cannotTell.device = *device;
    cannotTell.couldBe = {*device};
    QList<MountEntry> others;
    bool extra = false;
    if (untold) {
        // Counted before anything is asked: a stopped mount that borrowed the name costs no wait.
        const std::optional<QList<dev_t>> copies = copiesOf(*device);
        if (!copies || !driversAddUp(*device, *copies, &extra))
            return cannotTell;
        others = unnamedUnseen(mount);
        ask(QList<MountEntry>{mount} + others);
    }
    const Answer &a = answer(mount);
    if (!a.answered)
        return MountTie::of(MountTie::Kind::Unanswered, *device);
    if (a.error == EXDEV)
        return cannotTell;
    // Another user's mount refuses to show itself, and one whose driver is gone shows nothing: the name
    // stands. This user's own driver, alive, answers.
    if (a.error)
        return a.error == ENOTCONN || !isOwnMount(mount) ? MountTie::of(MountTie::Kind::Named, *device) : tie;
    if (!g->shownBy(a.stats))
        return tie;
    for (const MountEntry &other : std::as_const(others)) {
        const Answer &o = answer(other);
        if (!o.answered || (o.error && extra) || (!o.error && g->shownBy(o.stats)))
            return cannotTell;
    }
    return MountTie::of(MountTie::Kind::Shown, *device);
}

MountTie CardMounts::tieOf(const MountEntry &mount)
{
    MountTie tie;
    dev_t number = 0;
    if (!mount.devNumber.startsWith(QLatin1String("0:"))) {
        // A kernel mount of a device, or fuseblk: the number is the device's own.
        if (MountTable::parseDevNumber(mount.devNumber, &number))
            tie = MountTie::of(MountTie::Kind::Device, number);
        return tie;
    }
    const std::optional<dev_t> device = named(mount);
    if (!isFuseType(mount.type)) {
        // A file system of several devices names one of them; a pseudo file system whatever it likes.
        tie.device = device.value_or(0);
        return tie;
    }
    if (const std::optional<QList<dev_t>> held = heldByDriversOf(mount))
        return bySeenDrivers(mount, device, *held);
    return byName(mount, device);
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
            if ((tie.kind == MountTie::Kind::Unanswered || tie.ambiguous) &&
                (tie.device == device || tie.couldBe.contains(device)) && !untied)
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
        if (tie.kind == MountTie::Kind::Unanswered &&
            (tie.device == device || tie.couldBe.contains(device))) {
            p.error = ETIMEDOUT;
            return p;
        }
        if (tie.ambiguous && tie.couldBe.contains(device)) {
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
