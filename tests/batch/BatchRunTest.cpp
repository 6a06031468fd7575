/*
 * Runs whole batch transfers through batch::runBatch against ODBC sources built in a sandbox,
 * checking the exit status, the text on standard output and error, the items that land in the
 * archive and whether a log text is written. The fixture sets up a SQLite source with two rows and
 * a definition linking both columns to item fields. Each test adjusts the definition or the
 * fixture's option members; runBatch saves the definition to a file and runFile turns the members
 * into RunOptions. Cases cover stops by signal, ignored values, missing files and sources, failing
 * table or column lists, odd table names, password sources and the progress line.
 */
#include "PostgresSkip.h"
#include "TransferFixture.h"

#include "batch/BatchRun.h"
#include "batch/TerminalProgress.h"
#include "definition/DefinitionFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

using namespace korvex;
using korvex::transfer::testing::ArchiveFixture;

namespace {

class BatchRunTest : public ::testing::Test {
protected:
    // Every test starts from the rows Meier/Köln and Schulz/Bonn, so a complete run saves two
    // items, and writeLog makes such a run leave one log text in the TIC.
    void SetUp() override {
        odbctest::useUtf8Locale();
        m_odbc.addSqliteSource("Kunden", {"create table ADRESSEN (NAME text, ORT text)",
                                          "insert into ADRESSEN values ('Meier', 'Köln')",
                                          "insert into ADRESSEN values ('Schulz', 'Bonn')"});
        m_definition.dsn = "Kunden";
        m_definition.table = "adressen"; // found in the table list whatever its letter case
        m_definition.links = {"(NAME)>(Angezeigter_Name)", "(ORT)>(Ort)"};
        m_definition.archive = ArchiveFixture::kArchive;
        m_definition.writeLog = true;
    }

    // Writes the current definition to kunden.def before each run, so changes made to m_definition
    // between runs take effect.
    int runBatch(const std::string& language = "DEUTSCH", bool verbose = false) {
        const auto path = m_archive.root() / "kunden.def";
        definition::saveDefinitionFile(path, m_definition);
        return runFile(path.string(), language, verbose);
    }

    // Tests set m_stopSignal, m_password, m_environment or m_reportPath before calling; the
    // observer is a default TransferObserver, so no progress is shown.
    int runFile(const std::string& path, const std::string& language = "DEUTSCH", bool verbose = false) {
        runs::RunOptions options;
        options.definitionPath = path;
        options.language = language;
        options.verbose = verbose;
        options.stopSignal = m_stopSignal;
        options.password = m_password;
        options.environment = m_environment;
        options.reportPath = m_reportPath;
        transfer::TransferObserver quiet;
        return batch::runBatch(options, m_archive.api(), quiet, m_out, m_err);
    }

