/*
 * Reads numbers and booleans through the SQLite driver and both psqlODBC variants while LC_NUMERIC
 * is a comma locale, and checks the text `core::toText` gives. It renders the values first under
 * the comma locale and then again under C.UTF-8. Each parameter case brings its own data source,
 * its driver attributes and both expected tables. SetUp switches the locale before it creates or
 * connects the source, so the driver works under the comma locale from the first call. A second
 * test binds decimal and floating-point parameters under the same locale.
 */
#include "OdbcFixture.h"
#include "PostgresSkip.h"
#include "core/LocaleGuard.h"
#include "core/ValueText.h"
#include "source/Connection.h"
#include "source/RecordSet.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>

using namespace korvex;
using namespace korvex::source;
using korvex::testing::kGermanLocale;
using korvex::testing::LocaleGuard;

namespace {

enum class Driver { Sqlite, PostgresUnicode, PostgresAnsi };

using Texts = std::vector<std::vector<std::string>>; // rows of anteil, betrag, preis, flag

// `german` and `c` are the same rows rendered under each locale, compared with whatever `texts`
// yields.
struct LocaleCase {
    const char* name;
    Driver driver;
    odbctest::Attributes attributes; // of the data source read from
    Texts german;
    Texts c;
};

// Prints only the case name, so gtest does not dump the struct's bytes in failure messages.
void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.name;
}

// SQLite gets 1/0 for the booleans, while PostgreSQL gets true/false and numeric(12,2). The two
// decimal places of that type are why the PostgreSQL expectations show 1234,50 and 100,00. The
// third row is all null and reads back as four empty texts.
std::vector<std::string> setupStatements(Driver driver) {
    const bool sqlite = driver == Driver::Sqlite;
    const std::string yes = sqlite ? "1" : "true";
    const std::string no = sqlite ? "0" : "false";
    return {
        std::string("create table zahlen(id integer, anteil real, ") +
            (sqlite ? "betrag numeric, preis double, " : "betrag numeric(12,2), preis double precision, ") +
            "flag boolean)",
        "insert into zahlen values (1, 1234.5, 1234.50, 0.30000000000000004, " + yes + ")",
        "insert into zahlen values (2, -0.25, 100, 1e20, " + no + ")",
        "insert into zahlen values (3, null, null, null, null)",
    };
}

// Everything runs under a comma locale, as the program does on a German system: a driver that reads the
// server's "1234.5" with the C library would make 1234 of it, and psqlODBC writes a decimal's text with
// the comma.
class LocaleValuesTest : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override {
        if (GetParam().driver != Driver::Sqlite) {
            // On a skip or failure the macro leaves SetUp before the locale changes or a
            // PostgreSQL source is added.
            KORVEX_REQUIRE_POSTGRES();
        }
        m_german.emplace(kGermanLocale, std::initializer_list<int>{LC_NUMERIC});
        if (GetParam().driver == Driver::Sqlite) {
            m_sandbox.addSqliteSource(GetParam().name, setupStatements(Driver::Sqlite), GetParam().attributes);
            m_connection.connect(GetParam().name, "", "");
            return;
        }
        // The tested source has no statements of its own. "PostgresSetup" fills the table, and
        // both sources share this sandbox's schema through the search_path that addPostgresSource
        // sets, so the tested source sees zahlen.
        m_sandbox.addPostgresSource("PostgresSetup", setupStatements(GetParam().driver));
        m_sandbox.addPostgresSource(GetParam().name, {},
                                    GetParam().driver == Driver::PostgresAnsi ? odbctest::PostgresDriver::Ansi
                                                                              : odbctest::PostgresDriver::Unicode,
                                    GetParam().attributes);
        m_connection.connect(GetParam().name, m_sandbox.postgres().user, m_sandbox.postgres().password);
    }

    // Renders under the locale current at the call, which is why the test calls it twice with one
    // set of values.
    static Texts texts(const std::vector<std::vector<core::Value>>& rows) {
        Texts all;
        for (const auto& row : rows) {
            std::vector<std::string> line;
            for (const core::Value& value : row) {
                line.push_back(core::toText(value));
            }
            all.push_back(std::move(line));
        }
        return all;
    }

    // Declared before the sandbox and the connection, so it is destroyed after both; the locale
    // stays German while they are torn down.
    std::optional<LocaleGuard> m_german;
    odbctest::OdbcSandbox m_sandbox;
    Connection m_connection;
};

