#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvex::odbctest {

// The locale the program runs in (main calls setlocale(LC_ALL, "")), pinned to C.UTF-8 so that the
// driver manager narrows wide calls to UTF-8 and dates print in ISO form whatever the machine has.
void useUtf8Locale();

// The throwaway PostgreSQL cluster of scripts/pg-cluster, from its KORVEX_PG_* variables.
struct PostgresServer {
    std::string host;
    std::string port;
    std::string database;
    std::string user;
    std::string password;
    std::string noRightsUser;
    std::string noRightsPassword;

    // None when the variables are absent (a test run without scripts/test).
    static std::optional<PostgresServer> fromEnvironment();
};

enum class PostgresDriver { Unicode, Ansi };

using Attributes = std::map<std::string, std::string>;

// An ODBC configuration of its own in a temporary folder: odbcinst.ini with the SQLite and PostgreSQL
// drivers, a user odbc.ini (ODBCINI) and a system odbc.ini (in ODBCSYSINI). The machine's own
// configuration is never read or touched. One sandbox per process at a time: it sets the environment
// and uses one folder per process, as the driver manager keeps the paths it read first. The driver
// manager also keeps the entries it read for 20 seconds: within one process a data-source name keeps
// the definition it was first given (ctest runs every test in a process of its own).
class OdbcSandbox {
public:
    OdbcSandbox();
    ~OdbcSandbox();
    OdbcSandbox(const OdbcSandbox&) = delete;
    OdbcSandbox& operator=(const OdbcSandbox&) = delete;

    const std::filesystem::path& folder() const { return m_folder; }

    // A user data source on the SQLite driver with a new database file, filled by `statements`.
    // StepAPI=1 unless `attributes` say otherwise.
    void addSqliteSource(const std::string& name, const std::vector<std::string>& statements,
                         const Attributes& attributes = {});

    // A user data source on the test cluster (UseDeclareFetch=1 unless `attributes` say otherwise) whose
    // tables live in a schema of this sandbox, filled by `statements` as the test user; the role
    // without rights may use the schema but reads none of its tables. Needs the cluster.
    void addPostgresSource(const std::string& name, const std::vector<std::string>& statements,
                           PostgresDriver driver = PostgresDriver::Unicode, const Attributes& attributes = {});

    // Plain entries, for listing.
    void addUserSource(const std::string& name, const Attributes& attributes);
    void addSystemSource(const std::string& name, const Attributes& attributes);

    const PostgresServer& postgres() const;

private:
    using Sections = std::vector<std::pair<std::string, Attributes>>;
    static void write(const std::filesystem::path& file, const Sections& sections);
    static void remember(const std::string& name, const Attributes& attributes);
    std::string ensureSchema();

    std::filesystem::path m_folder;
    Sections m_userSources;
    Sections m_systemSources;
    std::optional<PostgresServer> m_postgres;
    std::string m_schema;
};

} // namespace korvex::odbctest
