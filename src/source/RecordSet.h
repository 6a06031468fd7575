#pragma once

#include "core/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::source {

namespace detail {
class ResultReader;
struct Session;
} // namespace detail

// The rows of one statement, read forward once. The number of rows is known before the first row is
// read; memory does not grow with the number of rows (given a data source that streams: StepAPI=1 on
// SQLite, UseDeclareFetch=1 on psqlODBC). Keeps its connection's handles alive while it exists.
class RecordSet {
public:
    RecordSet(detail::ResultReader reader, std::int64_t rowCount);
    ~RecordSet();
    RecordSet(RecordSet&&) noexcept;
    RecordSet& operator=(RecordSet&&) noexcept;
    RecordSet(const RecordSet&) = delete;
    RecordSet& operator=(const RecordSet&) = delete;

    const std::vector<std::string>& columnNames() const;
    std::int64_t rowCount() const noexcept { return m_rowCount; }

    // Moves to the next row (the first row on the first call); false at the end.
    bool next();

    // The first column of that name, letter case ignored.
    std::optional<std::size_t> findColumn(std::string_view name) const;
    // As findColumn; throws core::Error(ColumnNotFound) naming the column when there is none.
    std::size_t columnIndex(std::string_view name) const;

    // The value in the current row. Throws core::Error(NoCurrentRecord) before the first and after the
    // last row, core::Error(ColumnNotFound) for a column the result does not have.
    const core::Value& value(std::size_t index) const;
    const core::Value& value(std::string_view name) const;

    // Exchanges the current row's values with `row`, which then holds one value per column; the
    // current row holds what `row` held until the next call of next(). Moves a row on without copying
    // its texts. Throws core::Error(NoCurrentRecord) where value() would.
    void swapRow(std::vector<core::Value>& row);

    // The connection read, for this library's readers.
    const std::shared_ptr<detail::Session>& session() const;

private:
    std::unique_ptr<detail::ResultReader> m_reader;
    std::vector<std::string> m_foldedNames;
    std::int64_t m_rowCount = 0;
    bool m_onRow = false;
};

} // namespace korvex::source
