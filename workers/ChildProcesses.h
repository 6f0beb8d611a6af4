#pragma once

#include <QList>

// The processes this process started and that still run (its direct children, zombies excluded).
namespace ChildProcesses {
QList<qint64> running();
// Asks every running child to end (SIGTERM), gives them timeoutMs, then kills those left (SIGKILL).
void endAll(int timeoutMs = 1000);
} // namespace ChildProcesses
