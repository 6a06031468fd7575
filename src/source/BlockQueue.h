#pragma once

#include "core/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

namespace korvex::source::detail {

// Rows read ahead, handed over together so that the threads meet once per block, not once per row.
struct RowBlock {
    std::vector<std::vector<core::Value>> rows; // may hold more rows than count: kept for their buffers
    std::size_t count = 0;
};

// The hand-over between one thread that reads rows and one that uses them: at most `capacity` full
// blocks wait, so memory stays that of a few blocks whatever the number of rows. Used blocks come back
// to be filled again, their values' buffers with them.
class BlockQueue {
public:
    explicit BlockQueue(std::size_t capacity);

    // Reading side. A used block, or a new one while fewer than that exist.
    RowBlock takeEmpty();
    // Queues a block holding rows, waiting for room; an empty block goes back at once. False when
    // the using side has stopped: the block is dropped and reading should end.
    bool push(RowBlock block);
    // No block follows; `failure`, if any, is what ended the reading.
    void finish(std::exception_ptr failure);
    bool stopped() const;

    // Using side. The next block, waiting for it; none once the reading has finished and every block
    // is taken.
    std::optional<RowBlock> pop();
    void recycle(RowBlock block);
    std::exception_ptr failure() const;
    // Whether pop() would return at once: a block waits, or the reading has finished.
    bool ready() const;
    // Wakes and ends the reading side: its next push returns false.
    void stop();

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::queue<RowBlock> m_full;
    std::vector<RowBlock> m_empty;
    std::exception_ptr m_failure;
    bool m_finished = false;
    std::atomic<bool> m_stopped = false; // set under the mutex, read without it once per row
};

} // namespace korvex::source::detail
