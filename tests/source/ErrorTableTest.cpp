/*
 * Checks how `errorNumberFor` turns a driver's diagnostic records and the phase (Connect or Use)
 * into the system's error numbers, and that `OdbcError` keeps that number together with the
 * records. A table of cases, run in one loop, covers each mapping. A second test checks the text
 * of `detail()`, and checks that `isConnectionLost` follows the number that the phase chose.
 */
#include "source/ErrorTable.h"
#include "core/ErrorNumbers.h"
#include "source/OdbcError.h"

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::source;

namespace {

// One row of the table: a label printed when the row fails, the records in the order the driver
// reports them, the phase, and the number expected.
struct Case {
    const char* what;
    std::vector<Diagnostic> diagnostics;
    Phase phase;
    std::int32_t number;
};

// Neither the SQLSTATE nor the native code decides alone. 08001 with native 101 gives
// LoginRejected for the password and role messages, but DataSourceNotFound for "could not
// connect". HY000 gives UnknownTable, SyntaxError, ParameterWithoutValue, ConnectionLost or
// DataSourceError by its message. A state the table does not recognize, and an empty list, both
// give DataSourceError. With a warning record first, a later 42P01 record still gives
// UnknownTable.
const Case kCases[] = {
    {"unknown DSN",
     {{"IM002", 0, "[unixODBC][Driver Manager]Data source name not found"}},
     Phase::Connect,
     core::errors::DataSourceNotFound},
    {"name too long", {{"IM010", 0, "Data source name too long"}}, Phase::Connect, core::errors::DataSourceNotFound},
    {"PostgreSQL wrong password",
     {{"08001", 101, "FATAL:  password authentication failed for user \"x\""}},
     Phase::Connect,
     core::errors::LoginRejected},
    {"PostgreSQL unknown role",
     {{"08001", 101, "FATAL:  role \"nobody\" does not exist"}},
     Phase::Connect,
     core::errors::LoginRejected},
    {"MariaDB access denied",
     {{"28000", 1045, "Access denied for user 'x'@'localhost'"}},
     Phase::Connect,
     core::errors::LoginRejected},
    {"server unreachable at connect",
     {{"08001", 101, "could not connect to server: Connection refused"}},
     Phase::Connect,
     core::errors::DataSourceNotFound},
    {"PostgreSQL missing table",
     {{"42P01", 1, "ERROR: relation \"nosuch\" does not exist"}},
     Phase::Use,
     core::errors::UnknownTable},
    {"MariaDB missing table",
     {{"42S02", 1146, "Table 'x.nosuch' doesn't exist"}},
     Phase::Use,
     core::errors::UnknownTable},
    {"SQLite missing table",
     {{"HY000", 1, "[SQLite]no such table: nosuch (1)"}},
     Phase::Use,
     core::errors::UnknownTable},
    {"PostgreSQL syntax",
     {{"42601", 1, "ERROR: syntax error at or near \"selct\""}},
     Phase::Use,
     core::errors::SyntaxError},
    {"MariaDB syntax",
     {{"42000", 1064, "You have an error in your SQL syntax"}},
     Phase::Use,
     core::errors::SyntaxError},
    {"SQLite syntax",
     {{"HY000", 1, "[SQLite]near \"selct\": syntax error (1)"}},
     Phase::Use,
     core::errors::SyntaxError},
    {"PostgreSQL permission",
     {{"42501", 1, "ERROR: permission denied for table t"}},
     Phase::Use,
     core::errors::PermissionDenied},
    {"MariaDB permission",
     {{"42000", 1142, "SELECT command denied to user"}},
     Phase::Use,
     core::errors::PermissionDenied},
    {"PostgreSQL unbound parameter",
     {{"07002", 32, "The # of binded parameters < the # of parameter markers"}},
     Phase::Use,
     core::errors::ParameterWithoutValue},
    {"SQLite unbound parameter",
     {{"HY000", -1, "[SQLite]unbound parameters in query"}},
     Phase::Use,
     core::errors::ParameterWithoutValue},
    {"link failure in use", {{"08S01", 35, "Communication link failure"}}, Phase::Use, core::errors::ConnectionLost},
    {"server shut down",
     {{"57P01", 7, "FATAL: terminating connection due to administrator command"}},
     Phase::Use,
     core::errors::ConnectionLost},
    {"psqlODBC lost server",
     {{"HY000", 35, "server closed the connection unexpectedly"}},
     Phase::Use,
     core::errors::ConnectionLost},
    {"second record decides",
     {{"01000", 0, "[unixODBC] some warning"}, {"42P01", 1, "ERROR: relation \"t\" does not exist"}},
     Phase::Use,
     core::errors::UnknownTable},
    {"anything else",
     {{"23505", 1, "duplicate key value violates unique constraint"}},
     Phase::Use,
     core::errors::DataSourceError},
    {"SQLite vague failure",
     {{"HY000", 19, "[SQLite]UNIQUE constraint failed: t.a"}},
     Phase::Use,
     core::errors::DataSourceError},
    {"no records", {}, Phase::Use, core::errors::DataSourceError},
};

} // namespace

// Streaming `what` names the failing row, since every case shares this one test.
TEST(ErrorTable, MapsDiagnosticsToTheSystemsNumbers) {
    for (const Case& c : kCases) {
        EXPECT_EQ(errorNumberFor(c.diagnostics, c.phase), c.number) << c.what;
    }
}

TEST(ErrorTable, TheErrorCarriesTheDriversWordsAndTheRecords) {
    const std::vector<Diagnostic> diagnostics = {{"42P01", 1, "ERROR: relation \"nosuch\" does not exist"}};
    const OdbcError error(errorNumberFor(diagnostics, Phase::Use), diagnostics);
    EXPECT_EQ(error.number(), core::errors::UnknownTable);
    // The detail is the driver's message followed by its SQLSTATE and native code in parentheses.
    EXPECT_EQ(error.detail(), "ERROR: relation \"nosuch\" does not exist (SQLSTATE 42P01, native 1)");
    EXPECT_EQ(error.diagnostics(), diagnostics);
    EXPECT_FALSE(isConnectionLost(error));

    const std::vector<Diagnostic> lost = {{"08S01", 0, "Communication link failure"}};
    EXPECT_TRUE(isConnectionLost(OdbcError(errorNumberFor(lost, Phase::Use), lost)));
    // Both errors carry the same 08S01 record, so only the phase changes the number. Lost in Use
    // is ConnectionLost, while the same failure at Connect is not counted as a lost connection.
    EXPECT_FALSE(isConnectionLost(OdbcError(errorNumberFor(lost, Phase::Connect), lost)));
}
