/*
 * Copies the result of one ODBC statement into a new SQLite table, either on one thread or with
 * fetching and inserting on two. FloorSource executes the statement and fills a Rowset's column
 * arrays on each SQLFetch. FloorTarget binds each cell of those arrays to a prepared INSERT and
 * groups the rows into transactions; finish must follow the last insert to commit a partial group.
 * In the overlapped path, RowsetRing hands Rowsets between fetchAll on a worker thread and the
 * inserting caller, so each Rowset is used by one thread at a time.
 */
#include "FloorCopy.h"

#include "source/SqliteMemoryStatistics.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace korvex::bench {

namespace {

// Rows per SQLFetch: each column buffer holds kArrayRows cells of kCellBytes laid end to end, 256
// x 256 = 65,536 bytes per column.
constexpr SQLULEN kArrayRows = 256;
// SQL_C_CHAR adds a terminating NUL, so 255 bytes is the longest value that fits;
// FloorTarget::insert rejects any length of kCellBytes or more.
constexpr SQLLEN kCellBytes = 256; // the values are at most about 60 bytes of UTF-8
// Rows per transaction in FloorTarget, counted across rowsets.
constexpr std::int64_t kGroupRows = 1000;
// RowsetRing allocates kWaitingRowsets + 2 rowsets, leaving room for one being fetched and one
// being inserted besides those waiting.
constexpr std::size_t kWaitingRowsets = 4;

// Owns one ODBC handle and frees it on destruction; copying is deleted so the handle is freed
// once. If SQLAllocHandle fails, the constructor throws and the destructor never runs.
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

class OdbcEnvironment : public OdbcHandle {
public:
    // ODBC requires the version attribute before any connection handle is allocated from this
    // environment. If setting it throws, the fully built base still frees the handle.
    OdbcEnvironment() : OdbcHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE) {
        if (!SQL_SUCCEEDED(
                SQLSetEnvAttr(get(), SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
            throw std::runtime_error("ODBC call failed: version");
        }
    }
};

// Disconnects before the connection handle is freed.
class OdbcConnection {
public:
    // The text is taken by value because SQLDriverConnect needs a non-const buffer. A failed
    // connect throws, so SQLDisconnect is not called.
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

// One rowset of bound column arrays.
struct Rowset {
    // Cell r of column c starts at data[c][r * kCellBytes]; lengths[c][r] is its byte length or
    // SQL_NULL_DATA; the driver writes the row count of each fetch into fetched.
    std::vector<std::vector<char>> data;
    std::vector<std::vector<SQLLEN>> lengths;
    SQLULEN fetched = 0;

    // Reallocates only when the column count changes, so buffers already bound keep their
    // addresses for the same statement.
    void resize(SQLSMALLINT columns) {
        if (data.size() != static_cast<std::size_t>(columns)) {
            data.assign(columns, std::vector<char>(kArrayRows * kCellBytes));
            lengths.assign(columns, std::vector<SQLLEN>(kArrayRows));
        }
    }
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

// SQLITE_DONE and SQLITE_ROW pass too, so sqlite3_step results can go through this check.
void check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
    }
}

// The handle is put under unique_ptr before the check, so sqlite3_errmsg can read the open error
// from it and it is closed when check throws. NOMUTEX is possible because only one thread ever
// uses this connection.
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

// For 3 columns this builds "CREATE TABLE items (c1, c2, c3)" and "INSERT INTO items VALUES (?, ?,
// ?)"; the columns are untyped. The CREATE fails if items already exists in the file.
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

// The source side: a connected statement executed, its rows fetched in arrays of kArrayRows.
class FloorSource {
public:
    // Members initialize in declaration order, so m_env exists and has its version set before
    // m_dbc uses m_env.get(). The row array size is set before the first fetch.
    FloorSource(const std::string& connectionString, const std::string& statement)
        : m_dbc(SQL_HANDLE_DBC, m_env.get()), m_connection(m_dbc.get(), connectionString),
          m_stmt(SQL_HANDLE_STMT, m_dbc.get()) {
        std::string sql = statement;
        check(SQLExecDirect(m_stmt.get(), reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), "execute");
        check(SQLNumResultCols(m_stmt.get(), &m_columns), "columns");
        check(SQLSetStmtAttr(m_stmt.get(), SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArrayRows), 0),
              "array");
    }

    SQLSMALLINT columns() const { return m_columns; }

    // Fetches the next rowset into `rowset`'s arrays; false at the end.
    bool fetch(Rowset& rowset) {
        // Rebinding happens only for a different Rowset: the serial copy binds once, while the
        // ring's rotating rowsets make the overlapped copy rebind on most fetches.
        if (m_bound != &rowset) {
            bind(rowset);
        }
        const SQLRETURN result = SQLFetch(m_stmt.get());
        // SQL_NO_DATA does not count as success, so it must be tested before check.
        // SQL_SUCCESS_WITH_INFO, such as a truncation, passes and is caught later by the length
        // test in insert.
        if (result == SQL_NO_DATA) {
            return false;
        }
        check(result, "fetch");
        return true;
    }

private:
    void bind(Rowset& rowset) {
        rowset.resize(m_columns);
        // The driver writes the number of rows of each fetch here; the last rowset can hold fewer
        // than kArrayRows.
        check(SQLSetStmtAttr(m_stmt.get(), SQL_ATTR_ROWS_FETCHED_PTR, &rowset.fetched, 0), "fetched");
        for (SQLSMALLINT c = 0; c < m_columns; ++c) {
            check(SQLBindCol(m_stmt.get(), static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, rowset.data[c].data(),
                             kCellBytes, rowset.lengths[c].data()),
                  "bind");
        }
        m_bound = &rowset;
    }

    OdbcEnvironment m_env;
    OdbcHandle m_dbc;
    // Declared between m_dbc and m_stmt, so destruction frees the statement, then disconnects,
    // then frees the connection and the environment.
    OdbcConnection m_connection;
    OdbcHandle m_stmt;
    SQLSMALLINT m_columns = 0;
    // Compared by address only, to know which buffers the statement is bound to.
    const Rowset* m_bound = nullptr;
};

// The store side: rows inserted with a prepared statement, committed every kGroupRows rows.
class FloorTarget {
public:
    // m_insert is declared after m_db, so the statement is finalized before the database closes.
    FloorTarget(const std::filesystem::path& file, SQLSMALLINT columns)
        : m_db(openTarget(file)), m_insert(prepareInsert(m_db.get(), columns)), m_columns(columns) {}

