#include "sqlite/Transaction.h"

#include <sqlite3.h>

namespace korvex::sqlite {

Transaction::Transaction(Connection& connection, const char* begin) : m_connection(connection) {
    m_connection.exec(begin);
}

Transaction::~Transaction() {
    if (m_open) {
        // Unwinding from the failure the caller reports; a failed rollback is undone by SQLite itself
        // when the connection closes, and must not replace that failure.
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit() {
    m_connection.exec("COMMIT");
    m_open = false;
}

} // namespace korvex::sqlite
