/*
 * Builds a private ODBC configuration for each process in a temporary folder and points the driver
 * manager at it through ODBCSYSINI and ODBCINI. Every added source rewrites its whole ini file
 * from the sandbox's list and then flushes the driver manager's cache. A process-wide map rejects
 * giving one name two definitions. PostgreSQL sources first call ensureSchema, which registers an
 * admin source and creates a per-process schema. The destructor drops that schema through the same
 * admin source and then deletes the folder.
 */
#include "OdbcFixture.h"

#include "source/Connection.h"

#include <odbcinst.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace korvex::odbctest {

namespace {

// An unset variable and an empty one both come back as the empty string, so callers treat them
// alike.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The driver manager reads ODBCSYSINI once per process and caches ini entries for 20 seconds, so every
// sandbox of a process uses the same paths and rewrites the files there.
std::filesystem::path makeFolder() {
    // The folder is named after the process id; remove_all clears what an earlier process with the
    // same id left behind.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("korvex-odbc-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "system");
    return folder;
}

} // namespace

void useUtf8Locale() {
    // setlocale with "" takes the locale from the environment, so setting LC_ALL first puts every
    // category on C.UTF-8.
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "");
}

std::optional<PostgresServer> PostgresServer::fromEnvironment() {
    if (environment("KORVEX_PG_PORT").empty() || environment("KORVEX_PG_USER").empty()) {
        return std::nullopt;
    }
    return PostgresServer{environment("KORVEX_PG_HOST").empty() ? "127.0.0.1" : environment("KORVEX_PG_HOST"),
                          environment("KORVEX_PG_PORT"),
                          environment("KORVEX_PG_DATABASE").empty() ? "korvex" : environment("KORVEX_PG_DATABASE"),
                          environment("KORVEX_PG_USER"),
                          environment("KORVEX_PG_PASSWORD"),
                          environment("KORVEX_PG_NORIGHTS_USER"),
                          environment("KORVEX_PG_NORIGHTS_PASSWORD")};
}

OdbcSandbox::OdbcSandbox() : m_folder(makeFolder()), m_postgres(PostgresServer::fromEnvironment()) {
    write(m_folder / "system" / "odbcinst.ini",
          {{"SQLite3", {{"Driver", KORVEX_SQLITE_ODBC_DRIVER}, {"DontDLClose", "1"}}},
           {"PostgreSQL Unicode", {{"Driver", KORVEX_PSQL_ODBC_UNICODE_DRIVER}, {"DontDLClose", "1"}}},
           {"PostgreSQL ANSI", {{"Driver", KORVEX_PSQL_ODBC_ANSI_DRIVER}, {"DontDLClose", "1"}}}});
    // Both odbc.ini files exist, empty, before the environment points the driver manager at them.
    write(m_folder / "system" / "odbc.ini", {});
    write(m_folder / "odbc.ini", {});
    setenv("ODBCSYSINI", (m_folder / "system").c_str(), 1);
    setenv("ODBCINI", (m_folder / "odbc.ini").c_str(), 1);
}

OdbcSandbox::~OdbcSandbox() {
    // m_schema is set only once ensureSchema has created the schema, and the admin source it
    // registered is still in odbc.ini here. Errors are swallowed because a destructor must not
    // throw.
    if (!m_schema.empty()) {
        try {
            source::Connection admin;
            admin.connect("korvex-sandbox-admin", m_postgres->user, m_postgres->password);
            admin.executeDirect("drop schema " + m_schema + " cascade");
        } catch (const std::exception&) {
            // A cluster that is gone takes its schemas with it.
        }
    }
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_folder, ignored);
}

const PostgresServer& OdbcSandbox::postgres() const {
    // Every PostgreSQL helper goes through this method, so without the cluster they fail here with
    // this message.
    if (!m_postgres) {
        throw std::runtime_error("no PostgreSQL test cluster (KORVEX_PG_* not set)");
    }
    return *m_postgres;
}

void OdbcSandbox::write(const std::filesystem::path& file, const Sections& sections) {
    // The file is truncated and rewritten, so callers pass every section the file should hold, not
    // just the new one.
    std::ofstream out(file, std::ios::trunc);
    for (const auto& [name, attributes] : sections) {
        out << '[' << name << "]\n";
        for (const auto& [key, value] : attributes) {
            out << key << '=' << value << '\n';
        }
        out << '\n';
    }
    out.close();
    // Checked after close so that a failed final flush is caught as well.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    // A write through the installer API empties the driver manager's cache of ini entries.
    SQLWritePrivateProfileString("korvex", "written", file.c_str(), (file.parent_path() / "cache-flush.ini").c_str());
}

