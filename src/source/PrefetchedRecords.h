#pragma once

#include "core/Value.h"
#include "source/BlockQueue.h"
#include "source/RecordSet.h"
#include "source/SessionLoan.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvex::source {

// The rows of a record set, fetched and converted on a thread of its own while the caller uses the
// rows before them. Rows reach the caller in order, in blocks of `blockRows`; at most `queuedBlocks`
// wait, so memory stays flat whatever the number of rows. A failure of the reading (a lost connection,
// a value that cannot be converted) is thrown by next() at the row where it happened, after every row
// before it. From construction until the reading ends the thread alone uses the record set's handles,
// and its connection refuses other use with error 5; the statement is closed on that thread.
// Destruction stops the reading and waits for the thread.
class PrefetchedRecords {
public:
    // At most 1,536 rows ahead of the caller (the rest of its block, the blocks queued, the one being
    // filled): more than psqlODBC fetches in one round trip (Fetch=1000), so the caller goes on while
    // the reader waits for the server, and few enough that the rows are still in the cache when the
    // caller reaches them: a longer queue made both sides slower.
    static constexpr std::size_t kBlockRows = 256;
    static constexpr std::size_t kQueuedBlocks = 4;

    explicit PrefetchedRecords(RecordSet records, std::size_t blockRows = kBlockRows,
                               std::size_t queuedBlocks = kQueuedBlocks);
    ~PrefetchedRecords();
    PrefetchedRecords(const PrefetchedRecords&) = delete;
    PrefetchedRecords& operator=(const PrefetchedRecords&) = delete;

    const std::vector<std::string>& columnNames() const noexcept { return m_names; }
    std::int64_t rowCount() const noexcept { return m_rowCount; }

    // As RecordSet::next and RecordSet::value.
    bool next();
    // Whether next() would wait for the reader: a good moment for the caller to finish work of its own.
    bool nextWaits() const { return !(m_block && m_row + 1 < m_block->count) && !m_queue.ready(); }
    // Inline: the run reads every value of every record through here.
    const core::Value& value(std::size_t index) const {
        if (index >= m_names.size() || !m_onRow) {
            throwNoValue(index);
        }
        return m_block->rows[m_row][index];
    }

private:
    [[noreturn]] void throwNoValue(std::size_t index) const;
    void read(RecordSet records) noexcept;
    std::exception_ptr readAll(RecordSet& records);
    bool readBlock(RecordSet& records);

    const std::vector<std::string> m_names;
    const std::int64_t m_rowCount;
    const std::size_t m_blockRows;
    detail::BlockQueue m_queue;
    detail::SessionLoan m_loan;
    std::optional<detail::RowBlock> m_block;
    std::size_t m_row = 0;
    bool m_onRow = false;
    std::thread m_reader; // last: starts once everything it uses exists
};

} // namespace korvex::source
