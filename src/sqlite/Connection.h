#pragma once

#include <filesystem>
#include <string>

struct sqlite3;

namespace korvex::sqlite {

// One open SQLite database handle, closed when it goes out of scope. Failures throw Failure.
class Connection {
public:
    // `flags` as for sqlite3_open_v2; the handle also gets extended result codes.
    Connection(const std::filesystem::path& file, int flags);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    sqlite3* handle() const noexcept { return m_db; }

    void exec(const char* sql);
    // Throws Failure for `code` with this connection's message.
    [[noreturn]] void fail(int code) const;
    bool inTransaction() const noexcept;

private:
    sqlite3* m_db = nullptr;
};

} // namespace korvex::sqlite
