// Reads 100,000 rows of 24 text columns through source::RecordSet and through a bare ODBC loop with
// bound column arrays (the floor), on SQLite-ODBC (StepAPI=1) and PostgreSQL (psqlODBC,
// UseDeclareFetch=1), and prints both times, their ratio and the peak memory of each. Every run goes in
// a child process of its own, so that its peak resident size is its own.
//
// PostgreSQL: the KORVEX_PG_* variables of scripts/pg-cluster, else a cluster of its own started and
// stopped through that script.
#include "OdbcFixture.h"
#include "core/ValueText.h"
#include "source/Connection.h"
#include "source/RecordSet.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace korvex;

namespace {

// Both readers throw unless they count exactly this many rows; report divides it by the record
// set's best time for the rows/s figure.
constexpr int kRows = 100000;
constexpr int kColumns = 24;
constexpr int kRepeats = 5;
// Rows per SQLFetch in the bare loop: 100,000 rows take 390 full fetches of 256 and a last one of
// 160.
constexpr SQLULEN kArrayRows = 256;
// Bytes per bound cell, the driver's terminating null included; 24 columns of 256 cells take 24 ×
// 256 × 128 = 786,432 bytes.
constexpr SQLLEN kCellBytes = 128; // the values are at most 40 characters of UTF-8

struct Source {
    std::string dsn;
    std::string user;
    std::string password;
};

// Travels from child to parent as raw bytes through a pipe, which works because its fields are
// plain numbers; peakKiB is filled in by the parent. checksum sums the byte lengths of all values
// read, so both readers of one table must reach the same figure.
struct Run {
    double seconds = 0;
    long peakKiB = 0;
    long long checksum = 0;
};

// The column list and the value expressions shared by both systems' setup.
std::string valueExpressions(const char* number) {
    // For c = 3 and number "i" the entry is 'Müller-Straße 3 Nr. ' || i as c3; the aliases name
    // the columns only where the select itself creates the table.
    std::string list;
    for (int c = 1; c <= kColumns; ++c) {
        list += std::string(c > 1 ? ", " : "") + "'Müller-Straße " + std::to_string(c) + " Nr. ' || " + number +
                " as c" + std::to_string(c);
    }
    return list;
}

std::string columnDefinitions() {
    std::string list;
    for (int c = 1; c <= kColumns; ++c) {
        list += std::string(c > 1 ? ", " : "") + "c" + std::to_string(c) + " text";
    }
    return list;
}

// Runs `work` in a child process; its time comes back through a pipe, its peak size from wait4.
Run inChild(const std::function<Run()>& work) {
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Flushed before fork so that text still buffered in the parent is not copied into the child
    // and printed twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        Run run;
        // A throw must not leave this block: it would return through the child's copy of main,
        // whose destructors could stop the cluster the parent still uses.
        try {
            run = work();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "run failed: %s\n", error.what());
            // _exit skips stdio flushing, atexit handlers and static destructors, so the child
            // ends without running the parent's cleanup.
            _exit(1);
        }
        const ssize_t written = write(channel[1], &run, sizeof run);
        _exit(written == static_cast<ssize_t>(sizeof run) ? 0 : 1);
    }
    // With the parent's write end closed, read sees end of file if the child dies before writing,
    // instead of waiting forever.
    close(channel[1]);
    Run run;
    const ssize_t got = read(channel[0], &run, sizeof run);
    close(channel[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the use of this child alone; ru_maxrss is its peak resident size, in kilobytes
    // on Linux.
    wait4(child, &status, 0, &usage);
    if (got != static_cast<ssize_t>(sizeof run) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("a benchmark run failed");
    }
    run.peakKiB = usage.ru_maxrss;
    return run;
}

Run readWithRecordSet(const Source& source) {
    const auto start = std::chrono::steady_clock::now();
    source::Connection connection;
    connection.connect(source.dsn, source.user, source.password);
    source::RecordSet rows = connection.execute("select * from bench");
    Run run;
    while (rows.next()) {
        for (std::size_t c = 0; c < kColumns; ++c) {
            // Only each value's byte length is counted, e.g. 23 bytes for 'Müller-Straße 1 Nr. 1',
            // since ü and ß take two bytes each.
            run.checksum += static_cast<long long>(rows.value(c).get<std::string>()->size());
        }
    }
    if (rows.rowCount() != kRows) {
        throw std::runtime_error("wrong row count");
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

void check(SQLRETURN result, const char* what) {
    if (!SQL_SUCCEEDED(result)) {
        throw std::runtime_error(std::string("ODBC call failed: ") + what);
    }
}

// The floor: what any program pays to get the same bytes out of the driver.
Run readWithBareLoop(const Source& source) {
    const auto start = std::chrono::steady_clock::now();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), "env");
    check(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0), "version");
    check(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), "dbc");
    std::string text = "DSN=" + source.dsn + ";UID=" + source.user + ";PWD=" + source.password + ";";
    check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT),
          "connect");
    check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), "stmt");
    check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>("select * from bench")), SQL_NTS), "exec");
    SQLULEN fetched = 0;
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArrayRows), 0), "array");
    check(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), "fetched");
    // Binding is column-wise, the default, so row r of column c lies at data[c][r * kCellBytes]
    // with its length at lengths[c][r].
    std::vector<std::vector<char>> data(kColumns, std::vector<char>(kArrayRows * kCellBytes));
    std::vector<std::vector<SQLLEN>> lengths(kColumns, std::vector<SQLLEN>(kArrayRows));
    for (int c = 0; c < kColumns; ++c) {
        check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, data[c].data(), kCellBytes,
                         lengths[c].data()),
              "bind");
    }
    Run run;
    long long rows = 0;
    for (SQLRETURN result; (result = SQLFetch(stmt)) != SQL_NO_DATA;) {
        check(result, "fetch");
        // Only the first `fetched` entries belong to this fetch; on the last fetch that is 160,
        // and the rest still hold cells of the fetch before.
        for (SQLULEN r = 0; r < fetched; ++r) {
            for (int c = 0; c < kColumns; ++c) {
                run.checksum += lengths[c][r];
            }
        }
        rows += static_cast<long long>(fetched);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (rows != kRows) {
        throw std::runtime_error("wrong row count");
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// Best of several runs, the two readers taking turns so that load from elsewhere hits both alike.
std::pair<Run, Run> bestOfTurns(const std::function<Run()>& first, const std::function<Run()>& second) {
    std::pair<Run, Run> fastest;
    for (int i = 0; i < kRepeats; ++i) {
        const Run a = inChild(first);
        const Run b = inChild(second);
        // The first round sets both; after that a run replaces its entry only when strictly
        // faster, bringing its peak and checksum along, so each printed peak is that of the
        // fastest run.
        if (i == 0 || a.seconds < fastest.first.seconds) {
            fastest.first = a;
        }
        if (i == 0 || b.seconds < fastest.second.seconds) {
            fastest.second = b;
        }
    }
    return fastest;
}

void report(const char* name, const Source& source) {
    const auto [bare, ours] =
        bestOfTurns([&] { return readWithBareLoop(source); }, [&] { return readWithRecordSet(source); });
    if (bare.checksum != ours.checksum) {
        std::printf("%-12s checksums differ: bare %lld, record set %lld\n", name, bare.checksum, ours.checksum);
    }
    // The ratio is record set over bare loop: 0.5 s bare and 0.8 s record set print 1.60x and
    // 125000 rows/s.
    std::printf("%-12s %9.3f s %9.3f s %7.2fx %10.1f MiB %10.1f MiB %10.0f rows/s\n", name, bare.seconds, ours.seconds,
                ours.seconds / bare.seconds, bare.peakKiB / 1024.0, ours.peakKiB / 1024.0, kRows / ours.seconds);
}

// A cluster of its own when none is given; stopped again by the destructor.
class OwnCluster {
public:
    OwnCluster() {
        // When the KORVEX_PG_* variables are already set, nothing is started and m_folder stays
        // empty, which tells the destructor there is nothing to stop.
        if (odbctest::PostgresServer::fromEnvironment()) {
            return;
        }
        m_folder = std::filesystem::temp_directory_path() / ("korvex-bench-pg-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        const std::string command = std::string(KORVEX_SOURCE_DIR) + "/scripts/pg-cluster start " + m_folder.string();
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            throw std::runtime_error("cannot run scripts/pg-cluster");
        }
        char line[512];
        // Lines of the form export NAME=value go into this process's environment, which every
        // forked child inherits. For "export X=5433\n" the '=' is at 8 and the last non-newline at
        // 12, so the value is the 4 characters 5433 and the name X.
        while (std::fgets(line, sizeof line, out)) {
            std::string text(line);
            const auto equals = text.find('=');
            if (text.rfind("export ", 0) == 0 && equals != std::string::npos) {
                const std::string value = text.substr(equals + 1, text.find_last_not_of("\r\n") - equals);
                setenv(text.substr(7, equals - 7).c_str(), value.c_str(), 1);
            }
        }
        if (pclose(out) != 0) {
            throw std::runtime_error("scripts/pg-cluster start failed");
        }
    }
    ~OwnCluster() {
        if (!m_folder.empty()) {
            const std::string command =
                std::string(KORVEX_SOURCE_DIR) + "/scripts/pg-cluster stop " + m_folder.string() + " >/dev/null 2>&1";
            // Output is discarded and a failure only reported, because a destructor must not
            // throw; the error_code overload of remove_all below keeps to that as well.
            if (std::system(command.c_str()) != 0) {
                std::fprintf(stderr, "stopping the benchmark cluster failed\n");
            }
            std::error_code ignored;
            std::filesystem::remove_all(m_folder, ignored);
        }
    }
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

private:
    std::filesystem::path m_folder;
};

} // namespace

int main() {
    odbctest::useUtf8Locale();
    try {
        // Constructed first and so destroyed last, after the sandbox; a cluster started here is
        // stopped on leaving the block, whether the benchmark ended normally or threw.
        OwnCluster cluster;
        odbctest::OdbcSandbox sandbox;
        std::printf("%d rows x %d text columns, best of %d; peak = resident size of the reading process\n", kRows,
                    kColumns, kRepeats);
        std::printf("%-12s %11s %11s %8s %14s %14s\n", "source", "bare loop", "record set", "ratio", "bare peak",
                    "record peak");

        sandbox.addSqliteSource("BenchSqlite",
                                {"create table bench(" + columnDefinitions() + ")",
                                 "insert into bench with recursive n(i) as (select 1 union all select i + 1 from n "
                                 "where i < " +
                                     std::to_string(kRows) + ") select " + valueExpressions("i") + " from n"});
        report("SQLite", {"BenchSqlite", "", ""});

        const auto& pg = sandbox.postgres();
        // One statement creates and fills the table from generate_series, with the row number cast
        // to text; the column names come from the aliases.
        sandbox.addPostgresSource("BenchPostgres", {"create table bench as select " + valueExpressions("i::text") +
                                                    " from generate_series(1, " + std::to_string(kRows) + ") i"});
        report("PostgreSQL", {"BenchPostgres", pg.user, pg.password});
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_source: %s\n", error.what());
        return 1;
    }
    return 0;
}
