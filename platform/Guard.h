#pragma once

#include <functional>
#include <type_traits>

// Exceptions never cross the event loop: handlers and timer actions run through run(),
// which ends the handler at the failing step, logs one line to stderr and counts it handled.
namespace Guard {
// Runs fn; returns false when it threw.
bool run(const std::function<void()> &fn, const char *where = nullptr);
// Runs a handler that may answer a Boolean and passes the answer on; a handler that throws (or
// answers nothing) gives false.
template <class F> bool answer(F &&handler, const char *where = nullptr)
{
    bool result = false;
    run(
        [&] {
            if constexpr (std::is_same_v<decltype(handler()), bool>)
                result = handler();
            else
                handler();
        },
        where);
    return result;
}
// Records an exception caught elsewhere (QApplication::notify) the same way.
void report(const char *where, const char *what);
int handledCount();
// Called for every handled exception (the application object's unhandled-exception event).
void setListener(std::function<void(const char *what)> listener);
} // namespace Guard
