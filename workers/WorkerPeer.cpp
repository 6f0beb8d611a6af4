/*
 * Asks the kernel through SO_PEERCRED which pid and uid are at the other end of a connected local
 * socket.
 */
#include "workers/WorkerPeer.h"

#include <sys/socket.h>
#include <unistd.h>

namespace WorkerPeer {

bool credentials(qintptr socketDescriptor, Credentials &out)
{
    if (socketDescriptor < 0)
        return false;
    ucred cred{};
    socklen_t len = sizeof(cred);
    // The length check rejects a reply that does not fill the whole ucred.
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return false;
    out.pid = cred.pid;
    out.uid = cred.uid;
    return true;
}

bool isOwnUser(qintptr socketDescriptor)
{
    Credentials c;
    // The comparison uses the effective uid.
    return credentials(socketDescriptor, c) && c.uid == geteuid();
}

} // namespace WorkerPeer
