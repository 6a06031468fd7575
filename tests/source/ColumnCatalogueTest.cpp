/*
 * Runs one set of column-listing checks against a SQLite source and against both Postgres drivers.
 * Column names with non-ASCII letters come back in table order, and an empty table name gives an
 * empty list. An unknown name raises UnknownTable, and so does a name that carries SQL text.
 */
#include "source/ColumnCatalogue.h"
#include "OdbcFixture.h"
#include "PostgresSkip.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "source/Connection.h"
#include "source/TableCatalogue.h"

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::source;

namespace {

// Returns the error number that listColumns throws for the table, or 0 when it lists without an
// error.
std::int32_t listError(Connection& connection, const std::string& table) {
    try {
        listColumns(connection, TableCatalogue{}, table);
    } catch (const core::Error& error) {
        return error.number();
    }
    return 0;
}

void expectColumnsOfEachSource(Connection& connection) {
    EXPECT_EQ(listColumns(connection, TableCatalogue{}, "adressen"),
              (std::vector<std::string>{"Kunden_Nr", "Straße", "Ort_Größe"}));
    EXPECT_TRUE(listColumns(connection, TableCatalogue{}, "").empty()); // nothing selected
    EXPECT_EQ(listError(connection, "fehlt"), core::errors::UnknownTable);
    // A name is only ever a name: the source looks for a table called so.
    EXPECT_EQ(listError(connection, "adressen where"), core::errors::UnknownTable);
}

} // namespace

TEST(ColumnCatalogue, Sqlite) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("Kunden", {"create table adressen(Kunden_Nr integer, \"Straße\" text, \"Ort_Größe\" text)",
                                       "insert into adressen values (1, 'Hauptstraße 1', 'Köln')"});
    Connection connection;
    connection.connect("Kunden", "", "");
    expectColumnsOfEachSource(connection);
}

TEST(ColumnCatalogue, Postgres) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    for (const auto driver : {odbctest::PostgresDriver::Unicode, odbctest::PostgresDriver::Ansi}) {
        const std::string dsn = driver == odbctest::PostgresDriver::Unicode ? "PG Unicode" : "PG ANSI";
        // Kunden_Nr is quoted for Postgres, which folds unquoted names to lower case, so the
        // expected capitals survive. The ANSI source is given no statements, so its checks pass
        // only on the table the Unicode pass, run first, created.
        sandbox.addPostgresSource(
            dsn,
            driver == odbctest::PostgresDriver::Unicode
                ? std::vector<std::string>{"create table adressen(\"Kunden_Nr\" integer, \"Straße\" text, "
                                           "\"Ort_Größe\" varchar(40))"}
                : std::vector<std::string>{},
            driver);
        Connection connection;
        connection.connect(dsn, sandbox.postgres().user, sandbox.postgres().password);
        // Failures are tagged with the source name, so the results of the two drivers can be told
        // apart.
        SCOPED_TRACE(dsn);
        expectColumnsOfEachSource(connection);
    }
}
