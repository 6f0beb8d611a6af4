#pragma once

#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

// Work that may never answer (a resolver, a stopped FUSE driver) is done on a thread of its own, so
// that the caller waits no longer than its deadline. Work that overruns is left behind: it owns
// everything it uses, drops its result when it ends, and may still be under way when the process exits.
namespace Within {
// Runs work on a thread of its own that nobody waits for; false when no thread could be had.
inline bool detach(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

// The work's result; nothing when it has not ended by the deadline, or no thread could be had.
template <typename T> std::optional<T> run(const QDeadlineTimer &deadline, std::function<T()> work)
{
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto state = std::make_shared<State>();
    const bool started = detach([state, work = std::move(work)] {
        T result = work();
        const std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->done.notify_all();
    });
    if (!started)
        return std::nullopt;
    std::unique_lock lock(state->mutex);
    const auto ended = [&] { return state->result.has_value(); };
    if (deadline.isForever())
        state->done.wait(lock, ended);
    else
        state->done.wait_for(lock, std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 0)),
                             ended);
    return state->result;
}
} // namespace Within
