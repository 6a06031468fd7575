/*
 * Runs definition files through app::runBatch against a SQLite ODBC source and an archive fixture,
 * checking exit status, stdout, stderr and the archive items and logs. SetUp builds a source with
 * two address rows and a definition linking both columns. runBatch saves that definition into the
 * archive root, so each test edits m_definition before calling it; runFile runs a given path
 * unchanged.
 */
#include "PostgresSkip.h"
#include "TransferFixture.h"

#include "app/BatchRun.h"
#include "core/DefinitionFile.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace korvex;
using korvex::transfer::testing::ArchiveFixture;

namespace {

class BatchRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        odbctest::useUtf8Locale();
        // Two rows, so a complete run is expected to make two archive items.
        m_odbc.addSqliteSource("Kunden", {"create table ADRESSEN (NAME text, ORT text)",
                                          "insert into ADRESSEN values ('Meier', 'Köln')",
                                          "insert into ADRESSEN values ('Schulz', 'Bonn')"});
        m_definition.dsn = "Kunden";
        m_definition.table = "adressen"; // found in the table list whatever its letter case
        m_definition.links = {"(NAME)>(Angezeigter_Name)", "(ORT)>(Ort)"};
        m_definition.archive = ArchiveFixture::kArchive;
        m_definition.writeLog = true;
    }

    int runBatch(const std::string& language = "DEUTSCH", bool verbose = false) {
        // The file is written anew for each call, so it always holds the definition as the test
        // left it.
        const auto path = m_archive.root() / "kunden.def";
        core::saveDefinitionFile(path, m_definition);
        return runFile(path.string(), language, verbose);
    }

    int runFile(const std::string& path, const std::string& language = "DEUTSCH", bool verbose = false) {
        app::BatchOptions options;
        options.definitionPath = path;
        options.language = language;
        options.verbose = verbose;
        // An observer with no overrides, so nothing is reported beyond m_out and m_err.
        transfer::TransferObserver quiet;
        return app::runBatch(options, m_archive.api(), quiet, m_out, m_err);
    }

    odbctest::OdbcSandbox m_odbc;
    ArchiveFixture m_archive;
    core::Definition m_definition;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_F(BatchRunTest, CompleteRunExitsZeroAndPrintsNothing) {
    EXPECT_EQ(runBatch(), 0) << m_err.str();
    EXPECT_EQ(m_out.str(), "");
    EXPECT_EQ(m_err.str(), "");
    EXPECT_EQ(m_archive.items().size(), 2u);
    const auto log = m_archive.ticTexts();
    ASSERT_EQ(log.size(), 1u);
    // The log line ends with CR LF and names the full path of the saved file.
    const std::string firstLine = "ODBC-Definition: " + (m_archive.root() / "kunden.def").string() + "\r\n";
    EXPECT_NE(log[0].find(firstLine), std::string::npos) << "the log names the definition file: " << log[0];
}

TEST_F(BatchRunTest, VerbosePrintsTheEndMessage) {
    EXPECT_EQ(runBatch("ENGLISH", true), 0);
    // The count follows the period with no space between them.
    EXPECT_EQ(m_out.str(), "Data Transmission completely.2 Data records transfer.\n");
}

TEST_F(BatchRunTest, MissingFileFailsWithTheMessageAndThePath) {
    EXPECT_EQ(runFile("/nonexistent/kunden.def"), 1);
    // rfind at position 0 checks that stderr starts with the message; the default language is
    // DEUTSCH, so it is German.
    EXPECT_EQ(m_err.str().rfind("Fehler 53: Es trat ein unbekannter Fehler auf.\n", 0), 0u) << m_err.str();
    EXPECT_NE(m_err.str().find("/nonexistent/kunden.def"), std::string::npos);
}

TEST_F(BatchRunTest, UnknownDataSourceStopsAtTheFirstError) {
    m_definition.dsn = "Gibt es nicht";
    EXPECT_EQ(runBatch("ENGLISH"), 1);
    EXPECT_EQ(m_err.str().rfind("Error -2147467259: Data source name not found\n", 0), 0u) << m_err.str();
    EXPECT_NE(m_err.str().find("IM002"), std::string::npos) << "the driver manager's words travel along";
    // A run stopped at the data source leaves no log.
    EXPECT_TRUE(m_archive.ticTexts().empty());
}

TEST_F(BatchRunTest, TableMissingFromTheListRunsWithoutATable) {
    m_definition.table = "GONE";
    EXPECT_EQ(runBatch(), 1);
    EXPECT_EQ(m_archive.items().size(), 0u);
}

TEST_F(BatchRunTest, ColumnListThatFailsDoesNotStopARunItDoesNotFeed) {
    // A table name with a space; its column list fails, but the explicit SQL still feeds the run.
    m_odbc.addSqliteSource("Mit Leerzeichen", {"create table \"Kunden Adressen\" (NAME text)",
                                               "insert into \"Kunden Adressen\" values ('Meier')"});
    m_definition.dsn = "Mit Leerzeichen";
    m_definition.table = "Kunden Adressen";
    m_definition.sql = "select * from \"Kunden Adressen\"";
    m_definition.links = {"(NAME)>(Display_Name)"};
    // Exit status 0 although stderr is not empty.
    EXPECT_EQ(runBatch(), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("Kunden Adressen"), std::string::npos) << "the failed column list is reported";
    EXPECT_EQ(m_archive.items().size(), 1u);
}

TEST_F(BatchRunTest, WrongPasswordFails) {
    // Skipped when no PostgreSQL server is available.
    KORVEX_REQUIRE_POSTGRES();
    m_odbc.addPostgresSource("PG Kunden", {"create table adressen (name text)"});
    m_definition.dsn = "PG Kunden";
    m_definition.user = m_odbc.postgres().user;
    m_definition.password = "Geheim-4711";
    EXPECT_EQ(runBatch(), 1);
    EXPECT_EQ(m_err.str().rfind("Fehler -2147217843: Benutzername oder Passwort falsch\n", 0), 0u) << m_err.str();
    // The wrong password must appear nowhere in stderr.
    EXPECT_EQ(m_err.str().find("Geheim-4711"), std::string::npos) << "the password is never printed";
}

} // namespace
