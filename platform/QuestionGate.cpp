/*
 * Serializes questions per key. ask() or claim() marks a key busy in the shared state, start()
 * runs the question on a detached thread, and finish() either starts the next waiting question or
 * frees the key. A newer ask of the same slot replaces the waiting one, so each slot waits at most
 * once.
 */
#include "platform/QuestionGate.h"

void QuestionGate::ask(const QString &key, const QString &slot, std::function<void()> question)
{
    {
        const std::lock_guard lock(m_state->mutex);
        const auto found = m_state->busy.find(key);
        if (found != m_state->busy.end()) {
            QList<Waiting> &waiting = found->waiting;
            // Removing and then appending moves a replaced slot to the end of the queue, behind
            // questions asked since.
            waiting.removeIf([&](const Waiting &w) { return w.slot == slot; });
            waiting.append(Waiting{slot, std::move(question)});
            return;
        }
        m_state->busy.insert(key, Key());
    }
    // The mutex is released first, because the question's thread and finish() take it.
    start(m_state, key, std::move(question));
}

bool QuestionGate::claim(const QString &key)
{
    const std::lock_guard lock(m_state->mutex);
    if (m_state->busy.contains(key))
        return false;
    m_state->busy.insert(key, Key());
    return true;
}

void QuestionGate::start(const std::shared_ptr<State> &state, const QString &key,
                         std::function<void()> question)
{
    if (!Within::detach([state, key, question] {
            question();
            finish(state, key);
        }))
        finish(state, key); // no thread: the question is dropped, the next one tries
}

void QuestionGate::finish(const std::shared_ptr<State> &state, const QString &key)
{
    std::function<void()> next;
    {
        const std::lock_guard lock(state->mutex);
        const auto found = state->busy.find(key);
        if (found == state->busy.end())
            return;
        if (found->waiting.isEmpty()) {
            state->busy.erase(found);
            return;
        }
        next = found->waiting.takeFirst().question;
    }
    start(state, key, std::move(next));
}
