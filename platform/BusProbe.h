#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

// Asks a message bus whether it is alive, without Qt's bus connection: that one waits without limit
// for a bus that accepts and never answers (a stopped daemon), and blocks all later bus traffic of
// the process behind it. Runs no program and starts no bus.
namespace BusProbe {

// True when the bus at address (a D-Bus address such as "unix:path=/run/user/1000/bus"; several
// are separated by ";" and tried in turn) accepts a connection and completes the authentication
// handshake before the deadline. Only unix:path= and unix:abstract= are tried; an empty address, an
// address of any other kind, a refusal and silence are all false. Blocks the calling thread until
// it knows, but never past the deadline.
bool answers(const QByteArray &address, QDeadlineTimer deadline);

} // namespace BusProbe
