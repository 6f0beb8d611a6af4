/*
 * run() catches whatever the callable throws and passes its text to report(), which counts it,
 * writes one line to stderr and hands the text to the listener set last, if any.
 */
#include "platform/Guard.h"

#include <cstdio>
#include <exception>

namespace Guard {

static int s_count = 0;

static std::function<void(const char *)> &listener()
{
    static std::function<void(const char *)> l;
    return l;
}

void setListener(std::function<void(const char *what)> l)
{
    listener() = std::move(l);
}

int handledCount()
{
    return s_count;
}

void report(const char *where, const char *what)
{
    ++s_count;
    // A null where is left out of the line, and a null what prints as unknown.
    std::fprintf(stderr, "Purvanex: unhandled exception%s%s: %s\n", where ? " in " : "", where ? where : "",
                 what ? what : "unknown");
    if (listener())
        listener()(what);
}

bool run(const std::function<void()> &fn, const char *where)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        report(where, e.what());
    } catch (...) {
        report(where, "non-standard exception");
    }
    return false;
}

} // namespace Guard
