// The run while its source is read ahead on another thread: failures and cancels keep their place.
#include "PostgresSkip.h"
#include "TransferFixture.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/RecordSet.h"
#include "transfer/TransferRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

using namespace korvex;
using namespace korvex::transfer;
using korvex::transfer::testing::ArchiveFixture;

namespace {

// With cancelAt defaulting to kRecords + 1, a CancellingObserver left as it is never cancels.
constexpr int kRecords = 3000;

struct SourceCase {
    const char* name;
    bool postgres;
};

// Lets GoogleTest print a SourceCase by its name in failure messages.
void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class CancellingObserver : public TransferObserver {
public:
    void transferred(std::int64_t count) override { saved = count; }
    // Lets the run go on until saved reaches cancelAt; from then on it runs beforeCancel, then
    // either throws (standing in for a failure on the run's side) or returns false to cancel.
    bool yield() override {
        if (saved < cancelAt) {
            return true;
        }
        beforeCancel();
        if (failInstead) {
            throw std::runtime_error("the observer failed"); // as a failure of the store would
        }
        return false;
    }

    std::int64_t saved = 0;
    std::int64_t cancelAt = kRecords + 1;
    bool failInstead = false;
    // An empty action by default, so the cases that need no wait before the cancel can leave it
    // unset.
    std::function<void()> beforeCancel = [] {};
};

// Compares error number and detail together, so the run must fail with exactly the error that a
// plain reading of the same statement gives.
struct Failure {
    std::int32_t number = 0;
    std::string detail;
    bool operator==(const Failure&) const = default;
};

class TransferReadAheadTest : public ::testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override {
        const std::string rows = std::to_string(kRecords);
        // SQLite counts n from 1 to 3,000 with a recursive CTE; PostgreSQL uses generate_series;
        // both give "Name n" and "Ort n" for row n.
        if (!GetParam().postgres) {
            m_odbc.addSqliteSource(dsn(), {"create table adr(NAME text, ORT text, NR integer)",
                                           "insert into adr with recursive g(n) as (select 1 union all select n + 1 "
                                           "from g where n < " +
                                               rows + ") select 'Name ' || n, 'Ort ' || n, n from g"});
            m_connection.connect(dsn(), "", "");
            return;
        }
        KORVEX_REQUIRE_POSTGRES();
        m_odbc.addPostgresSource(dsn(), {"create table adr as select 'Name ' || g as name, 'Ort ' || g as ort, g as nr "
                                         "from generate_series(1, " +
                                         rows + ") g"});
        m_connection.connect(dsn(), m_odbc.postgres().user, m_odbc.postgres().password);
    }

    // Gives "Voraus Sqlite" or "Voraus Postgres", so each parameter gets its own source name.
    static std::string dsn() { return std::string("Voraus ") + GetParam().name; }

    // Reading fails at record `nr`, as the driver reports a failed step.
    std::string failingAt(int nr) const {
        // A CASE only evaluates the failing branch on the row with that nr: a division by zero for
        // PostgreSQL, json() of text that is not JSON for SQLite, so the rows read before it
        // succeed.
        const std::string failure = GetParam().postgres ? "(1 / (nr - nr))::text" : "json('kaputt')";
        return "select name, case when nr = " + std::to_string(nr) + " then " + failure +
               " else ort end as ort from adr";
    }

    TransferResult run(const std::string& sql, TransferObserver& observer) {
        TransferRequest request;
        request.definition.sql = sql;
        request.definition.links = {"(NAME)>(Display_Name)", "(ORT)>(Ort)"};
        request.definition.archive = ArchiveFixture::kArchive;
        request.language = "DEUTSCH";
        return TransferRun().run(m_connection, m_archive.api(), request, observer);
    }

    // The records a reading in turn delivers before it fails, and how it fails.
    std::pair<std::int64_t, Failure> readInTurn(const std::string& sql) {
        // Reads the statement directly, without a transfer, to get the baseline the run must
        // match: rows delivered before the error, and the error itself.
        source::RecordSet records = m_connection.execute(sql);
        std::int64_t read = 0;
        try {
            while (records.next()) {
                ++read;
            }
        } catch (const core::Error& error) {
            return {read, {error.number(), error.detail()}};
        }
        // Reached only if the statement read to its end without an error; it then records a
        // failure and returns an empty Failure.
        ADD_FAILURE() << "the reading did not fail: " << sql;
        return {read, {}};
    }

