#pragma once

#include <QDeadlineTimer>
#include <QString>

// How long the user interface waits for a message bus, session or system (milliseconds). A bus or
// service that has not answered by then counts as missing.
constexpr int BusAnswerLimit = 3000;

namespace BusProbe {
// The system bus's address: DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
QString systemBusAddress();

// The session bus's address as D-Bus finds it: DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus when it is one of this user's; empty when there is neither (no bus is ever
// started for it).
QString sessionBusAddress();

// The entry of a D-Bus address ("unix:path=…", "unix:abstract=…", "tcp:host=…,port=…",
// "nonce-tcp:…", several separated by ";") that a D-Bus client would use, as it stands in the
// address (a TCP host named by the address it answered at), when that bus lets this process in
// before the deadline and answers a call: the authentication, the Hello call and a call after it.
// Empty otherwise. As D-Bus does, the first entry that can be reached decides; entries of other kinds
// (one that would start a bus, say) are passed over, and so is one whose host name has no address or
// whose nonce file cannot be read. A host name's lookup gets half the time left when later entries
// follow; one that overruns is left behind, and the entry counts as not reached. Qt's own connect
// waits without limit for a bus that accepts and never answers; this asks first, on a socket of its
// own that it closes again.
QString answeringEntry(const QString &address, QDeadlineTimer deadline);

// The accessibility bus that the X server's root window names (its AT_SPI_BUS property), where the
// desktop toolkit's accessibility bridge also looks on X; empty where there is none, or no X display.
QString accessibilityBusOfDisplay();

// Shuts down every socket of this process that is connected, or still connecting over TCP, to the
// bus of the entry, which ends a wait on it anywhere in the process; the number of sockets.
int cutConnections(const QString &entry);
} // namespace BusProbe
