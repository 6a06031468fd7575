/*
 * Calls endIfOld on a background thread that the first started() creates; the owner's thread and
 * this one share the counters under m_mutex. The thread sleeps until m_starts moves past
 * m_watched, waits one age, then calls endIfOld without the lock. Only when it reports nothing
 * open does m_watched catch up, to the count read before the call.
 */
#include "transfer/store/GroupExpiry.h"

#include <utility>

namespace korvex::transfer {

GroupExpiry::GroupExpiry(std::function<bool()> endIfOld, std::chrono::milliseconds age)
    : m_endIfOld(std::move(endIfOld)), m_age(age) {}

GroupExpiry::~GroupExpiry() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void GroupExpiry::started() {
    {
        const std::lock_guard lock(m_mutex);
        ++m_starts;
    }
    if (!m_thread.joinable()) {
        m_thread = std::thread(&GroupExpiry::run, this);
    } else {
        m_wake.notify_all();
    }
}

void GroupExpiry::run() noexcept {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_watched == m_starts) {
            m_wake.wait(lock, [this] { return m_stopping || m_watched != m_starts; });
            continue;
        }
        // True only when stopping; a timeout means a full age passed.
        if (m_wake.wait_for(lock, m_age, [this] { return m_stopping; })) {
            break;
        }
        const std::uint64_t starts = m_starts;
        // Unlocked so that started() on the owner's thread does not block while endIfOld runs.
        lock.unlock();
        const bool open = m_endIfOld();
        lock.lock();
        if (!open) {
            m_watched = starts; // a group begun meanwhile is watched in the next turn
        }
    }
}

} // namespace korvex::transfer
