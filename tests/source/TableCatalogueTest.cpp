/*
 * Checks listTables and listColumns on a plain SQLite source, on PostgreSQL, and on a source named
 * DEDAZUD, for which the listing is read from its own systable and syscolumn tables. The Progress
 * helper records each name and count that the listing reports. The tests compare those records
 * with the catalogue's listed names, row types and count.
 */
#include "source/TableCatalogue.h"
#include "OdbcFixture.h"
#include "PostgresSkip.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/ColumnCatalogue.h"
#include "source/Connection.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvex;
using namespace korvex::source;

namespace {

// The lambda captures this, so a Progress must outlive every call made through its callback; each
// test keeps it on the stack during listTables.
struct Progress {
    std::vector<std::string> names;
    std::vector<std::int64_t> counts;
    auto callback() {
        return [this](const std::string& name, std::int64_t count) {
            names.push_back(name);
            counts.push_back(count);
        };
    }
};

} // namespace

TEST(TableCatalogue, SqliteListsTablesAndViewsWithProgress) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("Kunden", {"create table Adressen(id integer)", "create table \"Straße Köln\"(id integer)",
                                       "create view Aktive as select * from Adressen"});
    Connection connection;
    connection.connect("Kunden", "", "");
    Progress progress;
    // The source holds two tables and one view, one of whose names has a blank and non-ASCII
    // letters.
    const TableCatalogue catalogue = listTables(connection, progress.callback());

    std::vector<std::string> listed = catalogue.listed;
    // Sorted because the listing order is not asserted, though the progress names must follow it
    // exactly.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Adressen", "Aktive", "Straße Köln"}));
    EXPECT_EQ(catalogue.count, 3);
    EXPECT_FALSE(catalogue.quoteTableName);
    ASSERT_EQ(catalogue.rows.size(), 3u);
    EXPECT_EQ(progress.names, catalogue.listed);
    // With no unlisted rows, the count rises by one with each listed name.
    EXPECT_EQ(progress.counts, (std::vector<std::int64_t>{1, 2, 3}));
    for (const auto& [name, type] : catalogue.rows) {
        EXPECT_EQ(type, name == "Aktive" ? "VIEW" : "TABLE") << name;
    }
}

// psqlODBC leaves its system catalogue out of a listing without type criteria (and calls it "TABLE"
// when told to show it), so what is listed here is the data source's own tables and views.
TEST(TableCatalogue, PostgresListsTablesAndViews) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    sandbox.addPostgresSource(
        "PG", {"create table \"Adressen Köln\"(id integer)", "create view aktive as select * from \"Adressen Köln\""});
    Connection connection;
    connection.connect("PG", sandbox.postgres().user, sandbox.postgres().password);
    Progress progress;
    const TableCatalogue catalogue = listTables(connection, progress.callback());
    // Other schemas of the test database (other tests running beside this one) are listed too.
    const auto has = [&](const std::string& name, const std::string& type) {
        // rows holds name and type pairs, so the same name with another type does not match.
        return std::find(catalogue.rows.begin(), catalogue.rows.end(), std::pair(name, type)) != catalogue.rows.end();
    };
    EXPECT_TRUE(has("Adressen Köln", "TABLE"));
    EXPECT_TRUE(has("aktive", "VIEW"));
    // pg_class, a PostgreSQL system table, must not appear among the tables.
    EXPECT_FALSE(has("pg_class", "TABLE"));
    // Here every row read is listed; the DEDAZUD case shows that count and listed size can differ.
    EXPECT_EQ(catalogue.count, static_cast<std::int64_t>(catalogue.listed.size()));
    EXPECT_EQ(progress.names, catalogue.listed);
    EXPECT_EQ(progress.counts.back(), catalogue.count);
}

TEST(TableCatalogue, DedazudReadsItsOwnCatalogue) {
    odbctest::OdbcSandbox sandbox;
    // systable gets rows 1, 2 and 10 with creators 0, 3 and 1, then ids 100 to 1599 (1500 rows
    // named T100 to T1599), then ids 2000 to 2002. syscolumn gives 2000 one column and 2002 three.
    std::vector<std::string> setup = {
        "create table systable(table_id integer, table_name varchar(128), creator integer)",
        "create table syscolumn(table_id integer, column_id integer, column_name varchar(128))",
        "insert into systable values (1, 'SYSTABLE', 0), (2, 'SYSCOLUMN', 3), (10, 'FK_Lieferant', 1)",
        // Far beyond row 1000 of the catalogue, and twice: the last one counts.
        "insert into systable with recursive n(i) as (select 100 union all select i + 1 from n where i < 1599) "
        "select i, 'T' || i, 1 from n",
        "insert into systable values (2000, 'FK_Kunde', 1), (2001, 'fk_kunde', 1), (2002, 'FK_Kunde', 1)",
        "insert into syscolumn values (10, 1, 'Lieferant_Nr'), (2000, 1, 'Alt'), (2002, 1, 'Kunden_Nr'), "
        "(2002, 2, 'Straße'), (2002, 3, 'Ort')",
    };
    sandbox.addSqliteSource("DEDAZUD", setup);
    Connection connection;
    connection.connect("DEDAZUD", "dba", "ignored");
    Progress progress;
    const TableCatalogue catalogue = listTables(connection, progress.callback());

    // The T rows and fk_kunde are read but not listed, and the duplicate FK_Kunde appears twice.
    EXPECT_EQ(catalogue.listed, (std::vector<std::string>{"FK_Lieferant", "FK_Kunde", "FK_Kunde"}));
    // The expected count, 1504, leaves out rows 1 and 2, which the query does not read.
    EXPECT_EQ(catalogue.count, 1 + 1500 + 3); // every row the query read, listed or not
    // Progress is reported per listed name with the count so far. FK_Lieferant comes at 1. The
    // first FK_Kunde comes at 1502, after 1500 T rows. The second comes at 1504, as fk_kunde is
    // row 1503.
    EXPECT_EQ(progress.counts, (std::vector<std::int64_t>{1, 1502, 1504}));
    // Of the duplicates, the later id 2002 wins over 2000, so the listed columns are those of 2002
    // and not 'Alt'.
    EXPECT_EQ(findTableId(catalogue, "FK_Kunde"), "2002");

    EXPECT_EQ(listColumns(connection, catalogue, "FK_Kunde"), (std::vector<std::string>{"Kunden_Nr", "Straße", "Ort"}));
    EXPECT_EQ(listColumns(connection, catalogue, "FK_Lieferant"), (std::vector<std::string>{"Lieferant_Nr"}));
    try {
        // T100 is in systable but has no id in the catalogue, so listColumns throws UnknownTable.
        listColumns(connection, catalogue, "T100"); // in the data source, but not a listed table
        FAIL() << "listed the columns of a table without an id";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::UnknownTable);
    }
}
