#pragma once

#include <functional>

// Exceptions never cross the event loop: handlers and timer actions run through run(),
// which ends the handler at the failing step, logs one line to stderr and counts it handled.
namespace Guard {
// Runs fn; returns false when it threw.
bool run(const std::function<void()> &fn, const char *where = nullptr);
// Records an exception caught elsewhere (QApplication::notify) the same way.
void report(const char *where, const char *what);
int handledCount();
// Called for every handled exception (the application object's unhandled-exception event).
void setListener(std::function<void(const char *what)> listener);
} // namespace Guard
