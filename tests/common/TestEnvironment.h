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

// A system program for a test to start: found on PATH, else where Debian keeps the administrator's
// programs (/usr/local/sbin, /usr/sbin, /sbin), which a user's PATH leaves out; the name itself where
// it is in neither.
QString systemProgram(const QString &name);

// A case that needs what this machine lacks (root, /dev/fuse, a tool, an X server) cannot run: it
// is skipped with why, or failed under CI=true, where the machine must have everything. The caller
// returns from the case (PX_CANNOT_RUN does).
void cannotRun(const QString &why, const char *file, int line);

// What a test process that ran its cases with these failures exits with: CannotRunExit when none
// failed but one could not run, so that ctest counts the test as skipped rather than passed (its
// registration says MAY_NOT_RUN); never CannotRunExit when one failed.
constexpr int CannotRunExit = 77;
int exitStatus(int failures);

} // namespace TestEnvironment

#define PX_CANNOT_RUN(why)                                                                                   \
    do {                                                                                                     \
        TestEnvironment::cannotRun((why), __FILE__, __LINE__);                                               \
        return;                                                                                              \
    } while (0)