    odbctest::OdbcSandbox m_odbc;
    ArchiveFixture m_archive;
    definition::Definition m_definition;
    std::ostringstream m_out;
    std::ostringstream m_err;
    // Empty by default; when set it is asked before the run and before each record or deletion,
    // and a non-zero answer is the signal that stops the run.
    std::function<int()> m_stopSignal;
    definition::PasswordOptions m_password;
    os::EnvironmentLookup m_environment = os::processEnvironment;
    std::string m_reportPath;
};

// Writes the password and a newline first and only then sets the permissions, so a test can
// produce a file others may read.
std::filesystem::path writePasswordFile(const std::filesystem::path& path, const std::string& password,
                                        std::filesystem::perms perms) {
    std::ofstream(path) << password << '\n';
    std::filesystem::permissions(path, perms);
    return path;
}

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A quiet complete run prints nothing at all; its single log text holds a line naming the
// definition file, ended by CR LF.
TEST_F(BatchRunTest, CompleteRunExitsZeroAndPrintsNothing) {
    EXPECT_EQ(runBatch(), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "");
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(m_archive.items().size(), 2u);
    const auto log = m_archive.ticTexts();
    ASSERT_EQ(log.size(), 1u);
    const std::string firstLine = "ODBC-Definition: " + (m_archive.root() / "kunden.def").string() + "\r\n";
    EXPECT_NE(log[0].find(firstLine), std::string::npos) << "the log names the definition file: " << log[0];
}

TEST_F(BatchRunTest, VerbosePrintsTheEndMessage) {
    EXPECT_EQ(runBatch("ENGLISH", true), 0);
    EXPECT_EQ(m_out.str(), "Data Transmission completely.2 Data records transfer.\n");
}

// The first ask, before the run, and the second, before Meier, answer 0; the third, before Schulz,
// answers SIGTERM, so exactly one record is saved and the status is 128 plus SIGTERM.
TEST_F(BatchRunTest, AStopSignalEndsTheRunBetweenRecordsAndKeepsWhatWasSaved) {
    int asked = 0; // before the run, then before each record
    m_stopSignal = [&asked] { return ++asked > 2 ? SIGTERM : 0; };
    EXPECT_EQ(runBatch(), 128 + SIGTERM);
    EXPECT_EQ(m_err.str(), "korvex: stopped by SIGTERM; 1 records were transferred before the stop and are saved\n");
    ASSERT_EQ(m_archive.items().size(), 1u);
    EXPECT_EQ(m_archive.items()[0].subject, "Meier");
    EXPECT_TRUE(m_archive.ticTexts().empty()) << "a stopped run writes no log";
}

// The appended OPTION value has a trailing space and is reported as ignored; the run still
// transfers both records and exits 0.
TEST_F(BatchRunTest, IgnoredValuesAreReportedAndTheRunGoesOn) {
    const auto path = m_archive.root() / "kunden.def";
    definition::saveDefinitionFile(path, m_definition);
    std::ofstream(path, std::ios::app) << "OPTION=1 \r\n";
    EXPECT_EQ(runFile(path.string()), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("OPTION: the value \"1 \" is not 1, 2 or 3 and is ignored"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_archive.items().size(), 2u);
}

// The first line of the message starts with the program's prefix and contains the path; the
// numbered error text comes on a later line.
TEST_F(BatchRunTest, MissingFileFailsWithTheMessageAndThePath) {
    EXPECT_EQ(runFile("/nonexistent/kunden.def"), 1);
    // The cause on the first line, the numbered text after it.
    EXPECT_EQ(m_err.str().rfind("korvex: ", 0), 0u) << m_err.str();
    EXPECT_LT(m_err.str().find("/nonexistent/kunden.def"), m_err.str().find('\n')) << m_err.str();
    EXPECT_NE(m_err.str().find("\nFehler 53: Es trat ein unbekannter Fehler auf.\n"), std::string::npos) << m_err.str();
}

// The message carries the numbered error text, the driver manager's SQLSTATE IM002 and where the
// source was looked up; no log text is written.
TEST_F(BatchRunTest, UnknownDataSourceStopsAtTheFirstError) {
    m_definition.dsn = "Gibt es nicht";
    EXPECT_EQ(runBatch("ENGLISH"), 1);
    EXPECT_NE(m_err.str().find("\nError -2147467259: Data source name not found\n"), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("IM002"), std::string::npos) << "the driver manager's words travel along";
    // The first line names the data source and where it was looked for.
    EXPECT_EQ(m_err.str().rfind("korvex: the data source \"Gibt es nicht\" is not defined in ", 0), 0u) << m_err.str();
    EXPECT_NE(m_err.str().find("odbc.ini"), std::string::npos) << m_err.str();
    EXPECT_TRUE(m_archive.ticTexts().empty());
}

TEST_F(BatchRunTest, TableMissingFromTheListIsNamed) {
    m_definition.table = "GONE";
    EXPECT_EQ(runBatch(), 1);
    EXPECT_NE(m_err.str().find("die Tabelle \"GONE\" ist nicht unter den Tabellen der Datenquelle \"Kunden\""),
              std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_archive.items().size(), 0u);
}

// Reading the view's columns fails because its table was dropped; the definition has its own SQL
// statement, so the run reports the failure and still saves the row from neu.
TEST_F(BatchRunTest, ColumnListThatFailsDoesNotStopARunItDoesNotFeed) {
    // The view is listed, but its columns cannot be read once the table beneath it is gone.
    m_odbc.addSqliteSource("Kaputt",
                           {"create table alt (NAME text)", "create view Kunden as select * from alt", "drop table alt",
                            "create table neu (NAME text)", "insert into neu values ('Meier')"});
    m_definition.dsn = "Kaputt";
    m_definition.table = "Kunden";
    m_definition.sql = "select * from neu";
    m_definition.links = {"(NAME)>(Display_Name)"};
    EXPECT_EQ(runBatch(), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("Kunden"), std::string::npos) << "the failed column list is reported";
    EXPECT_EQ(m_archive.items().size(), 1u);
}

// Without an SQL statement the run needs the table list, so it fails naming the catalogue table;
// with a statement it goes on after a warning and saves one item.
TEST_F(BatchRunTest, ATableListThatFailsStopsOnlyARunWithoutItsOwnStatement) {
    // This data source name reads its tables from a catalogue table the source does not have.
    m_odbc.addSqliteSource("DEDAZUD", {"create table adr (NAME text)", "insert into adr values ('Meier')"});
    m_definition.dsn = "DEDAZUD";
    m_definition.table = "adr";
    m_definition.links = {"(NAME)>(Display_Name)"};
    EXPECT_EQ(runBatch(), 1);
    EXPECT_NE(m_err.str().find("systable"), std::string::npos) << m_err.str();
    m_err.str("");
    m_definition.sql = "select * from adr";
    EXPECT_EQ(runBatch(), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("cannot be listed; the run goes on with its SQL statement"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_archive.items().size(), 1u);
}

// Each name must be read as a table name: the empty table x exists so that the first name, run as
// SQL text, would also succeed and yield INJECTED instead of Meier.
TEST_F(BatchRunTest, TableNamesNeverBecomeSql) {
    m_odbc.addSqliteSource("Namen", {"create table \"x union select 'INJECTED' as n\" (NAME text)",
                                     "insert into \"x union select 'INJECTED' as n\" values ('Meier')",
                                     "create table x (NAME text)", "create table \"Kunden Adressen\" (NAME text)",
                                     "insert into \"Kunden Adressen\" values ('Schulz')"});
    m_definition.dsn = "Namen";
    m_definition.links = {"(NAME)>(Display_Name)"};
    for (const char* table : {"x union select 'INJECTED' as n", "Kunden Adressen"}) {
        m_definition.table = table;
        EXPECT_EQ(runBatch(), 0) << table << ": " << m_err.str();
    }
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].subject, "Meier");
    EXPECT_EQ(items[1].subject, "Schulz");
}

// Needs a PostgreSQL server; a wrong password exits 1 with the numbered login error, and the
// password appears nowhere on standard error.
TEST_F(BatchRunTest, WrongPasswordFails) {
    KORVEX_REQUIRE_POSTGRES();
    m_odbc.addPostgresSource("PG Kunden", {"create table adressen (name text)"});
    m_definition.dsn = "PG Kunden";
    m_definition.user = m_odbc.postgres().user;
    m_definition.password = "Geheim-4711";
    EXPECT_EQ(runBatch(), 1);
    EXPECT_NE(m_err.str().find("\nFehler -2147217843: Benutzername oder Passwort falsch\n"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(m_err.str().find("Geheim-4711"), std::string::npos) << "the password is never printed";
}

// Each case picks where the password comes from and checks the exit status, the login error when
// it fails, and that the password appears neither on standard error nor in the JSON report nor in
// the saved definition.
TEST_F(BatchRunTest, PostgresLogsInWithThePasswordFromAFileAVariableOrItsOwnEntry) {
    KORVEX_REQUIRE_POSTGRES();
    const odbctest::PostgresServer& server = m_odbc.postgres();
    m_odbc.addPostgresSource("PG Kunden",
                             {"create table adressen (name text)", "insert into adressen values ('Meier')"});
    // The same database with the password in its own entry, where the driver reads it.
    m_odbc.addPostgresSource("PG Eintrag", {}, odbctest::PostgresDriver::Unicode, {{"Password", server.password}});
    m_definition.user = server.user;
    m_definition.links = {"(name)>(Angezeigter_Name)"};
    // Only the owner may read and write, so the file is accepted.
    const auto owner = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
    const auto secretFile = writePasswordFile(m_archive.root() / "pg.passwort", server.password, owner);
    m_environment = [&server](const char* name) -> std::optional<std::string> {
        return std::string_view(name) == "KUNDEN_PW" ? std::optional(server.password) : std::nullopt;
    };
    struct Case {
        const char* name;
        const char* dsn;
        std::string passwordFile; // PASSWORTDATEI
        definition::PasswordOptions options;
        int status;
    };
    const Case cases[] = {
        {"no password anywhere", "PG Kunden", "", {}, 1},
        {"PASSWORTDATEI", "PG Kunden", "pg.passwort", {}, 0},
        {"--password-file", "PG Kunden", "", {secretFile.string(), ""}, 0},
        {"--password-env", "PG Kunden", "", {"", "KUNDEN_PW"}, 0},
        {"the entry in odbc.ini", "PG Eintrag", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // m_err keeps what earlier runs wrote, so it is emptied for each case.
        m_err.str({});
        m_definition.dsn = c.dsn;
        m_definition.passwordFile = c.passwordFile;
        m_password = c.options;
        m_reportPath = (m_archive.root() / "bericht.json").string();
        EXPECT_EQ(runBatch(), c.status) << m_err.str();
        if (c.status != 0) {
            EXPECT_NE(m_err.str().find("Fehler -2147217843: Benutzername oder Passwort falsch\n"), std::string::npos)
                << m_err.str();
        }
        EXPECT_EQ(m_err.str().find(server.password), std::string::npos) << "the password is never printed";
        const std::string report = fileText(m_reportPath);
        EXPECT_NE(report.find("\"dataSource\""), std::string::npos) << report;
        EXPECT_EQ(report.find(server.password), std::string::npos) << "nor reported";
        EXPECT_EQ(fileText(m_archive.root() / "kunden.def").find(server.password), std::string::npos)
            << "nor written into the definition";
    }
}

// Group read (0440) is enough to refuse the file, whether named in the definition or on the
// command line: exit 1, error 1003, the path and its mode in the message, never the content, and
// no items saved.
TEST_F(BatchRunTest, APasswordFileOthersMayReadStopsTheRunNamingItNotItsContent) {
    const auto path = writePasswordFile(m_archive.root() / "kunden.passwort", "Geheim-4711",
                                        std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    for (const bool fromCommandLine : {false, true}) {
        SCOPED_TRACE(fromCommandLine);
        m_err.str({});
        m_definition.passwordFile = fromCommandLine ? "" : "kunden.passwort";
        m_password.file = fromCommandLine ? path.string() : "";
        EXPECT_EQ(runBatch(), 1);
        EXPECT_NE(m_err.str().find("\nFehler 1003: Das Passwort ist nicht verfügbar."), std::string::npos)
            << m_err.str();
        EXPECT_NE(m_err.str().find(path.string() + " is not used: its permissions 0440"), std::string::npos)
            << m_err.str();
        EXPECT_EQ(m_err.str().find("Geheim-4711"), std::string::npos) << "the content is never printed";
        EXPECT_TRUE(m_archive.items().empty());
    }
}

// With DeleteExisting, stopping at ask 2, before the first record, leaves all three items; at ask
// 4, asks 1 to 3 answer 0, one deletion happens before the stop, two items remain and the message
// names the deletion.
TEST_F(BatchRunTest, AStopBeforeAChangeChangesNothingAndTheMessageNamesDeletions) {
    m_definition.transferMode = definition::TransferMode::DeleteExisting;
    m_archive.addItems({"Alt 1", "Alt 2", "Alt 3"});
    struct Case {
        int stopAtAsk; // 1: before the run, 2: before the first record, 3 on: before each deletion
        std::size_t itemsLeft;
        const char* said;
    };
    for (const Case& c : {Case{2, 3, "0 records were transferred before the stop"},
                          Case{4, 2, "0 records were transferred and 1 items deleted before the stop"}}) {
        SCOPED_TRACE(c.stopAtAsk);
        int asked = 0;
        m_stopSignal = [&asked, &c] { return ++asked >= c.stopAtAsk ? SIGINT : 0; };
        m_err.str({});
        EXPECT_EQ(runBatch(), 128 + SIGINT);
        EXPECT_EQ(m_archive.items().size(), c.itemsLeft);
        EXPECT_NE(m_err.str().find(c.said), std::string::npos) << m_err.str();
    }
}

// One stream stands for output and error on one terminal; the end message must start with a
// carriage return and the erase-line sequence, so the progress line is cleared before it is
// printed.
TEST_F(BatchRunTest, TheProgressLineIsTakenAwayBeforeTheEndMessage) {
    const auto path = m_archive.root() / "kunden.def";
    definition::saveDefinitionFile(path, m_definition);
    runs::RunOptions options;
    options.definitionPath = path.string();
    options.verbose = true;
    std::ostringstream terminal; // standard output and error on one terminal
    {
        // The block ends the progress object's life before the text is read, so whatever it writes
        // on destruction is included.
        batch::TerminalProgress progress(terminal);
        ASSERT_EQ(batch::runBatch(options, m_archive.api(), progress, terminal, terminal), 0);
    }
    const std::string shown = terminal.str();
    const std::string end = "\r\033[KDatenübertragung beendet.";
    ASSERT_NE(shown.find(end), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("übertragen.\n")) << shown;
}

} // namespace
