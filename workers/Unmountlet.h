#pragma once

#include <QString>

// The UDisks2 helper of an eject (Helpers/Workers/Unmountlet DEVICE MOUNTPOINT [force]): it asks
// UDisks2 on the system bus to unmount the mount of DEVICE at MOUNTPOINT and tells by its exit code
// what came of it. It runs in a process of its own so that the eject can end it at its deadline, and
// its bus connection with it, whatever the bus is doing: no bus call outlives the eject.
namespace Unmountlet {
constexpr const char *Helper = "Unmountlet";
enum Result {
    Unmounted = 0,
    Busy = 3,
    NotDone = 4, // no UDisks2, not its mount alone, or refused: the local ways may still work
    Usage = 2,
};

// The helper's work, in the helper: blocks on the bus for as long as the bus takes.
Result unmount(const QString &deviceNode, const QString &mountPoint, bool force);
} // namespace Unmountlet
