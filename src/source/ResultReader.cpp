/*
 * Turns the result of an executed ODBC statement into core::Value rows, read forward once. When
 * the driver allows SQLGetData on bound columns, each column is bound to an array of up to 256
 * rows. Otherwise every value is read with SQLGetData. next() steps through the current rowset and
 * calls fetchRowset for the next one, then readRow converts each cell. A value that was cut off,
 * or a column that is not bound, is read in full by readWhole. readWhole also records a wider
 * buffer width, which applyGrowth binds only between rowsets, before the next SQLFetch.
 */
#include "source/ResultReader.h"

#include "core/ValueText.h"
#include "source/Check.h"
#include "source/StatementExecution.h"
#include "source/Utf16.h"

#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstring>

namespace korvex::source::detail {

namespace {

constexpr SQLULEN kMaxRowsetSize = 256;
// With at most 256 rows per rowset, this budget lowers the rowset size only once one row's buffers
// and indicators pass 32768 bytes (8 MiB / 256).
constexpr std::size_t kRowsetBudget = 8u << 20; // bytes of bound buffers per result
constexpr SQLLEN kInitialMaxWidth = 256;        // per value; longer values are read whole and grow it
// A value that would need more than this is not used to widen its buffer; such values keep being
// read piece by piece row after row.
constexpr SQLLEN kMaxGrownWidth = 64 * 1024;
constexpr SQLLEN kChunkBytes = 16 * 1024;

enum class Kind { Text, Integer, Boolean, Decimal, Double, Date, Timestamp, Bytes };

// An unsigned BIGINT such as 18446744073709551615 would not fit std::int64_t, so it is read as
// decimal text instead.
Kind kindFor(SQLSMALLINT sqlType, bool isUnsigned) {
    switch (sqlType) {
    case SQL_BIT:
        return Kind::Boolean;
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return Kind::Integer;
    case SQL_BIGINT:
        return isUnsigned ? Kind::Decimal : Kind::Integer; // above INT64_MAX as exact text
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        return Kind::Decimal;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return Kind::Double;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return Kind::Date;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return Kind::Timestamp;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return Kind::Bytes;
    default:
        return Kind::Text; // character types, times, intervals, GUIDs and whatever a driver invents
    }
}

} // namespace

// data holds the rowset's values for one column back to back, each `width` bytes long with room
// for the terminator, and indicators holds one length or SQL_NULL_DATA per row.
struct ColumnBuffer {
    Kind kind = Kind::Text;
    SQLSMALLINT cType = SQL_C_CHAR;
    SQLLEN width = 0;      // bytes of one value in the array
    SQLLEN terminator = 0; // bytes the driver adds after text
    SQLLEN grownWidth = 0; // a wider buffer for the next rowset, once a value did not fit
    std::vector<char> data;
    std::vector<SQLLEN> indicators;

