#pragma once

#include <QString>

// The shell object: runs one command line through /bin/sh -c, synchronously, in the root folder.
class Shell {
public:
    void Execute(const QString &commandLine);
    QString Result;    // the command's whole standard output
    int ErrorCode = 0; // its exit status (-1 when it could not run or crashed)
    // Runs the line under "sh -e": the first command of it that fails or crashes ends the line, and
    // its status is the line's.
    bool StopAtFirstFailure = false;
};
