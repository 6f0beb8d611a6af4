#pragma once

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

// Runs the calling test on a private session bus of its own: the first time through, the process
// replaces itself by dbus-run-session running the same program with the same arguments.
inline void runOnPrivateBus(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("PX_PRIVATE_BUS"))
        return;
    setenv("PX_PRIVATE_BUS", "1", 1);
    std::vector<char *> args{const_cast<char *>("dbus-run-session"), const_cast<char *>("--")};
    for (int i = 0; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("dbus-run-session");
    std::exit(127);
}
