/*
 * Owns one SQLite database handle. It opens the handle with the given flags, closes it on
 * destruction and turns failing result codes into Failure exceptions.
 */
#include "sqlite/Connection.h"

#include "sqlite/Failure.h"

#include <sqlite3.h>

namespace korvex::sqlite {

Connection::Connection(const std::filesystem::path& file, int flags) {
    const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Even a failed open can hand out a handle that must be closed.
        const Failure refused = failure(m_db, rc);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw refused;
    }
    // Extended codes let Failure keep the specific code; primaryCode recovers the primary one.
    sqlite3_extended_result_codes(m_db, 1);
}

Connection::~Connection() {
    sqlite3_close_v2(m_db);
}

void Connection::exec(const char* sql) {
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        fail(rc);
    }
}

void Connection::fail(int code) const {
    throw failure(m_db, code);
}

bool Connection::inTransaction() const noexcept {
    // Autocommit is off only while a transaction is open.
    return sqlite3_get_autocommit(m_db) == 0;
}

} // namespace korvex::sqlite