    // Row 3 of a column 41 bytes wide starts at byte 123.
    const char* at(SQLULEN row) const { return data.data() + row * static_cast<std::size_t>(width); }
    // With width 41 and terminator 1, a 40-byte value fits and a 41-byte one was cut off.
    // SQL_NO_TOTAL means the length is unknown, so the value always counts as cut off.
    bool fits(SQLLEN length) const { return length != SQL_NO_TOTAL && length <= width - terminator; }
};

namespace {

// A yes/no column reads as the words a "Boolean" category rule and the user see, not as 1 and 0.
core::Value booleanValue(SQLBIGINT number) {
    return core::Value(number != 0 ? "True" : "False");
}

// psqlODBC writes a decimal's text with the decimal mark of the program's locale ("1234,50" under
// de_DE); the value keeps the point, whatever the locale.
core::Decimal decimalValue(std::string digits) {
    // Only the first occurrence is replaced. A mark of several bytes becomes one point and its
    // other bytes are erased, so "1234,50" becomes "1234.50".
    const char* mark = std::localeconv()->decimal_point;
    if (mark != nullptr && *mark != '\0' && std::strcmp(mark, ".") != 0) {
        const std::size_t at = digits.find(mark);
        if (at != std::string::npos) {
            digits[at] = '.';
            digits.erase(at + 1, std::strlen(mark) - 1);
        }
    }
    return core::Decimal{std::move(digits)};
}

SQLSMALLINT textCType(const Session& session) {
    return session.textType == TextType::Char ? SQL_C_CHAR : SQL_C_WCHAR;
}

// Text example with narrow text: a column of size 10 gets min(10,256)*4 = 40 bytes plus 1 for the
// terminator, so 41 bytes. Size 100 gives min(400,256) plus 1, so 257. Size 0 (unknown) is treated
// as 256 units.
ColumnBuffer makeBuffer(const Session& session, SQLSMALLINT sqlType, SQLULEN size, bool isUnsigned) {
    ColumnBuffer buffer;
    buffer.kind = kindFor(sqlType, isUnsigned);
    const auto variableWidth = [&](SQLULEN units, SQLLEN bytesPerUnit) {
        const SQLULEN wanted = units == 0 ? 256 : units;
        return std::min<SQLLEN>(static_cast<SQLLEN>(std::min<SQLULEN>(wanted, kInitialMaxWidth)) * bytesPerUnit,
                                kInitialMaxWidth);
    };
    switch (buffer.kind) {
    case Kind::Integer:
    case Kind::Boolean: // every driver converts a bit to a number
        buffer.cType = SQL_C_SBIGINT, buffer.width = sizeof(SQLBIGINT);
        break;
    case Kind::Double:
        buffer.cType = SQL_C_DOUBLE, buffer.width = sizeof(SQLDOUBLE);
        break;
    case Kind::Date:
        buffer.cType = SQL_C_TYPE_DATE, buffer.width = sizeof(SQL_DATE_STRUCT);
        break;
    case Kind::Timestamp:
        buffer.cType = SQL_C_TYPE_TIMESTAMP, buffer.width = sizeof(SQL_TIMESTAMP_STRUCT);
        break;
    case Kind::Decimal:
        // Digits, sign and point are ASCII: narrow text is right on every driver.
        buffer.cType = SQL_C_CHAR, buffer.terminator = 1;
        // Three extra characters leave room for sign, point and a leading digit. At least 32 bytes
        // are used plus the terminator, so size 10 gives max(13,32)+1 = 33 bytes.
        buffer.width = std::max<SQLLEN>(variableWidth(size + 3, 1), 32) + 1;
        break;
    case Kind::Bytes:
        buffer.cType = SQL_C_BINARY, buffer.width = variableWidth(size, 1);
        break;
    case Kind::Text:
        buffer.cType = textCType(session);
        buffer.terminator = buffer.cType == SQL_C_CHAR ? 1 : 2;
        // Up to four UTF-8 bytes, or two UTF-16 units, per character.
        buffer.width = variableWidth(size, 4) + buffer.terminator;
        break;
    }
    return buffer;
}

// Expects a row whose indicator is neither SQL_NULL_DATA nor larger than the buffer. readRow
// checks both before calling it.
core::Value valueFromBuffer(const ColumnBuffer& buffer, SQLULEN row) {
    const SQLLEN length = buffer.indicators[row];
    const char* p = buffer.at(row);
    switch (buffer.kind) {
    case Kind::Integer: {
        SQLBIGINT number;
        // Copied out byte by byte rather than read through a cast pointer into the char array.
        std::memcpy(&number, p, sizeof number);
        return core::Value(static_cast<std::int64_t>(number));
    }
    case Kind::Boolean: {
        SQLBIGINT number;
        std::memcpy(&number, p, sizeof number);
        return booleanValue(number);
    }
    case Kind::Double: {
        SQLDOUBLE number;
        std::memcpy(&number, p, sizeof number);
        return core::Value(number);
    }
    case Kind::Date: {
        SQL_DATE_STRUCT date;
        std::memcpy(&date, p, sizeof date);
        return core::Value(core::Date{date.year, date.month, date.day});
    }
    case Kind::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, p, sizeof ts);
        return core::Value(core::Timestamp{{ts.year, ts.month, ts.day}, ts.hour, ts.minute, ts.second, ts.fraction});
    }
    case Kind::Decimal:
        return core::Value(decimalValue(std::string(p, static_cast<std::size_t>(length))));
    case Kind::Bytes:
        return core::Value(core::Bytes(p, p + length));
    case Kind::Text:
        if (buffer.cType == SQL_C_CHAR) {
            return core::Value(std::string(p, static_cast<std::size_t>(length)));
        }
        return core::Value(
            fromUtf16(reinterpret_cast<const SQLWCHAR*>(p), static_cast<std::size_t>(length) / sizeof(SQLWCHAR)));
    }
    return {};
}