    void insert(const Rowset& rowset) {
        // m_rows runs on across calls, so a group can span rowsets: BEGIN comes at rows 0, 1000,
        // 2000, and so on.
        for (SQLULEN r = 0; r < rowset.fetched; ++r, ++m_rows) {
            if (m_rows % kGroupRows == 0) {
                check(sqlite3_exec(m_db.get(), "BEGIN", nullptr, nullptr, nullptr), m_db.get());
            }
            for (SQLSMALLINT c = 0; c < m_columns; ++c) {
                const SQLLEN length = rowset.lengths[c][r];
                if (length == SQL_NULL_DATA) {
                    sqlite3_bind_null(m_insert.get(), c + 1);
                } else if (length < 0 || length >= kCellBytes) {
                    throw std::runtime_error("a value does not fit the floor's cells");
                } else {
                    // SQLITE_STATIC makes SQLite read the cell in place; sqlite3_step runs before
                    // insert returns, so the rowset is refilled only afterwards.
                    sqlite3_bind_text(m_insert.get(), c + 1, rowset.data[c].data() + r * kCellBytes,
                                      static_cast<int>(length), SQLITE_STATIC);
                }
            }
            check(sqlite3_step(m_insert.get()), m_db.get());
            // Reset lets the same prepared statement run for the next row; the next row's binds
            // replace every parameter.
            sqlite3_reset(m_insert.get());
            // Commits after the last row of each group, at m_rows 999, 1999, and so on.
            if (m_rows % kGroupRows == kGroupRows - 1) {
                check(sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr), m_db.get());
            }
        }
    }

    // For 2,500 rows the groups commit at 999 and 1999; 2500 % 1000 = 500 leaves rows 2000..2499
    // open, and this COMMIT closes them. With 0 rows no BEGIN was issued, so nothing is committed.
    std::int64_t finish() {
        if (m_rows % kGroupRows != 0) {
            check(sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr), m_db.get());
        }
        return m_rows;
    }

private:
    std::unique_ptr<sqlite3, SqliteClose> m_db;
    std::unique_ptr<sqlite3_stmt, SqliteFinalize> m_insert;
    SQLSMALLINT m_columns;
    std::int64_t m_rows = 0;
};

