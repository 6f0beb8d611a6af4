#pragma once

// Every test process starts in surroundings of its own, made before main() by TestEnvironment.cpp,
// which every test links: this build's bundle, English texts and formats, UTC, a fresh home with its
// own XDG folders and temporary folder, no session or system bus, and nothing of a desktop (display,
// platform theme, sound server, browser). Processes a test starts inherit them. A test changes what
// it checks itself. The folder goes when the test ends; one that a killed or crashed test left behind
// goes when the next test starts.

#include <QString>

namespace TestEnvironment {

// The folder that holds this run's home, XDG folders, temporary folder and private bus.
QString root();

// Runs the calling test on a private session bus of its own: the first time through, the process
// runs itself again under dbus-run-session with a bus configuration that knows no service folder
// but privateBusServices(), waits for it and exits with its status.
void runOnPrivateBus(int argc, char **argv);

// The one folder the private bus starts services from on request; empty at first.
QString privateBusServices();

} // namespace TestEnvironment