    // A statement runs only while no reader still holds the connection; otherwise execute throws,
    // and InvalidProcedureCall is the only error accepted for that.
    bool connectionIsFree() {
        try {
            m_connection.execute("select 1");
            return true;
        } catch (const core::Error& error) {
            EXPECT_EQ(error.number(), core::errors::InvalidProcedureCall) << error.detail();
            return false;
        }
    }

    odbctest::OdbcSandbox m_odbc;
    source::Connection m_connection;
    ArchiveFixture m_archive;
};

} // namespace

TEST_P(TransferReadAheadTest, ASourceFailureEndsTheRunAtItsRecordAfterSavingEveryRecordBefore) {
    // Once with the failure in the middle (1,500) and once at the very last record (3,000).
    for (const int failsAt : {1500, kRecords}) {
        const std::string sql = failingAt(failsAt);
        const auto [before, expected] = readInTurn(sql);
        // Guards against a statement that failed before delivering anything, which would make the
        // later checks prove nothing.
        ASSERT_GT(before, 0) << sql;
        CancellingObserver observer;
        try {
            run(sql, observer);
            ADD_FAILURE() << "the run went past a failed reading: " << sql;
        } catch (const core::Error& error) {
            EXPECT_EQ((Failure{error.number(), error.detail()}), expected) << sql;
        }
        // Saved equals what a plain reading delivers: every record before the failing one is saved
        // and none after it.
        EXPECT_EQ(observer.saved, before) << sql;
        const auto items = m_archive.items();
        ASSERT_EQ(items.size(), static_cast<std::size_t>(before)) << "each of them committed: " << sql;
        EXPECT_EQ(items.back().subject, "Name " + std::to_string(before));
        // After the failure no reader still holds the connection, so it can take another
        // statement.
        EXPECT_TRUE(connectionIsFree());
    }
}

TEST_P(TransferReadAheadTest, ACancelOrAFailureWhileTheReaderIsAheadStopsTheRunAndEndsTheReader) {
    struct Case {
        std::string sql;
        std::int64_t cancelAt;
        bool readerDone; // every record read and queued when the run is cancelled
        bool fails;      // the run's side throws instead of cancelling
    };
    // Case 1 reads only 600 rows and waits in beforeCancel until the reader is done; cases 2 and 3
    // cancel at 1 and 1,000 while 3,000 rows are still being read ahead; case 4 throws at 10
    // instead.
    const Case cases[] = {
        {"select * from adr where nr <= 600 order by nr", 1, true, false},
        {"select * from adr order by nr", 1, false, false},
        {"select * from adr order by nr", 1000, false, false},
        {"select * from adr order by nr", 10, false, true},
    };
    for (const Case& c : cases) {
        // A fresh archive per case, so the item counts of earlier cases do not add up.
        ArchiveFixture archive;
        CancellingObserver observer;
        observer.cancelAt = c.cancelAt;
        observer.failInstead = c.fails;
        if (c.readerDone) {
            // The connection serves others again once the reader has ended.
            observer.beforeCancel = [this] {
                // Waits inside the run's yield while the reader thread goes on, until the reader
                // has queued all 600 rows and let go of the connection.
                while (!connectionIsFree()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            };
        }
        TransferRequest request;
        request.definition.sql = c.sql;
        request.definition.links = {"(NAME)>(Display_Name)"};
        request.definition.archive = ArchiveFixture::kArchive;
        try {
            TransferRun().run(m_connection, archive.api(), request, observer);
            ADD_FAILURE() << "not stopped: " << c.sql;
        } catch (const core::Error& error) {
            EXPECT_FALSE(c.fails) << error.detail();
            // A cancel comes out as core::Error with Interrupted, while the observer's own
            // runtime_error passes through the run unchanged.
            EXPECT_EQ(error.number(), core::errors::Interrupted) << error.detail();
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(c.fails) << error.what();
        }
        // Exactly cancelAt items remain: the items saved before the yield that stopped the run
        // stay committed, and nothing queued after them is written.
        EXPECT_EQ(archive.items().size(), static_cast<std::size_t>(c.cancelAt)) << c.sql;
        EXPECT_TRUE(connectionIsFree()) << "the reader has ended with the run";
    }
}

// Runs every test once for SQLite and once for PostgreSQL, named by SourceCase::name.
INSTANTIATE_TEST_SUITE_P(Sources, TransferReadAheadTest,
                         ::testing::Values(SourceCase{"Sqlite", false}, SourceCase{"Postgres", true}),
                         [](const auto& param) { return std::string(param.param.name); });