// As valueFromBuffer, but narrow text goes into the text the value already holds: no allocation per
// value once the buffers have grown.
void assignFromBuffer(core::Value& value, const ColumnBuffer& buffer, SQLULEN row) {
    if (buffer.kind == Kind::Text && buffer.cType == SQL_C_CHAR) {
        // Only when the value already holds a string is its capacity reused. Any other held type
        // falls through to a fresh value.
        if (std::string* text = value.get<std::string>()) {
            text->assign(buffer.at(row), static_cast<std::size_t>(buffer.indicators[row]));
            return;
        }
    }
    value = valueFromBuffer(buffer, row);
}

// Reads a variable-length value in pieces until the driver has no more.
std::vector<char> readPieces(const Handle& statement, SQLUSMALLINT column, SQLSMALLINT cType, SQLLEN terminator,
                             bool& isNull) {
    // chunk is one reusable 16 KiB buffer. Each SQLGetData call continues where the previous one
    // stopped, and the pieces are appended to whole.
    std::vector<char> whole;
    std::vector<char> chunk(kChunkBytes);
    isNull = false;
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN result =
            SQLGetData(statement.get(), column, cType, chunk.data(), static_cast<SQLLEN>(chunk.size()), &length);
        // SQL_NO_DATA means the previous call delivered the last piece. If it comes on the first
        // call, the result is an empty value that is not null.
        if (result == SQL_NO_DATA) {
            break;
        }
        check(result, SQL_HANDLE_STMT, statement.get());
        if (length == SQL_NULL_DATA) {
            isNull = true;
            break;
        }
        // The driver writes a terminator after text, so a full chunk carries chunk minus
        // terminator bytes of data. For narrow text, a 40000-byte value arrives as 16383, 16383
        // and 7234 bytes.
        const SQLLEN room = static_cast<SQLLEN>(chunk.size()) - terminator;
        const bool more = length == SQL_NO_TOTAL || length > room;
        SQLLEN piece = more ? room : length;
        if (cType == SQL_C_WCHAR) {
            // Only whole UTF-16 units are kept from each piece.
            piece -= piece % static_cast<SQLLEN>(sizeof(SQLWCHAR));
        }
        whole.insert(whole.end(), chunk.data(), chunk.data() + piece);
        if (!more) {
            break;
        }
    }
    return whole;
}

template <typename T>
T readFixed(const Handle& statement, SQLUSMALLINT column, SQLSMALLINT cType, bool& isNull) {
    T value{};
    SQLLEN length = 0;
    // A fixed-size type is delivered whole in one call, so the buffer is just the value itself.
    check(SQLGetData(statement.get(), column, cType, &value, sizeof value, &length), SQL_HANDLE_STMT, statement.get());
    isNull = length == SQL_NULL_DATA;
    return value;
}

} // namespace

