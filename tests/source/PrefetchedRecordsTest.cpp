/*
 * Checks that `PrefetchedRecords` gives the same rows as reading a `RecordSet` directly, and fails
 * with the same error after the same row. The wrapped record set comes from `execute`, and the
 * wrapper takes a block size and a queue length. Each test runs against a 3000-row table in SQLite
 * and in PostgreSQL. It checks that dropping the reader early lets the connection take new
 * statements. It also checks that the connection refuses other statements while a reader is alive.
 * A last test covers `RecordSet::swapRow`.
 */
#include "source/PrefetchedRecords.h"
#include "OdbcFixture.h"
#include "PostgresSkip.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/Connection.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace korvex;
using namespace korvex::source;
using core::Value;

namespace {

// More than the 1000 rows the PostgreSQL sources fetch per round trip, so the failures at rows
// 1500 and 2999 fall past the first trip.
constexpr int kRows = 3000;

// The rows read before the reading stopped, and the number and detail of the error that stopped
// it, if any.
struct Reading {
    std::vector<std::vector<Value>> rows;
    std::optional<std::pair<std::int32_t, std::string>> failure;
};

// One template serves both `RecordSet` and `PrefetchedRecords`. Only `core::Error` is caught, so
// any other exception still ends the test.
template <typename Records>
Reading readAll(Records& records) {
    Reading reading;
    try {
        while (records.next()) {
            std::vector<Value> row;
            for (std::size_t column = 0; column < records.columnNames().size(); ++column) {
                row.push_back(records.value(column));
            }
            reading.rows.push_back(std::move(row));
        }
    } catch (const core::Error& error) {
        reading.failure = {error.number(), error.detail()};
    }
    return reading;
}

// Returns 0 when the call does not throw, so tests can compare it with an expected error number.
std::int32_t errorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const core::Error& error) {
        return error.number();
    }
    return 0;
}

struct SourceCase {
    const char* name;
    bool postgres;
};

void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << c.name;
}

class PrefetchedRecordsTest : public ::testing::TestWithParam<SourceCase> {
protected:
    void SetUp() override {
        if (!GetParam().postgres) {
            // A recursive CTE yields rows 1..3000 named "Name 1".."Name 3000". This branch needs
            // no cluster, so the PostgreSQL check comes only after it.
            m_sandbox.addSqliteSource(dsn(), {"create table t(nr integer, name text)",
                                              "insert into t with recursive g(n) as (select 1 union all select n + 1 "
                                              "from g where n < " +
                                                  std::to_string(kRows) + ") select n, 'Name ' || n from g"});
            m_connection.connect(dsn(), "", "");
            return;
        }
        KORVEX_REQUIRE_POSTGRES();
        m_sandbox.addPostgresSource(dsn(), {"create table t as select g as nr, 'Name ' || g as name from "
                                            "generate_series(1, " +
                                            std::to_string(kRows) + ") g"});
        m_connection.connect(dsn(), m_sandbox.postgres().user, m_sandbox.postgres().password);
    }

    // Gives each source a name of its own, "Lesen Sqlite" and "Lesen Postgres", so the two never
    // share one definition.
    static std::string dsn() { return std::string("Lesen ") + GetParam().name; }

    // A statement whose reading fails at row `nr` (in table order), as the driver reports a failed step.
    std::string failingAt(int nr) const {
        // PostgreSQL divides by zero and SQLite rejects malformed JSON. Either error arises only
        // in the row the case picks, so failingAt(1500) reads 1499 rows and then fails.
        const std::string failure = GetParam().postgres ? "(1 / (nr - nr))::text" : "json('kaputt')";
        return "select nr, case when nr = " + std::to_string(nr) + " then " + failure + " else name end as name from t";
    }

    odbctest::OdbcSandbox m_sandbox;
    Connection m_connection;
};

} // namespace

