#pragma once

#include <stdexcept>
#include <string>

// Failures are exceptions; handlers and timer actions are guarded so none crosses the event loop.
struct PxException : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raised where the designed behaviour would dereference a missing object.
struct NilObjectException : PxException {
    explicit NilObjectException(const std::string &what = "nil object") : PxException(what) {}
};

// Throws NilObjectException when the condition holds.
inline void throwIfNil(bool isNil, const char *what)
{
    if (isNil)
        throw NilObjectException(what);
}