ResultReader::ResultReader(std::shared_ptr<Session> session, Handle statement)
    : m_session(std::move(session)), m_statement(std::move(statement)) {
    const SQLHSTMT stmt = m_statement.get();
    std::size_t rowBytes = 0;
    // Columns are described in order, and m_names.size() + 1 is the current column's 1-based
    // number when SQLColAttributeW is called.
    for (ColumnDescription& column : describeColumns(m_statement)) {
        SQLLEN isUnsigned = SQL_FALSE;
        if (column.sqlType == SQL_BIGINT) {
            SQLColAttributeW(stmt, static_cast<SQLUSMALLINT>(m_names.size() + 1), SQL_DESC_UNSIGNED, nullptr, 0,
                             nullptr, &isUnsigned);
        }
        m_columns.push_back(makeBuffer(*m_session, column.sqlType, column.size, isUnsigned == SQL_TRUE));
        // Each row costs the value bytes plus one SQLLEN indicator; this sum sizes the rowset
        // below.
        rowBytes += static_cast<std::size_t>(m_columns.back().width) + sizeof(SQLLEN);
        m_names.push_back(std::move(column.name));
    }
    m_values.resize(m_names.size());

    const SQLUINTEGER gd = m_session->getDataExtensions;
    // Binding needs SQLGetData to work on bound columns, because values that were cut off are
    // fetched again from those same columns.
    m_bound = !m_columns.empty() && (gd & SQL_GD_BOUND) && (gd & SQL_GD_ANY_COLUMN);
    // A rowset of more than one row also needs SQLGetData with block cursors and SQLSetPos
    // positioning, because readRow must first move to a row inside the rowset before reading it
    // whole.
    if (m_bound && (gd & SQL_GD_BLOCK) && m_session->positionsInRowset) {
        const SQLULEN wanted =
            std::clamp<SQLULEN>(kRowsetBudget / std::max<std::size_t>(rowBytes, 1), 1, kMaxRowsetSize);
        if (SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(wanted), 0))) {
            // The driver may have lowered it.
            SQLULEN granted = 1;
            SQLGetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr);
            m_rowsetSize = std::max<SQLULEN>(granted, 1);
        }
    }
    // Stays all SQL_ROW_SUCCESS when the rowset size is 1, because the driver is given this array
    // only for larger rowsets.
    m_rowStatus.assign(m_rowsetSize, SQL_ROW_SUCCESS);
    // With one row per fetch, the driver is not told where to write the rows fetched; fetchRowset
    // sets that count itself.
    if (m_rowsetSize > 1) {
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0),
              SQL_HANDLE_STMT, stmt);
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, m_fetched.get(), 0), SQL_HANDLE_STMT, stmt);
        check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, m_rowStatus.data(), 0), SQL_HANDLE_STMT, stmt);
    }
    if (m_bound) {
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            ColumnBuffer& buffer = m_columns[i];
            // One array of width*rowsetSize bytes per column, bound by column. These vectors must
            // not be reallocated while bound, except in applyGrowth, which rebinds them.
            buffer.data.assign(static_cast<std::size_t>(buffer.width) * m_rowsetSize, 0);
            buffer.indicators.assign(m_rowsetSize, 0);
            check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(i + 1), buffer.cType, buffer.data.data(), buffer.width,
                             buffer.indicators.data()),
                  SQL_HANDLE_STMT, stmt);
        }
    }
}

