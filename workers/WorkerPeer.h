#pragma once

#include <QtGlobal>

// Who is at the other end of a connected local socket.
namespace WorkerPeer {
struct Credentials {
    qint64 pid = -1;
    uint uid = uint(-1);
};
// False when the kernel does not tell.
bool credentials(qintptr socketDescriptor, Credentials &out);
// The peer runs as this process's own user.
bool isOwnUser(qintptr socketDescriptor);
} // namespace WorkerPeer