// What each data-source name was defined as in this process.
std::map<std::string, Attributes>& definitions() {
    // A function-local static that outlives every sandbox, so a later sandbox in the same process
    // is checked against earlier definitions.
    static std::map<std::string, Attributes> byName;
    return byName;
}

void OdbcSandbox::remember(const std::string& name, const Attributes& attributes) {
    const auto [known, added] = definitions().emplace(name, attributes);
    // An identical redefinition is allowed; a second sandbox re-adding "korvex-sandbox-admin"
    // against the same server passes.
    if (!added && known->second != attributes) {
        throw std::runtime_error("data source \"" + name +
                                 "\" was defined differently earlier in this process, and "
                                 "the driver manager keeps ini entries for 20 seconds: run one test per process "
                                 "(ctest does) or give the sources different names");
    }
}

void OdbcSandbox::addUserSource(const std::string& name, const Attributes& attributes) {
    // Checked before appending, so a rejected name leaves the list and the file unchanged.
    remember(name, attributes);
    m_userSources.emplace_back(name, attributes);
    write(m_folder / "odbc.ini", m_userSources);
}

void OdbcSandbox::addSystemSource(const std::string& name, const Attributes& attributes) {
    remember(name, attributes);
    m_systemSources.emplace_back(name, attributes);
    write(m_folder / "system" / "odbc.ini", m_systemSources);
}

void OdbcSandbox::addSqliteSource(const std::string& name, const std::vector<std::string>& statements,
                                  const Attributes& attributes) {
    // Each database file is named after its source in the sandbox folder, for example "Tausch"
    // gives Tausch.db. A caller's attribute replaces any of these defaults, Database included.
    Attributes all = {{"Driver", "SQLite3"}, {"Database", (m_folder / (name + ".db")).string()}, {"StepAPI", "1"}};
    for (const auto& [key, value] : attributes) {
        all[key] = value;
    }
    addUserSource(name, all);
    source::Connection connection;
    // Connects through the source just written, which checks that the ini entry works, then runs
    // the statements in order.
    connection.connect(name, "", "");
    for (const std::string& statement : statements) {
        connection.executeDirect(statement);
    }
}

std::string OdbcSandbox::ensureSchema() {
    // Later calls reuse the schema, so all sources of one sandbox share it.
    if (!m_schema.empty()) {
        return m_schema;
    }
    const PostgresServer& server = postgres();
    addUserSource("korvex-sandbox-admin", {{"Driver", "PostgreSQL Unicode"},
                                           {"Servername", server.host},
                                           {"Port", server.port},
                                           {"Database", server.database}});
    // Named after the process, so that the sources' settings stay the same from sandbox to sandbox.
    const std::string schema = "sandbox_" + std::to_string(getpid());
    source::Connection admin;
    admin.connect("korvex-sandbox-admin", server.user, server.password);
    // Removes a schema an earlier process with the same id may have left.
    admin.executeDirect("drop schema if exists " + schema + " cascade");
    admin.executeDirect("create schema " + schema);
    if (!server.noRightsUser.empty()) {
        // Usage only: the role without rights can name the schema's tables but is granted no
        // rights on them.
        admin.executeDirect("grant usage on schema " + schema + " to " + server.noRightsUser);
    }
    m_schema = schema;
    return m_schema;
}

void OdbcSandbox::addPostgresSource(const std::string& name, const std::vector<std::string>& statements,
                                    PostgresDriver driver, const Attributes& attributes) {
    // The schema must exist before its name goes into ConnSettings, which sets search_path on
    // every connection of this source.
    const std::string schema = ensureSchema();
    const PostgresServer& server = postgres();
    Attributes all = {{"Driver", driver == PostgresDriver::Unicode ? "PostgreSQL Unicode" : "PostgreSQL ANSI"},
                      {"Servername", server.host},
                      {"Port", server.port},
                      {"Database", server.database},
                      {"UseDeclareFetch", "1"},
                      {"Fetch", "1000"}, // rows per round trip: fewer trips, memory still flat
                      // A server that stops answering is noticed instead of waited for forever.
                      {"pqopt", "keepalives=1 keepalives_idle=30 keepalives_interval=10 keepalives_count=3"},
                      {"ConnSettings", "set search_path to " + schema}};
    for (const auto& [key, value] : attributes) {
        // For example BoolsAsChar=0 is added this way, and a given UseDeclareFetch replaces the
        // default.
        all[key] = value;
    }
    addUserSource(name, all);
    // With no statements no connection is opened; the source only reads what another source of
    // this sandbox put in the shared schema.
    if (statements.empty()) {
        return;
    }
    source::Connection connection;
    connection.connect(name, server.user, server.password);
    for (const std::string& statement : statements) {
        connection.executeDirect(statement);
    }
}

} // namespace korvex::odbctest
