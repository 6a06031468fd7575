#pragma once

#include <cstdint>
#include <span>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace korvex::sqlite {

// A prepared statement, finalized when it goes out of scope. Text and blobs are bound without a
// copy: the caller keeps them alive until the statement has been stepped.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    void bindNull(int index);
    void bind(int index, std::int64_t value);
    void bind(int index, double value);
    void bind(int index, std::string_view text);
    // For text that does not outlive the call.
    void bindCopy(int index, std::string_view text);
    void bindBlob(int index, std::span<const std::uint8_t> bytes);

    // True while a row is available; false when done. Throws Failure on error.
    bool step();
    // Releases the statement's read position and locks; never throws.
    void reset() noexcept;

    int columnType(int column) const noexcept;
    std::int64_t columnInt64(int column) const noexcept;
    double columnDouble(int column) const noexcept;
    std::string_view columnText(int column) const noexcept;
    std::span<const std::uint8_t> columnBlob(int column) const noexcept;

private:
    void check(int rc) const;

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement when the scope that used it ends, on success and on error alike.
class StatementReset {
public:
    explicit StatementReset(Statement& statement) noexcept : m_statement(statement) {}
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;
    ~StatementReset() { m_statement.reset(); }

private:
    Statement& m_statement;
};

} // namespace korvex::sqlite
