#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace korvex::localstore {

// One open SQLite database handle, closed when it goes out of scope. Failures throw SqliteFailure.
class SqliteConnection {
public:
    // `flags` as for sqlite3_open_v2; the handle also gets extended result codes.
    SqliteConnection(const std::filesystem::path& file, int flags);
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;
    ~SqliteConnection();

    sqlite3* handle() const noexcept { return m_db; }

    void exec(const char* sql);
    // Throws SqliteFailure for `code` with this connection's message.
    [[noreturn]] void fail(int code) const;
    bool inTransaction() const noexcept;

private:
    sqlite3* m_db = nullptr;
};

} // namespace korvex::localstore
