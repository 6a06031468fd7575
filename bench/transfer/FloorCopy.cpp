#include "FloorCopy.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace korvex::bench {

namespace {

constexpr SQLULEN kArrayRows = 256;
constexpr SQLLEN kCellBytes = 256; // the values are at most about 60 bytes of UTF-8
constexpr std::int64_t kGroupRows = 1000;

class OdbcHandle {
public:
    OdbcHandle(SQLSMALLINT type, SQLHANDLE parent) : m_type(type) {
        if (!SQL_SUCCEEDED(SQLAllocHandle(type, parent, &m_handle))) {
            throw std::runtime_error("SQLAllocHandle failed");
        }
    }
    ~OdbcHandle() { SQLFreeHandle(m_type, m_handle); }
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    SQLHANDLE get() const { return m_handle; }

private:
    SQLSMALLINT m_type;
    SQLHANDLE m_handle = SQL_NULL_HANDLE;
};

// Disconnects before the connection handle is freed.
class OdbcConnection {
public:
    OdbcConnection(SQLHDBC dbc, std::string text) : m_dbc(dbc) {
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                                            nullptr, SQL_DRIVER_NOPROMPT))) {
            throw std::runtime_error("cannot connect to the data source");
        }
    }
    ~OdbcConnection() { SQLDisconnect(m_dbc); }
    OdbcConnection(const OdbcConnection&) = delete;
    OdbcConnection& operator=(const OdbcConnection&) = delete;

private:
    SQLHDBC m_dbc;
};

void check(SQLRETURN result, const char* what) {
    if (!SQL_SUCCEEDED(result)) {
        throw std::runtime_error(std::string("ODBC call failed: ") + what);
    }
}

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct SqliteFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
}

std::unique_ptr<sqlite3, SqliteClose> openTarget(const std::filesystem::path& file) {
    sqlite3* raw = nullptr;
    const int opened =
        sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, SqliteClose> db(raw);
    check(opened, db.get());
    check(sqlite3_exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr),
          db.get());
    return db;
}

std::unique_ptr<sqlite3_stmt, SqliteFinalize> prepareInsert(sqlite3* db, SQLSMALLINT columns) {
    std::string create = "CREATE TABLE items (";
    std::string insert = "INSERT INTO items VALUES (";
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
        create += std::string(c > 1 ? ", " : "") + "c" + std::to_string(c);
        insert += std::string(c > 1 ? ", " : "") + "?";
    }
    check(sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr), db);
    sqlite3_stmt* raw = nullptr;
    check(sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &raw, nullptr), db);
    return std::unique_ptr<sqlite3_stmt, SqliteFinalize>(raw);
}

} // namespace

std::int64_t floorCopy(const std::string& connectionString, const std::string& statement,
                       const std::filesystem::path& target) {
    const OdbcHandle env(SQL_HANDLE_ENV, SQL_NULL_HANDLE);
    check(SQLSetEnvAttr(env.get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), "version");
    const OdbcHandle dbc(SQL_HANDLE_DBC, env.get());
    const OdbcConnection connection(dbc.get(), connectionString);
    const OdbcHandle stmt(SQL_HANDLE_STMT, dbc.get());
    std::string sql = statement;
    check(SQLExecDirect(stmt.get(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), "execute");
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(stmt.get(), &columns), "columns");

    SQLULEN fetched = 0;
    check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArrayRows), 0), "array");
    check(SQLSetStmtAttr(stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "fetched");
    std::vector<std::vector<char>> data(columns, std::vector<char>(kArrayRows * kCellBytes));
    std::vector<std::vector<SQLLEN>> lengths(columns, std::vector<SQLLEN>(kArrayRows));
    for (SQLSMALLINT c = 0; c < columns; ++c) {
        check(SQLBindCol(stmt.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, data[c].data(), kCellBytes,
                         lengths[c].data()),
              "bind");
    }

    const auto db = openTarget(target);
    const auto insert = prepareInsert(db.get(), columns);
    std::int64_t rows = 0;
    for (SQLRETURN result; (result = SQLFetch(stmt.get())) != SQL_NO_DATA;) {
        check(result, "fetch");
        for (SQLULEN r = 0; r < fetched; ++r, ++rows) {
            if (rows % kGroupRows == 0) {
                check(sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr), db.get());
            }
            for (SQLSMALLINT c = 0; c < columns; ++c) {
                const SQLLEN length = lengths[c][r];
                if (length == SQL_NULL_DATA) {
                    sqlite3_bind_null(insert.get(), c + 1);
                } else if (length < 0 || length >= kCellBytes) {
                    throw std::runtime_error("a value does not fit the floor's cells");
                } else {
                    sqlite3_bind_text(insert.get(), c + 1, data[c].data() + r * kCellBytes, static_cast<int>(length),
                                      SQLITE_STATIC);
                }
            }
            check(sqlite3_step(insert.get()), db.get());
            sqlite3_reset(insert.get());
            if (rows % kGroupRows == kGroupRows - 1) {
                check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get());
            }
        }
    }
    if (rows % kGroupRows != 0) {
        check(sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr), db.get());
    }
    return rows;
}

} // namespace korvex::bench
