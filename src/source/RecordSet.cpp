/*
 * Wraps a ResultReader in the public row interface, adding case-insensitive lookup of columns by
 * name and guards against reading when no row is current. The constructor folds every column name
 * once, so a lookup folds only the name asked for and then compares plain strings. next() forwards
 * to the reader and records whether a row is current, and value() and swapRow() check that flag
 * before touching the reader's values.
 */
#include "source/RecordSet.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/CaseFold.h"
#include "source/ResultReader.h"
#include "source/StatementExecution.h"

namespace korvex::source {

RecordSet::RecordSet(detail::ResultReader reader, std::int64_t rowCount)
    : m_reader(std::make_unique<detail::ResultReader>(std::move(reader))), m_rowCount(rowCount) {
    // One folded name per column, in the reader's order, so an index into m_foldedNames is also a
    // column index.
    m_foldedNames.reserve(m_reader->names().size());
    for (const std::string& name : m_reader->names()) {
        m_foldedNames.push_back(encoding::foldCase(name));
    }
}

RecordSet::~RecordSet() = default;
RecordSet::RecordSet(RecordSet&&) noexcept = default;
RecordSet& RecordSet::operator=(RecordSet&&) noexcept = default;

const std::vector<std::string>& RecordSet::columnNames() const {
    return m_reader->names();
}

bool RecordSet::next() {
    m_onRow = m_reader->next();
    return m_onRow;
}

// Scans in column order, so when two columns fold to the same text the lower index wins.
std::optional<std::size_t> RecordSet::findColumn(std::string_view name) const {
    const std::string folded = encoding::foldCase(name);
    for (std::size_t i = 0; i < m_foldedNames.size(); ++i) {
        if (m_foldedNames[i] == folded) {
            return i;
        }
    }
    return std::nullopt;
}

std::size_t RecordSet::columnIndex(std::string_view name) const {
    if (const auto index = findColumn(name)) {
        return *index;
    }
    throw core::Error(core::errors::ColumnNotFound, std::string(name));
}

const core::Value& RecordSet::value(std::size_t index) const {
    // The range check comes before the row check, so a bad index is reported as ColumnNotFound
    // even before the first row.
    if (index >= m_foldedNames.size()) {
        throw core::Error(core::errors::ColumnNotFound, "column " + std::to_string(index));
    }
    if (!m_onRow) {
        throw core::Error(core::errors::NoCurrentRecord, "no current row");
    }
    return m_reader->values()[index];
}

const core::Value& RecordSet::value(std::string_view name) const {
    return value(columnIndex(name));
}

void RecordSet::swapRow(std::vector<core::Value>& row) {
    if (!m_onRow) {
        throw core::Error(core::errors::NoCurrentRecord, "no current row");
    }
    m_reader->swapValues(row);
}

const std::shared_ptr<detail::Session>& RecordSet::session() const {
    return m_reader->session();
}

} // namespace korvex::source
