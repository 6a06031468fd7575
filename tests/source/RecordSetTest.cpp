/*
 * Runs one set of record-set checks against SQLite and PostgreSQL through ODBC. Each case builds
 * its own sandboxed data source, connects to it, and reads the same four-row table. The
 * parameterised fixture chooses the driver and whether text travels as wide characters.
 * setupStatements writes identical rows in each SQL dialect, so only the expected values differ
 * from driver to driver. Separate PostgreSQL-only tests cover a permission error and streaming a
 * million rows without the heap growing past a fixed bound.
 */
#include "source/RecordSet.h"
#include "OdbcFixture.h"
#include "PostgresSkip.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ValueText.h"
#include "source/ColumnCatalogue.h"
#include "source/Connection.h"
#include "source/Session.h"
#include "source/TableCatalogue.h"

#include <gtest/gtest.h>
#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// Declared only when AddressSanitizer is compiled in, so that liveHeapBytes can ask the sanitizer
// for its count instead of asking malloc.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace korvex;
using namespace korvex::source;
using core::Value;

namespace {

// Both PostgreSQL kinds use the same server and schema and differ only in the driver passed to
// addPostgresSource.
enum class Driver { Sqlite, PostgresUnicode, PostgresAnsi };

// Concatenates piece the given number of times; zero or a negative count gives an empty string.
// For example, repeated("ab", 3) gives "ababab".
std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// 5000 copies of a 12-character piece that takes 16 bytes in UTF-8, so 80000 bytes. The SQL in
// setupStatements builds the same string, so any cut or mangled text read back fails the
// comparison.
const std::string kLongText = repeated("Straße Łódź ", 5000); // far beyond any bound buffer
// 400 copies of an 8-byte UTF-8 piece, so 3200 bytes.
const std::string kMediumText = repeated("Müller ", 400);     // beyond the first buffer, within a grown one

// The same rows on every driver; what a driver makes of a type differs in the expectations only.
std::vector<std::string> setupStatements(Driver driver) {
    // SQLite has no repeat function. hex(zeroblob(5000)) yields 10000 '0' characters, and
    // replacing each non-overlapping '00' gives 5000 copies of the piece, the same text that
    // repeat() gives on PostgreSQL.
    const bool sqlite = driver == Driver::Sqlite;
    const std::string longText =
        sqlite ? "replace(hex(zeroblob(5000)), '00', 'Straße Łódź ')" : "repeat('Straße Łódź ', 5000)";
    const std::string mediumText = sqlite ? "replace(hex(zeroblob(400)), '00', 'Müller ')" : "repeat('Müller ', 400)";
    // Creates the table, then rows 1 to 4. Row 2 is null in every column but id. Row 4 has an
    // empty name and a short note. Only the first row has a blob, written as x'00ab' in SQLite and
    // as a bytea escape string in PostgreSQL.
    return {
        std::string("create table adressen(id integer, name text, ort varchar(40), betrag numeric(10,2), ") +
            (sqlite ? "anteil double, " : "anteil double precision, ") + "geburtstag date, angelegt timestamp, " +
            (sqlite ? "bild blob, " : "bild bytea, ") + "notiz text)",
        "insert into adressen values (1, 'Müller', 'Köln', 1234.50, 2.5, '1970-01-02', '2024-02-29 13:05:09', " +
            std::string(sqlite ? "x'00ab'" : "'\\x00ab'") + ", " + longText + ")",
        "insert into adressen values (2, null, null, null, null, null, null, null, null)",
        "insert into adressen values (3, 'Ärger & Söhne', 'Łódź', -0.01, -1.25, '2000-12-31', "
        "'1999-12-31 23:59:58', null, " +
            mediumText + ")",
        "insert into adressen values (4, '', 'Straße', 0, 0, '2024-01-15', '2024-01-15 00:00:00', null, 'kurz')",
    };
}

// Bytes allocated and not yet freed, drivers included (AddressSanitizer's own count when it runs: its
// quarantine of freed blocks would swamp the figure otherwise).
std::size_t liveHeapBytes() {
#if defined(__SANITIZE_ADDRESS__)
    // When the sanitizer runs, its count of live allocations replaces the glibc figure.
    return __sanitizer_get_current_allocated_bytes();
#else
    // uordblks is glibc's total of bytes currently handed out by malloc.
    return mallinfo2().uordblks;
#endif
}

// name serves as the data source name, as the printed case and as the test-name suffix.
struct DriverCase {
    const char* name;
    Driver driver;
    bool wide = false; // text through SQL_C_WCHAR, as for drivers not known to hand out UTF-8
};

// Lets GoogleTest print a case in failure messages by its name instead of by its raw bytes.
void PrintTo(const DriverCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordSetTest : public ::testing::TestWithParam<DriverCase> {
protected:
    // For SQLite, a single source both creates the rows and serves the connection. For PostgreSQL,
    // a setup source makes the schema first, and the case's own source is added afterwards.
    void SetUp() override {
        const Driver driver = GetParam().driver;
        if (driver == Driver::Sqlite) {
            m_sandbox.addSqliteSource(GetParam().name, setupStatements(driver));
            m_connection.connect(GetParam().name, "", "");
            useTextType();
            return;
        }
        KORVEX_REQUIRE_POSTGRES();
        // The tables are made through the Unicode driver; the ANSI one reads the same schema.
        m_sandbox.addPostgresSource("PostgresSetup", setupStatements(driver));
        // Given no statements, this source only reads the tables that PostgresSetup created.
        m_sandbox.addPostgresSource(GetParam().name, {},
                                    driver == Driver::PostgresAnsi ? odbctest::PostgresDriver::Ansi
                                                                   : odbctest::PostgresDriver::Unicode);
        // SQLite connects with an empty user and password; PostgreSQL uses the sandbox server's
        // account.
        m_connection.connect(GetParam().name, m_sandbox.postgres().user, m_sandbox.postgres().password);
        useTextType();
    }

    // Runs after connect in both branches, because it changes the session of the open connection.
    // Narrow cases keep whatever text type the session already has.
    void useTextType() {
        if (GetParam().wide) {
            m_connection.session()->textType = source::detail::TextType::Wide;
        }
    }

    bool isSqlite() const { return GetParam().driver == Driver::Sqlite; }

    // Returns the number of the core::Error the statement throws, or 0 when it runs without error.
    // Every such error must also carry a non-empty detail. Exceptions of other types pass through
    // to the test.
    std::int32_t executeError(const std::string& sql, const std::vector<Value>& parameters = {}) {
        try {
            m_connection.execute(sql, parameters);
        } catch (const core::Error& error) {
            EXPECT_FALSE(error.detail().empty());
            return error.number();
        }
        return 0;
    }

    odbctest::OdbcSandbox m_sandbox;
    Connection m_connection;
};

} // namespace

TEST_P(RecordSetTest, TypedValuesNullsAndUmlauts) {
    // order by id fixes the row order, which the expected table below relies on.
    RecordSet rows = m_connection.execute("select * from adressen order by id");
    EXPECT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.columnNames(), (std::vector<std::string>{"id", "name", "ort", "betrag", "anteil", "geburtstag",
                                                            "angelegt", "bild", "notiz"}));
    // SQLite keeps numeric columns as floating-point numbers; PostgreSQL hands out exact decimals.
    const auto amount = [&](double number, const char* digits) {
        // For example, row 1 compares as the double 1234.5 on SQLite, but as Decimal "1234.50" on
        // PostgreSQL, keeping the two decimal places of numeric(10,2).
        return isSqlite() ? Value(number) : Value(core::Decimal{digits});
    };
    const std::vector<std::vector<Value>> expected = {
        {Value(1), Value("Müller"), Value("Köln"), amount(1234.5, "1234.50"), Value(2.5), Value(core::Date{1970, 1, 2}),
         Value(core::Timestamp{{2024, 2, 29}, 13, 5, 9, 0}), Value(core::Bytes{0x00, 0xAB}), Value(kLongText)},
        {Value(2), Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value()},
        {Value(3), Value("Ärger & Söhne"), Value("Łódź"), amount(-0.01, "-0.01"), Value(-1.25),
         Value(core::Date{2000, 12, 31}), Value(core::Timestamp{{1999, 12, 31}, 23, 59, 58, 0}), Value(),
         Value(kMediumText)},
        {Value(4), Value(""), Value("Straße"), amount(0, "0.00"), Value(0.0), Value(core::Date{2024, 1, 15}),
         Value(core::Timestamp{{2024, 1, 15}, 0, 0, 0, 0}), Value(), Value("kurz")},
    };
    for (const auto& row : expected) {
        // ASSERT stops the test at a missing row instead of reading values past the end.
        ASSERT_TRUE(rows.next());
        for (std::size_t column = 0; column < row.size(); ++column) {
            EXPECT_EQ(rows.value(column), row[column]) << "id " << core::toText(row[0]) << " column " << column;
        }
    }
    // A second next past the end still returns false rather than throwing.
    EXPECT_FALSE(rows.next());
    EXPECT_FALSE(rows.next());
    // Once the rows are used up there is no current record, so value(0) throws NoCurrentRecord.
    try {
        rows.value(0);
        FAIL() << "a value past the last row";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::NoCurrentRecord);
    }
}

