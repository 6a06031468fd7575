#pragma once

#include "core/Value.h"
#include "source/Handle.h"
#include "source/Session.h"

#include <memory>
#include <string>
#include <vector>

namespace korvex::source::detail {

struct ColumnBuffer;

// A forward pass over the result of an executed statement. Rows are fetched in bound arrays where the
// driver allows reading a cut value again (SQLGetData on bound columns); values longer than their
// buffer are read whole with SQLGetData, and the buffer grows for the rows after. Memory stays that
// of one rowset whatever the number of rows.
class ResultReader {
public:
    ResultReader(std::shared_ptr<Session> session, Handle statement);
    ~ResultReader();
    ResultReader(ResultReader&&) noexcept;
    ResultReader& operator=(ResultReader&&) noexcept;

    const std::vector<std::string>& names() const noexcept { return m_names; }
    const std::shared_ptr<Session>& session() const noexcept { return m_session; }
    // Moves to the next row and reads its values; false at the end.
    bool next();
    const std::vector<core::Value>& values() const noexcept { return m_values; }
    // Exchanges the current row's values with `row` (one value per column): a row handed on without a
    // copy, and the texts `row` held lend their buffers to the next row read.
    void swapValues(std::vector<core::Value>& row);

private:
    bool fetchRowset();
    void readRow();
    core::Value readWhole(std::size_t column);
    void applyGrowth();

    std::shared_ptr<Session> m_session;
    Handle m_statement;
    std::vector<std::string> m_names;
    std::vector<ColumnBuffer> m_columns;
    std::vector<core::Value> m_values;
    std::vector<SQLUSMALLINT> m_rowStatus;
    SQLULEN m_rowsetSize = 1;
    // On the heap: the driver writes it through a pointer that must survive moves of the reader.
    std::unique_ptr<SQLULEN> m_fetched = std::make_unique<SQLULEN>(0);
    SQLULEN m_row = 0;
    bool m_bound = false;
    bool m_done = false;
};

} // namespace korvex::source::detail
