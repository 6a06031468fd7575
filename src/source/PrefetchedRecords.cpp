#include "source/PrefetchedRecords.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <utility>

namespace korvex::source {

PrefetchedRecords::PrefetchedRecords(RecordSet records, std::size_t blockRows, std::size_t queuedBlocks)
    : m_names(records.columnNames()), m_rowCount(records.rowCount()), m_blockRows(blockRows == 0 ? 1 : blockRows),
      m_queue(queuedBlocks), m_loan(records.session()), m_reader(&PrefetchedRecords::read, this, std::move(records)) {}

PrefetchedRecords::~PrefetchedRecords() {
    m_queue.stop();
    m_reader.join();
}

bool PrefetchedRecords::next() {
    if (m_block && m_row + 1 < m_block->count) {
        ++m_row;
        return true;
    }
    if (m_block) {
        m_queue.recycle(std::move(*m_block));
    }
    m_block = m_queue.pop();
    m_row = 0;
    m_onRow = m_block.has_value();
    if (!m_onRow) {
        if (const std::exception_ptr failure = m_queue.failure()) {
            std::rethrow_exception(failure);
        }
    }
    return m_onRow;
}

void PrefetchedRecords::throwNoValue(std::size_t index) const {
    if (index >= m_names.size()) {
        throw core::Error(core::errors::ColumnNotFound, "column " + std::to_string(index));
    }
    throw core::Error(core::errors::NoCurrentRecord, "no current row");
}

// The reader thread. The statement is closed here, by the thread that used it, and the connection is
// free again before the caller learns that the reading has ended.
void PrefetchedRecords::read(RecordSet records) noexcept {
    std::exception_ptr failure = readAll(records);
    { const RecordSet closing = std::move(records); }
    m_loan.end();
    m_queue.finish(std::move(failure));
}

std::exception_ptr PrefetchedRecords::readAll(RecordSet& records) {
    try {
        while (readBlock(records)) {
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Fills one block and queues it; false at the end of the rows or once the caller stopped reading. A
// failure is thrown after the rows before it are queued, so that the caller meets it in its place.
bool PrefetchedRecords::readBlock(RecordSet& records) {
    detail::RowBlock block = m_queue.takeEmpty();
    bool more = true;
    try {
        while (block.count < m_blockRows && !m_queue.stopped() && (more = records.next())) {
            if (block.rows.size() == block.count) {
                block.rows.emplace_back();
            }
            records.swapRow(block.rows[block.count++]);
        }
    } catch (...) {
        m_queue.push(std::move(block));
        throw;
    }
    return m_queue.push(std::move(block)) && more && !m_queue.stopped();
}

} // namespace korvex::source
