#pragma once

#include <QDeadlineTimer>
#include <QString>

// How long the user interface waits for a message bus, session or system (milliseconds). A bus or
// service that has not answered by then counts as missing.
constexpr int BusAnswerLimit = 3000;

namespace BusProbe {
// The system bus's address: DBUS_SYSTEM_BUS_ADDRESS, else the standard socket.
QString systemBusAddress();

// True when the bus at a D-Bus address ("unix:path=…" or "unix:abstract=…", several separated by ";")
// lets this process in before the deadline: it answers the authentication and the Hello call. Qt's
// own connect waits without limit for a bus that accepts and never answers; this asks first, on a
// socket of its own that it closes again. An address of another kind counts as not answering.
bool answers(const QString &address, QDeadlineTimer deadline);
} // namespace BusProbe