ResultReader::~ResultReader() {
    if (m_statement) {
        // Unbind before the buffers go: the statement handle is freed right after, but be tidy.
        SQLFreeStmt(m_statement.get(), SQL_UNBIND);
        SQLSetStmtAttr(m_statement.get(), SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        SQLSetStmtAttr(m_statement.get(), SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    }
}

ResultReader::ResultReader(ResultReader&&) noexcept = default;
ResultReader& ResultReader::operator=(ResultReader&&) noexcept = default;

// On the first call m_row and *m_fetched are both 0, so 0+1 < 0 fails and the first rowset is
// fetched.
bool ResultReader::next() {
    // Once the end has been seen, SQLFetch is not called again.
    if (m_done) {
        return false;
    }
    if (m_row + 1 < *m_fetched) {
        ++m_row;
    } else if (!fetchRowset()) {
        m_done = true;
        return false;
    }
    readRow();
    return true;
}

void ResultReader::swapValues(std::vector<core::Value>& row) {
    row.resize(m_values.size());
    m_values.swap(row);
}

bool ResultReader::fetchRowset() {
    // Growth recorded while the previous rowset was read is bound now, before the driver writes
    // into the buffers.
    applyGrowth();
    // A statement with no result columns yields no rows, and SQLFetch is not called for it.
    if (m_columns.empty()) {
        return false;
    }
    const SQLRETURN result = SQLFetch(m_statement.get());
    if (result == SQL_NO_DATA) {
        return false;
    }
    check(result, SQL_HANDLE_STMT, m_statement.get());
    // With a rowset size of 1 no rows-fetched pointer was given to the driver, so a successful
    // fetch counts as one row.
    if (m_rowsetSize == 1) {
        *m_fetched = 1;
    }
    m_row = 0;
    return *m_fetched > 0;
}

void ResultReader::readRow() {
    // The status array is filled by the driver only for rowsets larger than one; a row it marks as
    // failed raises its diagnostics.
    if (m_rowStatus[m_row] == SQL_ROW_ERROR) {
        throwDiagnostics(SQL_HANDLE_STMT, m_statement.get(), Phase::Use);
    }
    // A single-row fetch leaves the cursor on that row already. In a larger rowset, SQLSetPos is
    // called at most once per row, at the first value that needs SQLGetData.
    bool positioned = m_rowsetSize == 1;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        ColumnBuffer& buffer = m_columns[i];
        if (m_bound) {
            const SQLLEN length = buffer.indicators[m_row];
            if (length == SQL_NULL_DATA) {
                m_values[i] = core::Value();
                continue;
            }
            if (buffer.fits(length)) {
                assignFromBuffer(m_values[i], buffer, m_row);
                continue;
            }
            if (!positioned) {
                check(SQLSetPos(m_statement.get(), static_cast<SQLSETPOSIROW>(m_row + 1), SQL_POSITION,
                                SQL_LOCK_NO_CHANGE),
                      SQL_HANDLE_STMT, m_statement.get());
                positioned = true;
            }
        }
        // Reached for unbound columns and for bound values that did not fit. Columns are visited
        // in ascending order.
        m_values[i] = readWhole(i);
    }
}

core::Value ResultReader::readWhole(std::size_t index) {
    ColumnBuffer& buffer = m_columns[index];
    const auto column = static_cast<SQLUSMALLINT>(index + 1);
    bool isNull = false;
    core::Value value;
    switch (buffer.kind) {
    case Kind::Integer:
        value = core::Value(static_cast<std::int64_t>(readFixed<SQLBIGINT>(m_statement, column, buffer.cType, isNull)));
        break;
    case Kind::Boolean:
        value = booleanValue(readFixed<SQLBIGINT>(m_statement, column, buffer.cType, isNull));
        break;
    case Kind::Double:
        value = core::Value(readFixed<SQLDOUBLE>(m_statement, column, buffer.cType, isNull));
        break;
    case Kind::Date: {
        const auto date = readFixed<SQL_DATE_STRUCT>(m_statement, column, buffer.cType, isNull);
        value = core::Value(core::Date{date.year, date.month, date.day});
        break;
    }
    case Kind::Timestamp: {
        const auto ts = readFixed<SQL_TIMESTAMP_STRUCT>(m_statement, column, buffer.cType, isNull);
        value = core::Value(core::Timestamp{{ts.year, ts.month, ts.day}, ts.hour, ts.minute, ts.second, ts.fraction});
        break;
    }
    case Kind::Decimal:
    case Kind::Bytes:
    case Kind::Text: {
        const std::vector<char> bytes = readPieces(m_statement, column, buffer.cType, buffer.terminator, isNull);
        if (buffer.kind == Kind::Decimal) {
            value = core::Value(decimalValue(std::string(bytes.begin(), bytes.end())));
        } else if (buffer.kind == Kind::Bytes) {
            value = core::Value(core::Bytes(bytes.begin(), bytes.end()));
        } else if (buffer.cType == SQL_C_CHAR) {
            value = core::Value(std::string(bytes.begin(), bytes.end()));
        } else {
            std::vector<SQLWCHAR> units(bytes.size() / sizeof(SQLWCHAR));
            std::memcpy(units.data(), bytes.data(), units.size() * sizeof(SQLWCHAR));
            value = core::Value(fromUtf16(units.data(), units.size()));
        }
        if (m_bound) {
            // Twice the length leaves room for longer values after it. A 300-byte narrow text asks
            // for 601 bytes, and 601*256 = 153856 fits the budget. With 256 rows, widths above
            // 32768 are refused by the budget before the 64 KiB cap applies.
            const SQLLEN wanted = static_cast<SQLLEN>(bytes.size()) * 2 + buffer.terminator;
            if (wanted <= kMaxGrownWidth && static_cast<std::size_t>(wanted) * m_rowsetSize <= kRowsetBudget) {
                buffer.grownWidth = std::max(buffer.grownWidth, wanted);
            }
        }
        break;
    }
    }
    // readFixed and readPieces report null separately, so a null value discards whatever was
    // converted.
    return isNull ? core::Value() : value;
}

// A value that did not fit widens its column for the next rowsets, so that a column of long values is
// not read piecewise row after row. Rebinding waits until the current rowset is used up.
void ResultReader::applyGrowth() {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        ColumnBuffer& buffer = m_columns[i];
        // grownWidth only rises, so a column is rebound only when some value asked for more than
        // the current width.
        if (buffer.grownWidth <= buffer.width) {
            continue;
        }
        buffer.width = buffer.grownWidth;
        // The indicator array keeps its size, since the rowset size does not change, and is bound
        // again with the new data.
        buffer.data.assign(static_cast<std::size_t>(buffer.width) * m_rowsetSize, 0);
        check(SQLBindCol(m_statement.get(), static_cast<SQLUSMALLINT>(i + 1), buffer.cType, buffer.data.data(),
                         buffer.width, buffer.indicators.data()),
              SQL_HANDLE_STMT, m_statement.get());
    }
}

} // namespace korvex::source::detail
