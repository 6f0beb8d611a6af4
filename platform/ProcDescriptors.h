#pragma once

#include <QList>

// The descriptors of a process as its /proc descriptor folder lists them ("/proc/self/fd",
// "<proc>/<pid>/fd"): numbers only. Nothing is asked of any descriptor's file, so a file held open on a
// stuck volume cannot hold the caller; a listing filtered by kind would ask every one of them.
namespace ProcDescriptors {
// The descriptors in the folder at path, relative to atFd (AT_FDCWD for a plain path); empty when it
// cannot be listed (the process gone, or another user's).
QList<int> listed(int atFd, const char *path);
// This process's own, without the one that lists them.
QList<int> ofThisProcess();
} // namespace ProcDescriptors
