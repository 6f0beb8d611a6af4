#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

namespace DeviceNode {
// The block device that path names, when it names one in /dev: "/dev/sdb1", "/dev/disk/by-label/X".
// Only /dev's own file system is asked, without waiting for any driver: a path that leaves it (through
// "..", a link, or a mount on the way) names nothing, so that a mount's source text never reaches
// another file system.
std::optional<dev_t> blockDevice(const QString &path);
} // namespace DeviceNode