TEST_P(RecordSetTest, ColumnsByNameLetterCaseIgnored) {
    // The quoted alias keeps its mixed case; the single parameter binds the 1 to the placeholder.
    RecordSet rows = m_connection.execute("select id, name as \"Firma_Name\", ort from adressen where id = ?", {1});
    EXPECT_EQ(rows.rowCount(), 1);
    // findColumn matches names whatever their letter case and returns the zero-based index, or
    // nullopt when there is no match.
    EXPECT_EQ(rows.findColumn("FIRMA_name"), 1u);
    EXPECT_EQ(rows.findColumn("fehlt"), std::nullopt);
    try {
        // Unlike findColumn, columnIndex throws ColumnNotFound and puts the requested name,
        // spelled as given, in the detail.
        rows.columnIndex("Vorname");
        FAIL() << "found a column the result does not have";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ColumnNotFound);
        EXPECT_EQ(error.detail(), "Vorname");
    }
    // Before the first next there is no current row, so even an existing column throws.
    EXPECT_THROW(rows.value("ORT"), core::Error); // before the first row
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value("ORT"), Value("Köln"));
    EXPECT_EQ(rows.value("firma_name"), Value("Müller"));
    EXPECT_THROW(rows.value("Vorname"), core::Error);
}

TEST_P(RecordSetTest, EmptyResultStillHasItsColumns) {
    // No address is in Wien, so the statement runs but returns no rows.
    RecordSet rows = m_connection.execute("select id, ort from adressen where ort = ?", {"Wien"});
    EXPECT_EQ(rows.rowCount(), 0);
    // The column names come from the statement itself, not from a first row, so they are present
    // with zero rows.
    EXPECT_EQ(rows.columnNames(), (std::vector<std::string>{"id", "ort"}));
    EXPECT_FALSE(rows.next());
}

