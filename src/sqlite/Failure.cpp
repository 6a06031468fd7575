/*
 * Builds a Failure from a result code, taking the message from the connection when there is one.
 */
#include "sqlite/Failure.h"

#include <sqlite3.h>

#include <cstring>

namespace korvex::sqlite {

Failure failure(sqlite3* db, int code) {
    std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    // The low byte of an extended code is its primary code, e.g. SQLITE_IOERR_READ gives
    // SQLITE_IOERR.
    const int primary = code & 0xFF;
    if (systemError != 0 && (primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                             primary == SQLITE_READONLY || primary == SQLITE_PERM)) {
        message += ": ";
        message += std::strerror(systemError);
    }
    return Failure(code, message);
}

} // namespace korvex::sqlite
