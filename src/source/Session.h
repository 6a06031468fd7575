#pragma once

#include "source/Handle.h"

#include <sql.h>

#include <atomic>

namespace korvex::source::detail {

// Which C type carries text between the driver and us.
enum class TextType {
    Char, // UTF-8 bytes: drivers that deliver UTF-8 that way (SQLite, psqlODBC, MariaDB) and are faster so
    Wide  // UTF-16: every other driver, which then converts from whatever it holds
};

// One open connection with what its driver can do. Record sets keep the session they read from, so the
// handles outlive every statement made on them.
struct Session {
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (connected) {
            SQLDisconnect(connection.get());
        }
    }

    Handle environment;
    Handle connection;
    bool connected = false;
    TextType textType = TextType::Wide;
    SQLUINTEGER getDataExtensions = 0; // SQL_GD_* bits
    bool positionsInRowset = false;    // SQLSetPos(SQL_POSITION) on forward-only cursors
    // Record sets being read on a thread of their own (SessionLoan): the connection serves nobody else
    // meanwhile, as a driver's handles may be used by one thread at a time only.
    std::atomic<int> readersElsewhere = 0;
};

} // namespace korvex::source::detail
