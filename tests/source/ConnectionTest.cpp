/*
 * Checks Connection against ODBC sources in a sandbox: opening, naming the DBMS, moving and
 * closing, and refusing an unknown source. Other cases keep the source name, user and password
 * from adding connection-string attributes, and test Postgres logins with both drivers. The
 * DEDAZUD source must take its password from an environment setting rather than from the caller. A
 * connection the server ended must be recognised as lost.
 */
#include "source/Connection.h"
#include "OdbcFixture.h"
#include "PostgresSkip.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ValueText.h"
#include "source/DbmsRules.h"
#include "source/ErrorTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace korvex;
using namespace korvex::source;

namespace {

// Returns the error number that connect throws, first checking that the error carries a detail
// text, or 0 when it connects.
std::int32_t connectError(Connection& connection, const std::string& dsn, const std::string& user,
                          const std::string& password) {
    try {
        connection.connect(dsn, user, password);
    } catch (const core::Error& error) {
        EXPECT_FALSE(error.detail().empty());
        return error.number();
    }
    return 0;
}

} // namespace

TEST(Connection, SqliteOpensIdentifiesAndCloses) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("Kunden", {"create table t(a)"});
    Connection connection;
    EXPECT_FALSE(connection.isOpen());
    connection.connect("Kunden", "", "");
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(connection.dsn(), "Kunden");
    EXPECT_EQ(connection.dbmsName(), "SQLite");
    EXPECT_FALSE(connection.dbmsVersion().empty());
    // Under an ordinary source name, the SQLite connection falls to rule row 20.
    EXPECT_EQ(identifyDbms(connection.dbmsName(), connection.dbmsVersion(), connection.dsn()).number, 20);

    // The moved-to object holds the open connection. Once it is disconnected, execute throws
    // instead of running.
    Connection moved = std::move(connection);
    EXPECT_TRUE(moved.isOpen());
    moved.disconnect();
    EXPECT_FALSE(moved.isOpen());
    EXPECT_THROW(moved.execute("select 1"), core::Error);
}

TEST(Connection, UnknownDataSource) {
    odbctest::OdbcSandbox sandbox;
    Connection connection;
    EXPECT_EQ(connectError(connection, "NoSuchSource", "", ""), core::errors::DataSourceNotFound);
    // A failed connect leaves the object closed.
    EXPECT_FALSE(connection.isOpen());
}

TEST(Connection, ValuesNeverAddConnectionAttributes) {
    odbctest::OdbcSandbox sandbox;
    sandbox.addSqliteSource("Kunden", {"create table t(a)"});
    const auto other = sandbox.folder() / "o.db";
    // The working folder becomes the sandbox folder, so a relative o.db named in the first case
    // would resolve to exactly the file whose absence is checked at the end.
    const auto workingFolder = std::filesystem::current_path();
    std::filesystem::current_path(sandbox.folder());
    struct Case {
        std::string dsn;
        std::string user;
        std::string password;
        std::int32_t number;
        const char* detail;
    };
    // Each case hides a Database attribute in the source name, the user or the password. The
    // outcome is either a refusal with the given number and detail part, or a connection that
    // still reaches the sandbox's own table. The '}' would close a braced ODBC attribute value.
    // The length 17 keeps the NUL and the text after it, which a C string would cut off.
    const Case cases[] = {
        {"Kunden;Database=o.db", "", "", core::errors::DataSourceNotFound, "IM002"},
        {"Kunden", "x;Database=" + other.string(), "", 0, ""},
        {"Kunden", "", "p}w;Database=" + other.string(), 0, ""},
        {"", "", "", core::errors::DataSourceNotFound, "names no data source"},
        {std::string("Kunden\0;Database=", 17) + other.string(), "", "", core::errors::DataSourceNotFound, "DSN"},
        {"Kunden", "ich\n", "", core::errors::LoginRejected, "USER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dsn + "|" + c.user);
        Connection connection;
        try {
            connection.connect(c.dsn, c.user, c.password);
            EXPECT_EQ(c.number, 0) << "connected";
            // Only the sandbox's database has table t, so a one-row count shows the connection did
            // not open o.db.
            EXPECT_EQ(connection.execute("select count(*) from t").rowCount(), 1) << "the sandbox's own database";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.number(), c.number) << error.detail();
            EXPECT_NE(error.detail().find(c.detail), std::string::npos) << error.detail();
        }
    }
    std::filesystem::current_path(workingFolder);
    // No case, not even one that connected, created or opened the other database file.
    EXPECT_FALSE(std::filesystem::exists(other)) << "no value opened another database";
    EXPECT_FALSE(std::filesystem::exists(sandbox.folder() / "DSN=;")) << "an empty name made no file";
}