// Rowsets between the fetching thread and the inserting one: full ones in order, used ones back.
class RowsetRing {
public:
    // The vector is never resized after this, so the pointers held in the deques stay valid.
    RowsetRing() : m_rowsets(kWaitingRowsets + 2) {
        for (Rowset& rowset : m_rowsets) {
            m_free.push_back(&rowset);
        }
    }

    Rowset* takeFree() { return take(m_free); }
    void giveFull(Rowset* rowset) { give(m_full, rowset); }
    // Null once the fetching has ended and every full rowset is taken.
    Rowset* takeFull() { return take(m_full); }
    void giveFree(Rowset* rowset) { give(m_free, rowset); }

    // Waiters wake on notify_all, and take returns null once its queue is empty. Full rowsets
    // given before the end are still handed out.
    void end(std::exception_ptr failure) {
        const std::lock_guard lock(m_mutex);
        m_ended = true;
        m_failure = std::move(failure);
        m_changed.notify_all();
    }
    // Lets the inserting side wake a fetcher blocked in takeFree so that it exits.
    void stop() { end(nullptr); }
    std::exception_ptr failure() {
        const std::lock_guard lock(m_mutex);
        return m_failure;
    }

private:
    Rowset* take(std::deque<Rowset*>& from) {
        std::unique_lock lock(m_mutex);
        // One condition variable serves both queues, which is why give uses notify_all rather than
        // notify_one.
        m_changed.wait(lock, [&] { return m_ended || !from.empty(); });
        if (from.empty()) {
            return nullptr;
        }
        Rowset* rowset = from.front();
        from.pop_front();
        return rowset;
    }
    void give(std::deque<Rowset*>& to, Rowset* rowset) {
        const std::lock_guard lock(m_mutex);
        to.push_back(rowset);
        m_changed.notify_all();
    }

    std::vector<Rowset> m_rowsets;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Rowset*> m_free;
    std::deque<Rowset*> m_full;
    std::exception_ptr m_failure;
    bool m_ended = false;
};

// Runs on the fetching thread. Catching everything keeps an exception from leaving the thread, and
// ending the ring on every path wakes the inserter at end of data, on failure or after stop.
void fetchAll(FloorSource& source, RowsetRing& ring) {
    std::exception_ptr failure;
    try {
        // takeFree returns null once the ring has been stopped.
        for (Rowset* rowset; (rowset = ring.takeFree()) != nullptr;) {
            if (!source.fetch(*rowset)) {
                break;
            }
            ring.giveFull(rowset);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    ring.end(failure);
}

} // namespace

// Serial version: one Rowset, bound once, alternates between a fetch and an insert.
std::int64_t floorCopy(const std::string& connectionString, const std::string& statement,
                       const std::filesystem::path& target) {
    FloorSource source(connectionString, statement);
    FloorTarget copy(target, source.columns());
    Rowset rowset;
    while (source.fetch(rowset)) {
        copy.insert(rowset);
    }
    return copy.finish();
}

std::int64_t overlappedFloorCopy(const std::string& connectionString, const std::string& statement,
                                 const std::filesystem::path& target) {
    // As Korvex does: otherwise both threads take turns on SQLite's statistics mutex for every
    // allocation, and the overlapped floor is slower than the serial one.
    source::stopSqliteMemoryStatistics();
    FloorSource source(connectionString, statement);
    FloorTarget copy(target, source.columns());
    RowsetRing ring;
    // source and ring are passed by reference; every path joins the thread before they are
    // destroyed.
    std::thread fetcher(fetchAll, std::ref(source), std::ref(ring));
    try {
        for (Rowset* rowset; (rowset = ring.takeFull()) != nullptr;) {
            copy.insert(*rowset);
            // Handing the rowset back lets the fetcher refill it.
            ring.giveFree(rowset);
        }
    } catch (...) {
        // Stopping wakes a fetcher blocked in takeFree. The join must come before rethrowing,
        // since destroying a joinable std::thread terminates the program and the thread still uses
        // source and ring.
        ring.stop();
        fetcher.join();
        throw;
    }
    fetcher.join();
    // A fetch failure ends the loop just like the end of data, so it is checked after the join and
    // rethrown instead of calling finish. Groups already committed stay in the file.
    if (const std::exception_ptr failure = ring.failure()) {
        std::rethrow_exception(failure);
    }
    return copy.finish();
}

} // namespace korvex::bench
