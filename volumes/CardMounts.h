#pragma once

#include "platform/MountTable.h"
#include "platform/SystemRoots.h"
#include "platform/Within.h"
#include "volumes/FatGeometry.h"
#include "volumes/FuseDrivers.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>
#include <sys/statvfs.h>
#include <sys/types.h>

// How long a FUSE driver may take to tell what its file system is before it counts as not answering.
constexpr int FileSystemAnswerLimit = 5000;

// What ties a mount to the block device whose file system it shows.
struct MountTie {
    enum class Kind {
        None,       // no block device's file system, or none that can be told
        Device,     // the kernel's own fact: the mount's device number is the device's (a kernel or fuseblk
                    // mount)
        Shown,      // a FUSE mount whose file system shows the device's own geometry, served by a driver
                    // that holds the device where the system shows its driver
        Named,      // a FUSE mount that this process may not ask (another user's), or whose device holds
                    // no FAT or exFAT file system: the device its source names
        Unanswered, // a FUSE mount that may be a card's whose driver did not answer in time
    };
    Kind kind = Kind::None;
    dev_t device = 0; // for None, the device a kernel mount of several devices or a pseudo file system names
    // None because the system does not tell which device the mount reads: a FUSE mount that names no
    // device, shows the geometry of a card that a driver holds, and whose drivers cannot be seen (a
    // kernel that does not tell a driver's connections).
    bool untold = false;
    // None because the mount cannot be told apart from another instance of a card's file system (a
    // copy, a card formatted the same way, the card's own mount); couldBe are the cards it may be.
    bool ambiguous = false;
    QList<dev_t> couldBe;

    static MountTie of(Kind kind, dev_t device)
    {
        MountTie tie;
        tie.kind = kind;
        tie.device = device;
        return tie;
    }
    bool isTied() const { return kind == Kind::Device || kind == Kind::Shown || kind == Kind::Named; }
};

// Which mounts are a card's, and whether the card is free: the one place that decides it, for the drop
// checks, diskutil and the eject alike. A card's file system is claimed by a mount only through that
// mount's own facts, never by what its source says, what its driver holds or the geometry it shows
// alone: a kernel or fuseblk mount by its device number; a FUSE mount by the geometry its file system
// reports (checked against the device's first sector) together with the driver that serves it holding
// the device, where the system shows which driver serves it. A FUSE mount that does not name the device,
// or whose driver cannot be seen, is the card's only where nothing else could be: no other mount of the
// card, no copy or twin of it on another device, and (where the kernel does not tell a driver's mount)
// as many drivers holding each such card as mounts naming it. Only the mounts in question are asked,
// together, and a FUSE driver no longer than FileSystemAnswerLimit. One object answers for one look at
// the system: what it found (the table, the drivers, the answers) it keeps.
class CardMounts {
public:
    explicit CardMounts(const SystemRoots::Roots &roots, MountTable::Ids ids = MountTable::Ids::Table);

    const QList<MountEntry> &table() const { return m_table; }
    static bool isFuseType(const QString &type);

    // The device whose file system the mount shows.
    MountTie tieOf(const MountEntry &mount);
    // What a mount's file system says of itself, asked once a look and no longer than
    // FileSystemAnswerLimit: a driver may be stopped, a disk gone.
    struct Answer {
        bool answered = false;
        int error = 0; // the errno of a refusal
        struct statvfs stats {};
        bool writeable = false; // access(W_OK) on its root
    };
    const Answer &answer(const MountEntry &mount);
    // The FAT or exFAT geometry in the device's first sector, as read while tying mounts to it (else now).
    std::optional<FatGeometry> geometry(dev_t device);
    // The topmost mount showing the whole of the device's file system (root "/"), found from the table:
    // only the mounts that name the device, have its number or are served by its drivers are asked.
    // Where none is tied to it, a mount naming it that could not be: its driver did not answer, or
    // another card cannot be told apart from it.
    std::optional<MountEntry> volumeOf(dev_t device);

    // What an eject of a card takes and must see end.
    struct Plan {
        int error = 0;             // why the card cannot be ejected as it stands; nothing may go then
        dev_t device = 0;          // the card's block device
        QList<MountEntry> found;   // its mounts here, as found before anything goes
        QStringList numbers;       // the mount-table device numbers of its file system's mounts
        QList<FuseDriver> drivers; // its FUSE drivers, which must end or let go of the device
    };
    // The card whose own mount is own: every mount of its file system here (binds and the mounts of
    // every FUSE driver of it); an error (nothing to go) when one of them cannot be told apart or does
    // not answer, or when something the eject cannot end holds the card: a device stacked on it, or a
    // driver of it whose mount is not here.
    Plan plan(const MountEntry &own, dev_t device);
    // The card's mounts that the table now shows, ordered for the eject: mounts elsewhere or inside the
    // volume first, deeper mount points before the ones above them, and of mounts at one point the one
    // on top first; the mounts at the volume's own mount point last. A device number counts only while
    // a mount found at the start still has it: once the card's file system is gone its number is handed
    // out again, to a mount that is not the card's; a bind of the card made meanwhile has it too.
    static QList<MountEntry> left(const Plan &plan, const QList<MountEntry> &now, const MountEntry &own);
    // After the card's mounts here went: 0 once nothing the system shows holds the card (no mount of it
    // in a mount namespace this process can see, no device stacked on it, its drivers ended or the
    // device let go of), waiting for that until the deadline; else EBUSY.
    static int whenFree(const Plan &plan, const SystemRoots::Roots &roots, const QDeadlineTimer &deadline);

private:
    // Puts the question to each mount not asked yet, so that they answer together within one limit.
    void ask(const QList<MountEntry> &mounts);
    std::optional<FatGeometry> geometryOf(dev_t device, const QString &namedNode, int *error);
    const QList<FuseDriver> &drivers();
    std::optional<dev_t> named(const MountEntry &mount);
    std::optional<QList<dev_t>> heldByDriversOf(const MountEntry &mount);
    MountTie bySeenDrivers(const MountEntry &mount, std::optional<dev_t> device, const QList<dev_t> &held);
    MountTie byName(const MountEntry &mount, std::optional<dev_t> device);
    bool claimedElsewhere(const MountEntry &mount, dev_t device);
    std::optional<QList<dev_t>> copiesOf(dev_t device);
    bool driversAddUp(dev_t device, const QList<dev_t> &copies, bool *extra);
    bool untoldKernel();
    QList<MountEntry> unnamedUnseen(const MountEntry &except);
    QStringList connectionsNaming(dev_t device);
    bool isOwnMount(const MountEntry &mount) const;

    SystemRoots::Roots m_roots;
    QList<MountEntry> m_table;
    QHash<QString, Answer> m_answers; // by the mount's device number: one file system, one answer
    struct Asking {
        Within::Asked<Answer> asked;
        QDeadlineTimer deadline;
    };
    QHash<QString, Asking> m_asking;
    QHash<dev_t, std::optional<QList<dev_t>>> m_copies;
    QHash<dev_t, std::optional<FatGeometry>> m_geometry;
    QHash<QString, std::optional<dev_t>> m_named;
    std::optional<QList<FuseDriver>> m_drivers;
};