TEST_P(RecordSetTest, StatementsThatCannotBeCountedAreCountedByReading) {
    // Neither stands in a subquery, so "select count(*)" over them fails.
    const std::string sql = isSqlite() ? "pragma table_info(adressen);" : "show client_encoding";
    RecordSet rows = m_connection.execute(sql);
    EXPECT_EQ(rows.rowCount(), isSqlite() ? 9 : 1);
    std::int64_t read = 0;
    while (rows.next()) {
        ++read;
    }
    // The count must match what next still delivers, so counting by reading has not used up the
    // rows.
    EXPECT_EQ(read, rows.rowCount());

    // A statement without a result runs once, not once per pass.
    RecordSet none = m_connection.execute("insert into adressen (id) values (5)");
    // A statement without a result set counts zero rows and has no rows to step through.
    EXPECT_EQ(none.rowCount(), 0);
    EXPECT_FALSE(none.next());
    // Exactly one row with id 5 shows the insert ran once, not again during counting.
    EXPECT_EQ(m_connection.execute("select id from adressen where id = 5").rowCount(), 1);
}

TEST_P(RecordSetTest, DriverErrorsCarryTheSystemsNumbers) {
    struct Case {
        const char* sql;
        std::int32_t number;
    };
    const Case cases[] = {
        {"selct * from adressen", core::errors::SyntaxError},
        {"select * from fehlt", core::errors::UnknownTable},
        {"select * from adressen where id = ?", core::errors::ParameterWithoutValue},
    };
    // The third case fails because the placeholder gets no value: executeError passes an empty
    // parameter list.
    for (const Case& c : cases) {
        EXPECT_EQ(executeError(c.sql), c.number) << c.sql;
    }
    // The connection is still usable after each failure.
    EXPECT_EQ(m_connection.execute("select * from adressen").rowCount(), 4);
}

