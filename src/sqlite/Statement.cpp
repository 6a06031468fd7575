/*
 * Wraps one prepared SQLite statement. The constructor prepares it, the bind methods set its
 * parameters and throw Failure on error, step advances through the rows, and the column methods
 * read the current row. reset releases the statement so it can run again, and StatementReset calls
 * it on scope exit.
 */
#include "sqlite/Statement.h"

#include "sqlite/Failure.h"

#include <sqlite3.h>

namespace korvex::sqlite {

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    check(
        sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr));
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const {
    if (rc != SQLITE_OK) {
        throw failure(m_db, rc);
    }
}

void Statement::bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
}

void Statement::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
}

void Statement::bind(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
}

void Statement::bind(int index, std::string_view text) {
    // A null data pointer would bind SQL NULL, and empty text must stay empty text.
    const char* data = text.data() != nullptr ? text.data() : "";
    check(sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
}

void Statement::bindCopy(int index, std::string_view text) {
    const char* data = text.data() != nullptr ? text.data() : "";
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
    check(sqlite3_bind_text64(m_stmt, index, data, text.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::bindBlob(int index, std::span<const std::uint8_t> bytes) {
    // A static byte gives an empty blob a non-null pointer, the same way as for text.
    static const std::uint8_t empty = 0;
    const void* data = bytes.data() != nullptr ? static_cast<const void*>(bytes.data()) : &empty;
    check(sqlite3_bind_blob64(m_stmt, index, data, bytes.size(), SQLITE_STATIC));
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    // Any other code, such as a busy or constraint error, throws with the connection's message.
    throw failure(m_db, rc);
}

void Statement::reset() noexcept {
    sqlite3_reset(m_stmt);
}

int Statement::columnType(int column) const noexcept {
    return sqlite3_column_type(m_stmt, column);
}

std::int64_t Statement::columnInt64(int column) const noexcept {
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::columnDouble(int column) const noexcept {
    return sqlite3_column_double(m_stmt, column);
}

std::string_view Statement::columnText(int column) const noexcept {
    // The text is fetched before its byte count, so the count measures the text form of the value.
    // A NULL column gives an empty view just like empty text does, and only columnType tells them
    // apart.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
    return text ? std::string_view(text, size) : std::string_view();
}

std::span<const std::uint8_t> Statement::columnBlob(int column) const noexcept {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column));
    // A NULL or zero-length blob gives an empty span.
    return data ? std::span<const std::uint8_t>(data, size) : std::span<const std::uint8_t>();
}

} // namespace korvex::sqlite