TEST_P(LocaleValuesTest, NumbersAndFlagsReadUnderACommaLocale) {
    // Ordering by id keeps the rows in the order of the expected tables, with the null row last.
    RecordSet rows = m_connection.execute("select anteil, betrag, preis, flag from zahlen order by id");
    std::vector<std::vector<core::Value>> values;
    while (rows.next()) {
        std::vector<core::Value> row;
        for (std::size_t i = 0; i < rows.columnNames().size(); ++i) {
            row.push_back(rows.value(i));
        }
        values.push_back(std::move(row));
    }
    EXPECT_EQ(texts(values), GetParam().german);
    // Values read under the comma locale must not keep it: under C they show the point.
    const LocaleGuard c("C.UTF-8", {LC_NUMERIC});
    EXPECT_EQ(texts(values), GetParam().c);
}

// Parameters go to the database in SQL's own form, not in the user's.
TEST_P(LocaleValuesTest, NumberParametersKeepThePoint) {
    // "1234.50" equals betrag of row 1 and -0.25 equals anteil of row 2, so exactly ids 1 and 2
    // match. The expectation holds only if both reach the database as the numbers written here.
    const std::vector<core::Value> parameters = {core::Value(core::Decimal{"1234.50"}), core::Value(-0.25)};
    RecordSet rows =
        m_connection.execute("select id from zahlen where betrag = ? or anteil = ? order by id", parameters);
    std::vector<core::Value> ids;
    while (rows.next()) {
        ids.push_back(rows.value(0));
    }
    EXPECT_EQ(ids, (std::vector<core::Value>{core::Value(1), core::Value(2)}));
}

// The all-null third row, which every expected table ends with.
const Texts kEmptyRow = {{"", "", "", ""}};

Texts withEmptyRow(Texts rows) {
    rows.insert(rows.end(), kEmptyRow.begin(), kEmptyRow.end());
    return rows;
}

// SQLite keeps NUMERIC as a floating-point number; PostgreSQL hands out exact decimals. psqlODBC gives
// booleans as the characters 1 and 0 unless BoolsAsChar=0 makes them bits.
const Texts kSqliteGerman = withEmptyRow({{"1234,5", "1234,5", "0,3", "True"}, {"-0,25", "100", "1E+20", "False"}});
// The floating-point 0.30000000000000004 is expected as "0.3" and 1e20 as "1E+20", under both
// locales.
const Texts kSqliteC = withEmptyRow({{"1234.5", "1234.5", "0.3", "True"}, {"-0.25", "100", "1E+20", "False"}});
const Texts kPostgresGerman = withEmptyRow({{"1234,5", "1234,50", "0,3", "1"}, {"-0,25", "100,00", "1E+20", "0"}});
const Texts kPostgresC = withEmptyRow({{"1234.5", "1234.50", "0.3", "1"}, {"-0.25", "100.00", "1E+20", "0"}});
const Texts kPostgresBitsGerman =
    withEmptyRow({{"1234,5", "1234,50", "0,3", "True"}, {"-0,25", "100,00", "1E+20", "False"}});
const Texts kPostgresBitsC =
    withEmptyRow({{"1234.5", "1234.50", "0.3", "True"}, {"-0.25", "100.00", "1E+20", "False"}});

// SqliteWithoutStepApi overrides the sandbox's StepAPI=1 default, and PostgresBoolsAsBits sets
// BoolsAsChar=0 so booleans come back as True/False. The name lambda makes the case name the test
// suffix, and SetUp also uses it as the data-source name.
INSTANTIATE_TEST_SUITE_P(
    Drivers, LocaleValuesTest,
    ::testing::Values(LocaleCase{"Sqlite", Driver::Sqlite, {}, kSqliteGerman, kSqliteC},
                      LocaleCase{"SqliteWithoutStepApi", Driver::Sqlite, {{"StepAPI", "0"}}, kSqliteGerman, kSqliteC},
                      LocaleCase{"PostgresUnicode", Driver::PostgresUnicode, {}, kPostgresGerman, kPostgresC},
                      LocaleCase{"PostgresAnsi", Driver::PostgresAnsi, {}, kPostgresGerman, kPostgresC},
                      LocaleCase{"PostgresBoolsAsBits",
                                 Driver::PostgresUnicode,
                                 {{"BoolsAsChar", "0"}},
                                 kPostgresBitsGerman,
                                 kPostgresBitsC}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
