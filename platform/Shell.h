#pragma once

#include <QString>

#include <functional>

// The shell object: runs one command line through /bin/sh -c, synchronously, in the root folder.
class Shell {
public:
    void Execute(const QString &commandLine);
    QString Result;    // the command's whole standard output
    int ErrorCode = 0; // its exit status (-1 when it could not run or crashed)
    // Runs the line under "sh -e": the first command of it that fails or crashes ends the line, and
    // its status is the line's.
    bool StopAtFirstFailure = false;
    // The wait for the command was given up: it was ended, with everything it started, or not started.
    bool GivenUp = false;

    // What a wait for a command does besides waiting, on the thread that sets it: serve runs every short
    // while (an application serves its windows there), and once giveUp returns true the command is
    // ended, its whole process group, and every later command of the thread is given up at once.
    // Unset, a command is waited for to its end.
    struct Wait {
        std::function<void()> serve;
        std::function<bool()> giveUp;
    };
    static void setWait(Wait wait);
    // True while a command of this thread is being waited for: serve runs inside that wait.
    static bool waiting();
    // True once the thread's commands are given up: none is started any more.
    static bool givingUp();
};
