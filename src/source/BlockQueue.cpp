/*
 * Hands filled row blocks from a producer to a consumer through a bounded queue and reuses emptied
 * blocks instead of allocating new ones. The producer takes a block with takeEmpty, fills it and
 * pushes it, waiting while the queue holds its capacity; the consumer pops blocks and recycles
 * them. finish ends the stream, optionally with the producer's exception, and stop tells the
 * producer to give up. One mutex guards both lists, and one condition variable wakes both sides.
 */
#include "source/BlockQueue.h"

#include <utility>

namespace korvex::source::detail {

// A capacity of 0 becomes 1, so a pushed block always fits once the consumer pops.
BlockQueue::BlockQueue(std::size_t capacity) : m_capacity(capacity == 0 ? 1 : capacity) {}

RowBlock BlockQueue::takeEmpty() {
    const std::lock_guard lock(m_mutex);
    if (m_empty.empty()) {
        // With no block to reuse, a default-constructed block is returned.
        return {};
    }
    RowBlock block = std::move(m_empty.back());
    m_empty.pop_back();
    block.count = 0;
    return block;
}

bool BlockQueue::push(RowBlock block) {
    std::unique_lock lock(m_mutex);
    // A block with no rows goes back to the empty pool instead of the queue; the result still
    // tells the producer whether to stop.
    if (block.count == 0) {
        m_empty.push_back(std::move(block));
        return !m_stopped;
    }
    // Waits for room or for a stop; a stop wakes a blocked producer and drops its block.
    m_changed.wait(lock, [this] { return m_stopped || m_full.size() < m_capacity; });
    if (m_stopped) {
        return false;
    }
    m_full.push(std::move(block));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

void BlockQueue::finish(std::exception_ptr failure) {
    {
        const std::lock_guard lock(m_mutex);
        m_failure = std::move(failure);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool BlockQueue::stopped() const {
    // Read without the mutex, so the producer can poll it between blocks.
    return m_stopped.load(std::memory_order_relaxed);
}

std::optional<RowBlock> BlockQueue::pop() {
    std::unique_lock lock(m_mutex);
    // After finish, pop still drains the blocks already queued and only then returns nullopt; the
    // consumer reads failure() after that.
    m_changed.wait(lock, [this] { return m_finished || !m_full.empty(); });
    if (m_full.empty()) {
        return std::nullopt;
    }
    RowBlock block = std::move(m_full.front());
    m_full.pop();
    lock.unlock();
    m_changed.notify_all();
    return block;
}

void BlockQueue::recycle(RowBlock block) {
    const std::lock_guard lock(m_mutex);
    m_empty.push_back(std::move(block));
}

std::exception_ptr BlockQueue::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

void BlockQueue::stop() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
}

bool BlockQueue::ready() const {
    const std::lock_guard lock(m_mutex);
    return !m_full.empty() || m_finished;
}

} // namespace korvex::source::detail
