#pragma once

#include <QDeadlineTimer>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

// Work that may never answer (a resolver, a stopped FUSE driver) is done on a thread of its own, so
// that the caller waits no longer than its deadline. Work that overruns is left behind: it owns
// everything it uses, drops its result when it ends, and may still be under way when the process exits.
namespace Within {
// The work's result; nothing when it has not ended by the deadline, or no thread could be had.
template <typename T> std::optional<T> run(const QDeadlineTimer &deadline, std::function<T()> work)
{
    struct State {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<T> result;
    };
    auto state = std::make_shared<State>();
    try {
        std::thread([state, work = std::move(work)] {
            T result = work();
            const std::lock_guard lock(state->mutex);
            state->result = std::move(result);
            state->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        return std::nullopt;
    }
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

namespace WithinDetail {
template <typename T> struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<T> result;
    bool failed = false;  // no thread could be had
    bool overran = false; // an asker's deadline passed before the work ended
};
template <typename T> struct Questions {
    std::mutex mutex;
    std::map<std::string, std::weak_ptr<Shared<T>>> underWay;
};
template <typename T> Questions<T> &questions()
{
    // Never destroyed: work left behind may still end while the process exits.
    static auto *q = new Questions<T>;
    return *q;
}
} // namespace WithinDetail

namespace Within {
// A question put while its answer is still under way (what a stopped FUSE driver's file system is) is
// not put again: its askers share the one thread, so a driver that never answers holds one thread per
// question, not one per ask. Once an asker has waited to its deadline in vain, later askers get
// nothing at once until the work ends: one bounded wait, never one after another. An answer is not kept
// once it came: the next asker puts the question anew.
template <typename T> class Asked {
public:
    Asked() = default;
    // The answer, waiting for it no longer than the deadline; nothing when it has not come.
    std::optional<T> wait(const QDeadlineTimer &deadline) const
    {
        if (!m_state)
            return std::nullopt;
        std::unique_lock lock(m_state->mutex);
        const auto ended = [this] { return m_state->result.has_value() || m_state->failed; };
        if (!ended() && !m_state->overran) {
            if (deadline.isForever())
                m_state->done.wait(lock, ended);
            else
                m_state->done.wait_for(
                    lock, std::chrono::milliseconds(qMax<qint64>(deadline.remainingTime(), 0)), ended);
        }
        if (!ended())
            m_state->overran = true;
        return m_state->result;
    }

private:
    template <typename U> friend Asked<U> ask(const std::string &question, std::function<U()> work);
    std::shared_ptr<WithinDetail::Shared<T>> m_state;
};

// Puts the question to work on a thread of its own, unless it is under way already.
template <typename T> Asked<T> ask(const std::string &question, std::function<T()> work)
{
    using State = WithinDetail::Shared<T>;
    auto &q = WithinDetail::questions<T>();
    Asked<T> asked;
    const std::lock_guard lock(q.mutex);
    if (const std::shared_ptr<State> s = q.underWay[question].lock()) {
        asked.m_state = s;
        return asked;
    }
    auto state = std::make_shared<State>();
    asked.m_state = state;
    try {
        std::thread([state, question, work = std::move(work)] {
            T result = work();
            {
                const std::lock_guard done(state->mutex);
                state->result = std::move(result);
                state->done.notify_all();
            }
            auto &q = WithinDetail::questions<T>();
            const std::lock_guard forget(q.mutex);
            const auto it = q.underWay.find(question);
            if (it != q.underWay.end() && it->second.lock() == state)
                q.underWay.erase(it);
        }).detach();
    } catch (const std::system_error &) {
        state->failed = true;
        q.underWay.erase(question);
        return asked;
    }
    q.underWay[question] = state;
    return asked;
}

// ask() and wait() in one.
template <typename T>
std::optional<T> shared(const std::string &question, const QDeadlineTimer &deadline, std::function<T()> work)
{
    return ask<T>(question, std::move(work)).wait(deadline);
}
} // namespace Within
