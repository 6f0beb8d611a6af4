#pragma once

#include "platform/MountTable.h"
#include "platform/SystemRoots.h"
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
        Shown,      // a FUSE mount whose file system shows the device's own geometry
        Named,      // a FUSE mount that this process may not ask (another user's), or whose device holds
                    // no FAT or exFAT file system: the device its source names
        Unanswered, // a FUSE mount naming a FAT or exFAT device whose driver did not answer in time
    };
    Kind kind = Kind::None;
    dev_t device = 0; // for None, the device a kernel mount of several devices or a pseudo file system names
    // None because the system does not tell which device the mount reads: a FUSE mount that names no
    // device, and whose drivers cannot be seen (a kernel that does not tell a driver's connections, or
    // another user's driver).
    bool untold = false;
    // None because the mount cannot be told apart from another card's (the same geometry, and the
    // drivers that hold them do not tell which is which); device is the one it names, if any.
    bool ambiguous = false;

    bool isTied() const { return kind == Kind::Device || kind == Kind::Shown || kind == Kind::Named; }
};

// Which mounts are a card's, and whether the card is free: the one place that decides it, for the drop
// checks, diskutil and the eject alike. A mount is a card's only by a fact of its file system, never by
// what its source says or what its driver holds alone: a kernel or fuseblk mount by its device number,
// a FUSE mount by the geometry its file system reports, checked against the device's first sector.
// Only the mounts in question are asked, and a FUSE driver no longer than FileSystemAnswerLimit. One
// object answers for one look at the system: what it found (the table, the drivers, the answers) it
// keeps.
class CardMounts {
public:
    explicit CardMounts(const SystemRoots::Roots &roots, MountTable::Ids ids = MountTable::Ids::Table);

    const QList<MountEntry> &table() const { return m_table; }
    static bool isFuseType(const QString &type);

    // The device whose file system the mount shows.
    MountTie tieOf(const MountEntry &mount);
    // The statfs answer the mount's file system gave while being tied, when it was asked and answered.
    std::optional<struct statvfs> answerOf(const MountEntry &mount) const;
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
    struct Answer {
        bool answered = false;
        int error = 0; // the errno of a refusal
        struct statvfs stats {};
    };
    const Answer &answer(const MountEntry &mount);
    std::optional<FatGeometry> geometryOf(dev_t device, const QString &namedNode, int *error);
    const QList<FuseDriver> &drivers();
    std::optional<dev_t> named(const MountEntry &mount);
    std::optional<QList<dev_t>> heldByDriversOf(const MountEntry &mount);
    MountTie shownAmong(const MountEntry &mount, const QList<dev_t> &devices);
    MountTie checkedAgainstOthers(const MountEntry &mount, dev_t device);
    QStringList connectionsNaming(dev_t device);
    QList<dev_t> sameSized(dev_t device) const;
    bool isOwnMount(const MountEntry &mount) const;

    SystemRoots::Roots m_roots;
    QList<MountEntry> m_table;
    QHash<QString, Answer> m_answers; // by the mount's device number: one file system, one answer
    QHash<dev_t, std::optional<FatGeometry>> m_geometry;
    QHash<QString, std::optional<dev_t>> m_named;
    std::optional<QList<FuseDriver>> m_drivers;
};