TEST(Connection, PostgresCredentials) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    const auto& pg = sandbox.postgres();
    for (const auto driver : {odbctest::PostgresDriver::Unicode, odbctest::PostgresDriver::Ansi}) {
        const std::string dsn = driver == odbctest::PostgresDriver::Unicode ? "PG Unicode" : "PG ANSI";
        sandbox.addPostgresSource(dsn, {}, driver);
        struct Case {
            std::string user;
            std::string password;
            std::int32_t number;
        };
        const Case cases[] = {
            {pg.user, pg.password, 0},
            {pg.user, "wrong", core::errors::LoginRejected},
            {"nosuchuser", pg.password, core::errors::LoginRejected},
        };
        for (const Case& c : cases) {
            Connection connection;
            // Only the right pair opens. A wrong password or an unknown user gives LoginRejected
            // and leaves the connection closed.
            EXPECT_EQ(connectError(connection, dsn, c.user, c.password), c.number) << dsn << " " << c.user;
            EXPECT_EQ(connection.isOpen(), c.number == 0);
            if (connection.isOpen()) {
                EXPECT_EQ(connection.dbmsName(), "PostgreSQL");
                EXPECT_EQ(identifyDbms(connection.dbmsName(), connection.dbmsVersion(), dsn).number, 20);
            }
        }
    }
}

TEST(Connection, DedazudTakesItsPasswordFromTheSetting) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    const auto& pg = sandbox.postgres();
    sandbox.addPostgresSource("DEDAZUD", {});

    // With the setting unset, dedazudPassword falls back to a fixed default.
    unsetenv("KORVEX_DEDAZUD_PASSWORD");
    EXPECT_EQ(dedazudPassword(), "e8657aee68a0f71a");
    Connection connection;
    // The fixed default is not the test role's password, and the right one typed in does not count.
    EXPECT_EQ(connectError(connection, "DEDAZUD", pg.user, pg.password), core::errors::LoginRejected);

    // With the setting holding the role's password, the typed password is ignored and the login
    // succeeds.
    setenv("KORVEX_DEDAZUD_PASSWORD", pg.password.c_str(), 1);
    EXPECT_EQ(connectError(connection, "DEDAZUD", pg.user, "anything"), 0);
    EXPECT_TRUE(connection.isOpen());
    // The setting is cleared so that later tests in the same process see the default again.
    unsetenv("KORVEX_DEDAZUD_PASSWORD");
}

TEST(Connection, PostgresLostConnectionIsRecognised) {
    KORVEX_REQUIRE_POSTGRES();
    odbctest::OdbcSandbox sandbox;
    const auto& pg = sandbox.postgres();
    sandbox.addPostgresSource("PG Lost", {});
    Connection victim;
    victim.connect("PG Lost", pg.user, pg.password);
    // pg_backend_pid names the server process behind this connection. A second connection then
    // ends that process with pg_terminate_backend, waiting up to 5000 ms.
    RecordSet backend = victim.execute("select pg_backend_pid()");
    ASSERT_TRUE(backend.next());
    const std::string pid = core::toText(backend.value(0));

    Connection other;
    other.connect("PG Lost", pg.user, pg.password);
    other.executeDirect("select pg_terminate_backend(" + pid + ", 5000)");

    try {
        victim.execute("select 1");
        FAIL() << "read from a connection the server closed";
    } catch (const core::Error& error) {
        // The next statement must fail with an error that isConnectionLost classifies as a lost
        // connection.
        EXPECT_TRUE(isConnectionLost(error)) << error.number() << " " << error.detail();
    }
}
