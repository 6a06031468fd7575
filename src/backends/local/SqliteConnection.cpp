/*
 * Wraps one SQLite handle: the constructor opens it or throws, exec and fail turn a failing result
 * code into a thrown SqliteFailure carrying the handle's message, and the destructor closes it.
 */
#include "backends/local/SqliteConnection.h"

#include "backends/local/SqliteFailure.h"

#include <sqlite3.h>

namespace korvex::localstore {

SqliteConnection::SqliteConnection(const std::filesystem::path& file, int flags) {
    const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Even a failed open can hand out a handle that must be closed.
        const SqliteFailure failure = sqliteFailure(m_db, rc);
        // The failure is built before this close because it reads its message from the handle.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw failure;
    }
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteConnection::~SqliteConnection() {
    sqlite3_close_v2(m_db);
}

void SqliteConnection::exec(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
}

void SqliteConnection::fail(int code) const {
    throw sqliteFailure(m_db, code);
}

bool SqliteConnection::inTransaction() const noexcept {
    // SQLite leaves autocommit mode while a transaction is open.
    return sqlite3_get_autocommit(m_db) == 0;
}

} // namespace korvex::localstore