// Five cases: the three drivers with narrow text, plus wide-text variants of SQLite and PostgreSQL
// Unicode. The name lambda turns the case name into the test-name suffix, as in
// Drivers/RecordSetTest.EmptyResultStillHasItsColumns/SqliteWide.
INSTANTIATE_TEST_SUITE_P(Drivers, RecordSetTest,
                         ::testing::Values(DriverCase{"Sqlite", Driver::Sqlite},
                                           DriverCase{"PostgresUnicode", Driver::PostgresUnicode},
                                           DriverCase{"PostgresAnsi", Driver::PostgresAnsi},
                                           DriverCase{"SqliteWide", Driver::Sqlite, true},
                                           DriverCase{"PostgresUnicodeWide", Driver::PostgresUnicode, true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(RecordSetPostgres, PermissionDenied) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    // The table is created through the sandbox's regular account, and the connection then uses the
    // account without rights.
    sandbox.addPostgresSource("PG", {"create table geheim(id integer)"});
    Connection connection;
    connection.connect("PG", sandbox.postgres().noRightsUser, sandbox.postgres().noRightsPassword);
    try {
        // Reading the table must fail with PermissionDenied; the driver's detail is printed if the
        // number differs.
        connection.execute("select * from geheim");
        FAIL() << "read a table without the right to";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::PermissionDenied) << error.detail();
    }
}

TEST(RecordSetPostgres, MillionRowsListedAtOnceAndReadWithFlatMemory) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    // generate_series fills one million rows with ids 1 to 1000000.
    sandbox.addPostgresSource("PG", {"create table gross as select g as id, 'Name ' || g as name, 'Köln' as ort "
                                     "from generate_series(1, 1000000) g"});
    Connection connection;
    connection.connect("PG", sandbox.postgres().user, sandbox.postgres().password);
    // listColumns also works with an empty TableCatalogue, so columns can be listed without
    // calling listTables first.
    EXPECT_EQ(listColumns(connection, TableCatalogue{}, "gross"), (std::vector<std::string>{"id", "name", "ort"}));

    // The baseline is taken before execute, so that anything execute keeps alive counts toward the
    // growth.
    const std::size_t before = liveHeapBytes();
    std::size_t peak = before;
    RecordSet rows = connection.execute("select * from gross");
    EXPECT_EQ(rows.rowCount(), 1000000);
    std::int64_t read = 0;
    std::int64_t lastId = 0;
    while (rows.next()) {
        // Sampling once every 10000 rows takes 100 samples over the whole read.
        if (++read % 10000 == 0) {
            peak = std::max(peak, liveHeapBytes());
        }
        lastId = *rows.value(0).get<std::int64_t>();
    }
    EXPECT_EQ(read, 1000000);
    EXPECT_GT(lastId, 0);
    // Held whole, a million rows take hundreds of megabytes; streamed, one fetch block.
    EXPECT_LT(peak - before, 16u << 20) << "the heap grew by " << (peak - before) / 1024 << " KiB";
}