TEST_P(PrefetchedRecordsTest, SameRowsAndTheSameFailureInTheSamePlaceAsReadingInTurn) {
    // Past psqlODBC's first round trip of 1,000 rows: a failure within it fails the statement itself.
    const std::vector<std::pair<std::string, int>> statements = {
        {"select nr, name from t order by nr", kRows + 1}, {failingAt(1500), 1500}, {failingAt(2999), 2999}};
    // One-row blocks with a queue of one, three-row blocks with a queue of two, and the class
    // defaults.
    const std::vector<std::pair<std::size_t, std::size_t>> blocking = {
        {1, 1}, {3, 2}, {PrefetchedRecords::kBlockRows, PrefetchedRecords::kQueuedBlocks}};
    for (const auto& [sql, failsAt] : statements) {
        RecordSet inTurn = m_connection.execute(sql);
        const Reading expected = readAll(inTurn);
        ASSERT_EQ(expected.failure.has_value(), failsAt <= kRows) << sql;
        ASSERT_LT(expected.rows.size(), static_cast<std::size_t>(failsAt)) << sql;
        for (const auto& [blockRows, queuedBlocks] : blocking) {
            // Each blocking executes the statement again. The reader is destroyed at the end of
            // each iteration, before the next execute needs the connection.
            PrefetchedRecords ahead(m_connection.execute(sql), blockRows, queuedBlocks);
            const Reading read = readAll(ahead);
            EXPECT_EQ(read.rows.size(), expected.rows.size()) << sql << " in blocks of " << blockRows;
            // EXPECT_TRUE keeps gtest from printing up to 3000 rows when they differ.
            EXPECT_TRUE(read.rows == expected.rows) << sql << " in blocks of " << blockRows;
            EXPECT_EQ(read.failure, expected.failure) << sql << " in blocks of " << blockRows;
        }
    }
}

TEST_P(PrefetchedRecordsTest, StoppingEarlyEndsTheReaderAndFreesTheConnection) {
    // Stops before any row, after one, after five, and one row short of the end.
    for (const int used : {0, 1, 5, kRows - 1}) {
        {
            PrefetchedRecords rows(m_connection.execute("select nr from t order by nr"), 2, 2);
            for (int nr = 1; nr <= used; ++nr) {
                ASSERT_TRUE(rows.next());
                ASSERT_EQ(rows.value(0), Value(nr));
            }
        }
        // A row count of 1 shows the connection takes a new statement after the reader was
        // dropped.
        EXPECT_EQ(m_connection.execute("select nr from t where nr = 1").rowCount(), 1) << "after " << used << " rows";
    }
}

TEST_P(PrefetchedRecordsTest, TheConnectionServesNobodyElseWhileItIsRead) {
    PrefetchedRecords rows(m_connection.execute("select nr, name from t order by nr"));
    // The count is known before the first next().
    EXPECT_EQ(rows.rowCount(), kRows);
    EXPECT_EQ(errorNumberOf([&] { rows.value(0); }), core::errors::NoCurrentRecord);
    // While a reader holds the connection, execute and executeDirect both refuse with
    // InvalidProcedureCall.
    EXPECT_EQ(errorNumberOf([&] { m_connection.execute("select 1"); }), core::errors::InvalidProcedureCall);
    EXPECT_EQ(errorNumberOf([&] { m_connection.executeDirect("select 1"); }), core::errors::InvalidProcedureCall);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(1), Value("Name 1"));
    // Only columns 0 and 1 exist.
    EXPECT_EQ(errorNumberOf([&] { rows.value(2); }), core::errors::ColumnNotFound);
    while (rows.next()) {
    }
    // The reader is still in scope, but having read to the end is enough to free the connection.
    EXPECT_EQ(m_connection.execute("select nr from t").rowCount(), kRows) << "free once the reading has ended";
}

INSTANTIATE_TEST_SUITE_P(Sources, PrefetchedRecordsTest,
                         ::testing::Values(SourceCase{"Sqlite", false}, SourceCase{"Postgres", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RecordSetSwapRow, HandsTheCurrentRowOverAndTakesTheGivenValues) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("Tausch", {"create table t(nr integer, name text)", "insert into t values (1, 'Meier')"});
    Connection connection;
    connection.connect("Tausch", "", "");
    RecordSet records = connection.execute("select nr, name from t");
    std::vector<Value> row = {Value("alt"), Value("älter")};
    // Before next() there is no row to swap.
    EXPECT_EQ(errorNumberOf([&] { records.swapRow(row); }), core::errors::NoCurrentRecord);
    ASSERT_TRUE(records.next());
    // Exchanges both ways: `row` receives the current values, and the record set keeps the given
    // ones, so value(1) then returns "älter".
    records.swapRow(row);
    EXPECT_EQ(row, (std::vector<Value>{Value(1), Value("Meier")}));
    EXPECT_EQ(records.value(1), Value("älter"));
}
