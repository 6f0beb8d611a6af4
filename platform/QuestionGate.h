#pragma once

#include "platform/Within.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// Questions to file systems that may never answer (a stopped FUSE driver, a lost network volume), one
// at a time for each: while a question of a key is under way, no other thread is started for that key.
// A file system that does not answer so holds one thread in all, however often it is asked, and what
// is asked of it meanwhile waits, or is answered at once with nothing. The gate and its threads share
// what they need, so a thread may end after the gate.
class QuestionGate {
public:
    QuestionGate() : m_state(std::make_shared<State>()) {}

    // Asks on a thread of its own, once no other question of key is under way. A question of the same
    // key and slot that still waits then is dropped for this one: only the latest of a slot counts.
    void ask(const QString &key, const QString &slot, std::function<void()> question);

    // Asks on a thread of its own and waits for the answer until the deadline: nothing when it has not
    // come by then (the question goes on, holding its key), and nothing at once, asking nothing, while
    // an earlier question of key is under way.
    template <typename T>
    std::optional<T> within(const QString &key, const QDeadlineTimer &deadline, std::function<T()> question)
    {
        if (!claim(key))
            return std::nullopt;
        // A thread that starts only after the wait was given up asks nothing: the key was let go.
        struct Start {
            bool entered = false;
            bool cancelled = false;
        };
        const auto start = std::make_shared<Start>();
        const std::shared_ptr<State> state = m_state;
        const std::optional<T> answer =
            Within::run<T>(deadline, [state, start, key, question = std::move(question)] {
                {
                    const std::lock_guard lock(state->mutex);
                    if (start->cancelled)
                        return T();
                    start->entered = true;
                }
                T a = question();
                finish(state, key);
                return a;
            });
        if (!answer) {
            std::unique_lock lock(state->mutex);
            if (!start->entered) {
                start->cancelled = true;
                lock.unlock();
                finish(state, key);
            }
        }
        return answer;
    }

private:
    struct Waiting {
        QString slot;
        std::function<void()> question;
    };
    struct Key {
        QList<Waiting> waiting; // the key is busy while it has an entry
    };
    struct State {
        std::mutex mutex;
        QHash<QString, Key> busy;
    };

    // Marks key busy; false when it was already.
    bool claim(const QString &key);
    static void start(const std::shared_ptr<State> &state, const QString &key,
                      std::function<void()> question);
    // The question of key has ended: the next one waiting starts, else the key is free.
    static void finish(const std::shared_ptr<State> &state, const QString &key);

    std::shared_ptr<State> m_state;
};
