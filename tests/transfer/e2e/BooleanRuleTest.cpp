/*
 * Runs a whole transfer from a four-row ODBC table with a yes/no column into a fixture archive,
 * once per driver and column type. It checks the category bits that yes/no rules set and the text
 * a linked field receives. SetUp fills a SQLite or PostgreSQL source through the sandbox and
 * connects to it. The test then runs TransferRun and reads the items back in row order.
 */
#include "PostgresSkip.h"
#include "TransferFixture.h"

#include "transfer/TransferRun.h"

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::transfer;
using korvex::core::Value;
using korvex::transfer::testing::ArchiveFixture;

namespace {

enum class Source { Sqlite, Postgres };

struct BooleanCase {
    const char* name;
    Source source;
    std::string columnType; // of the yes/no column
    odbctest::Attributes attributes;
    Value yesText; // what a linked field receives for yes and no
    Value noText;
};

void PrintTo(const BooleanCase& c, std::ostream* out) {
    *out << c.name;
}

// SQLite takes 1 and 0 as boolean literals here, PostgreSQL true and false; NR fixes the order the
// query sorts by.
std::vector<std::string> setupStatements(const BooleanCase& c) {
    const bool sqlite = c.source == Source::Sqlite;
    const std::string yes = sqlite ? "1" : "true";
    const std::string no = sqlite ? "0" : "false";
    return {
        "create table adr (NAME varchar(20), AKTIV " + c.columnType + ", NR integer)",
        "insert into adr values ('Anna', " + yes + ", 1)",
        "insert into adr values ('Bernd', " + no + ", 2)",
        "insert into adr values ('Clara', null, 3)",
        "insert into adr values ('Dora', " + yes + ", 4)",
    };
}

// The rule dialog offers True, False, Wahr and Falsch for a yes/no field, whatever text the driver
// hands out for it.
class BooleanRuleTest : public ::testing::TestWithParam<BooleanCase> {
protected:
    void SetUp() override {
        const BooleanCase& c = GetParam();
        odbctest::useUtf8Locale();
        // SQLite cases return before the PostgreSQL requirement, so they run where no PostgreSQL
        // server is set up.
        if (c.source == Source::Sqlite) {
            m_odbc.addSqliteSource(c.name, setupStatements(c), c.attributes);
            m_connection.connect(c.name, "", "");
            return;
        }
        KORVEX_REQUIRE_POSTGRES();
        m_odbc.addPostgresSource(c.name, setupStatements(c), odbctest::PostgresDriver::Unicode, c.attributes);
        m_connection.connect(c.name, m_odbc.postgres().user, m_odbc.postgres().password);
    }

    // Members are destroyed in reverse order: the archive first, then the connection, then the
    // sandbox holding the sources.
    odbctest::OdbcSandbox m_odbc;
    source::Connection m_connection;
    ArchiveFixture m_archive;
};

TEST_P(BooleanRuleTest, WahrAndFalschTickTheCategoriesOfYesAndNo) {
    TransferRequest request;
    request.definition.sql = "select * from adr order by NR";
    request.definition.links = {"(NAME)>(Display_Name)", "(AKTIV)>(Ort)"};
    request.definition.archive = ArchiveFixture::kArchive;
    // As the expected masks show, each rule's index is its category bit: Wahr is bit 0, Falsch bit
    // 1 and True bit 2.
    request.definition.categoryRules[0] = {"1", "AKTIV", "Boolean", "Wahr", "0"};
    request.definition.categoryRules[1] = {"1", "AKTIV", "Boolean", "Falsch", "0"};
    request.definition.categoryRules[2] = {"1", "AKTIV", "Boolean", "True", "0"};
    request.language = "DEUTSCH";
    TransferObserver quiet;
    EXPECT_EQ(TransferRun().run(m_connection, m_archive.api(), request, quiet).transferred, 4);

    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 4u);
    // Worked example: Anna's yes meets Wahr and True, giving 0b001 | 0b100 = 0b101. Bernd's no
    // meets only Falsch, giving 0b010. Clara's Null meets none, giving 0.
    const std::vector<std::pair<std::string, std::int32_t>> expected = {
        {"Anna", 0b101}, {"Bernd", 0b010}, {"Clara", 0}, {"Dora", 0b101}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(items[i].subject, expected[i].first);
        EXPECT_EQ(items[i].category, expected[i].second) << expected[i].first;
    }
    // City receives the text the driver hands out for the column, which differs per case.
    EXPECT_EQ(items[0].city, GetParam().yesText);
    EXPECT_EQ(items[1].city, GetParam().noText);
    EXPECT_EQ(items[2].city, Value()) << "a Null is not copied";
}

// sqliteodbc reports BOOLEAN and BIT as SQL_BIT; psqlODBC reports a boolean as the characters 1 and 0
// unless BoolsAsChar=0.
INSTANTIATE_TEST_SUITE_P(
    Sources, BooleanRuleTest,
    ::testing::Values(
        BooleanCase{"SqliteBoolean", Source::Sqlite, "boolean", {}, Value("True"), Value("False")},
        BooleanCase{"SqliteBit", Source::Sqlite, "bit", {}, Value("True"), Value("False")},
        BooleanCase{"PostgresBoolsAsChar", Source::Postgres, "boolean", {}, Value("1"), Value("0")},
        BooleanCase{
            "PostgresBoolsAsBits", Source::Postgres, "boolean", {{"BoolsAsChar", "0"}}, Value("True"), Value("False")}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
