/*
 * Runs SQL through ODBC statement handles of a session and reads back the shape of the result.
 * newStatement allocates the handle. executeStatement binds each parameter into buffers it owns
 * for the call, runs the text with SQLExecDirectW and then unbinds them. describeColumns and
 * describeNames read the column names and types of what was run. Every ODBC return code goes
 * through check with the statement handle, so the diagnostics come from that handle.
 */
#include "source/StatementExecution.h"

#include "core/ValueText.h"
#include "source/Check.h"
#include "source/Utf16.h"

#include <algorithm>
#include <charconv>

namespace korvex::source::detail {

namespace {

// A parameter's text goes to the database, which reads numbers with a point whatever the user's
// regional settings are.
std::string parameterText(const core::Value& value) {
    // Decimals are sent as their digit text unchanged, with no round trip through a double.
    if (const auto* decimal = value.get<core::Decimal>()) {
        return decimal->digits;
    }
    if (const auto* number = value.get<double>()) {
        // std::to_chars writes the shortest text that reads back to the same double, e.g. 0.1
        // gives "0.1"; 64 bytes hold any double in that form.
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *number);
        return std::string(buffer, result.ptr);
    }
    return core::toText(value);
}

} // namespace

Handle newStatement(const Session& session) {
    return Handle(SQL_HANDLE_STMT, session.connection.get());
}

std::vector<ColumnDescription> describeColumns(const Handle& statement) {
    SQLSMALLINT count = 0;
    check(SQLNumResultCols(statement.get(), &count), SQL_HANDLE_STMT, statement.get());
    // A negative count from the driver yields no columns instead of a huge vector size.
    std::vector<ColumnDescription> columns(static_cast<std::size_t>(std::max<SQLSMALLINT>(count, 0)));
    for (SQLUSMALLINT column = 1; column <= columns.size(); ++column) {
        ColumnDescription& description = columns[column - 1];
        // Names start with room for 255 units plus a NUL; the loop below grows the buffer when the
        // name does not fit.
        std::vector<SQLWCHAR> name(256, 0);
        SQLSMALLINT length = 0;
        for (;;) {
            check(SQLDescribeColW(statement.get(), column, name.data(), static_cast<SQLSMALLINT>(name.size()), &length,
                                  &description.sqlType, &description.size, nullptr, nullptr),
                  SQL_HANDLE_STMT, statement.get());
            // The name fit when its reported length is below the buffer size, and retrying stops
            // once the buffer reaches 4096 units. E.g. a 300-unit name: 256 is too short, the
            // buffer becomes 301, the second call reports 300 and the loop ends.
            if (length < static_cast<SQLSMALLINT>(name.size()) || name.size() >= 4096) {
                break;
            }
            name.assign(static_cast<std::size_t>(length) + 1, 0);
        }
        // SQLite's driver reports the length in UTF-8 bytes: the terminating NUL is what counts.
        const std::size_t units = std::min<std::size_t>(std::max<SQLSMALLINT>(length, 0), name.size() - 1);
        // A negative or over-long reported length is clamped to the buffer without its NUL, then
        // cut at the first NUL within it.
        description.name = fromUtf16(name.data(), terminatedLength(name.data(), units));
    }
    return columns;
}

std::vector<std::string> describeNames(const Handle& statement) {
    std::vector<std::string> names;
    for (ColumnDescription& column : describeColumns(statement)) {
        names.push_back(std::move(column.name));
    }
    return names;
}

void executeStatement(const Session& session, const Handle& statement, const std::string& sql,
                      const std::vector<core::Value>& parameters) {
    // Char sessions get their text parameters as SQL_C_CHAR; all others get them as UTF-16
    // SQL_C_WCHAR.
    const bool narrow = session.textType == TextType::Char;
    // Each buffer vector is sized once, before binding: the driver keeps the addresses passed to
    // SQLBindParameter until execution, so none of them may move.
    std::vector<SQLBIGINT> numbers(parameters.size());
    std::vector<std::string> narrowTexts(parameters.size());
    std::vector<std::vector<SQLWCHAR>> wideTexts(parameters.size());
    std::vector<SQLLEN> lengths(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const core::Value& parameter = parameters[i];
        const auto number = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN result;
        if (const auto* integer = parameter.get<std::int64_t>()) {
            numbers[i] = *integer;
            // The indicator stays 0, not SQL_NULL_DATA, so the integer is sent as it is.
            result = SQLBindParameter(statement.get(), number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0,
                                      &numbers[i], 0, &lengths[i]);
        } else if (narrow) {
            narrowTexts[i] = parameterText(parameter);
            // A null value is sent as SQL_NULL_DATA, yet its text is still bound, so the buffer
            // pointer stays valid.
            lengths[i] = parameter.isNull() ? SQL_NULL_DATA : static_cast<SQLLEN>(narrowTexts[i].size());
            // The declared column size is at least 1, e.g. empty text declares 1, not 0.
            result = SQLBindParameter(statement.get(), number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                      std::max<SQLULEN>(narrowTexts[i].size(), 1), 0, narrowTexts[i].data(),
                                      static_cast<SQLLEN>(narrowTexts[i].size()), &lengths[i]);
        } else {
            wideTexts[i] = toUtf16(parameterText(parameter));
            // toUtf16 appends a NUL, so size() - 1 is the text's units, and the length goes in
            // bytes: "ab" gives 3 units, 2 without the NUL, and 4 bytes.
            const auto bytes = static_cast<SQLLEN>((wideTexts[i].size() - 1) * sizeof(SQLWCHAR));
            lengths[i] = parameter.isNull() ? SQL_NULL_DATA : bytes;
            result = SQLBindParameter(statement.get(), number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                                      std::max<SQLULEN>(wideTexts[i].size() - 1, 1), 0, wideTexts[i].data(), bytes,
                                      &lengths[i]);
        }
        check(result, SQL_HANDLE_STMT, statement.get());
    }
    // toUtf16 ends the text with a NUL, which SQL_NTS relies on.
    std::vector<SQLWCHAR> text = toUtf16(sql);
    const SQLRETURN result = SQLExecDirectW(statement.get(), text.data(), SQL_NTS);
    // SQL_NO_DATA: a searched update or delete that touched no row.
    if (result != SQL_NO_DATA) {
        check(result, SQL_HANDLE_STMT, statement.get());
    }
    // Unbinds the parameters so the handle no longer points at the buffers freed on return.
    SQLFreeStmt(statement.get(), SQL_RESET_PARAMS);
}

} // namespace korvex::source::detail
