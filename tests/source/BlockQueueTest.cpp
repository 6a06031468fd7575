/*
 * Checks the queue that carries row blocks from the side that pushes to the side that pops. Blocks
 * leave in push order, and a failure handed to finish is reported only after the last block. Used
 * blocks are handed back for reuse, and stop wakes a push that waits on a full queue.
 */
#include "source/BlockQueue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using korvex::source::detail::BlockQueue;
using korvex::source::detail::RowBlock;

namespace {

// Sets count to match the row buffer, so a block's size can be recognised after it goes through
// the queue.
RowBlock blockOf(std::size_t rows) {
    RowBlock block;
    block.rows.resize(rows);
    block.count = rows;
    return block;
}

} // namespace

TEST(BlockQueue, BlocksComeOutInOrderThenTheFailure) {
    BlockQueue queue(4);
    for (std::size_t rows : {1u, 2u, 3u}) {
        ASSERT_TRUE(queue.push(blockOf(rows)));
    }
    // The push still reports success, but pop never yields this block: the three sized blocks are
    // followed directly by the end.
    ASSERT_TRUE(queue.push(blockOf(0))) << "an empty block is taken back, not queued";
    queue.finish(std::make_exception_ptr(std::runtime_error("lost")));
    for (std::size_t rows : {1u, 2u, 3u}) {
        const auto block = queue.pop();
        ASSERT_TRUE(block.has_value());
        EXPECT_EQ(block->count, rows);
    }
    EXPECT_FALSE(queue.pop().has_value());
    EXPECT_THROW(std::rethrow_exception(queue.failure()), std::runtime_error);
}

TEST(BlockQueue, UsedBlocksAreFilledAgain) {
    BlockQueue queue(2);
    queue.recycle(blockOf(5));
    const RowBlock again = queue.takeEmpty();
    EXPECT_EQ(again.rows.size(), 5u) << "with the values' buffers";
    EXPECT_EQ(again.count, 0u);
    EXPECT_TRUE(queue.takeEmpty().rows.empty()) << "none left: a new one";
}

TEST(BlockQueue, StopReleasesAReaderWaitingOnAFullQueue) {
    BlockQueue queue(2);
    ASSERT_TRUE(queue.push(blockOf(1)));
    ASSERT_TRUE(queue.push(blockOf(1)));
    bool pushed = true;
    // The queue's two places are already taken, so this push waits until stop releases it with
    // false.
    std::thread reader([&] { pushed = queue.push(blockOf(1)); });
    queue.stop();
    reader.join();
    EXPECT_FALSE(pushed);
    EXPECT_TRUE(queue.stopped());
}
