// The korvex program itself, run as a scheduler runs it: signals, exit status, what it says.
#include "TransferFixture.h"

#include "core/TempFolder.h"

#include "archive/Server.h"
#include "definition/DefinitionFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace korvex;
using korvex::transfer::testing::ArchiveFixture;

namespace {

// One run of the program with its standard output and error read through pipes.
class Program {
public:
    // ClosedEarly closes the read end of standard output right after the start, so the program
    // writes into a pipe nobody reads.
    enum class Output { Read, ClosedEarly };

    // Forks and runs KORVEX_PROGRAM with the arguments, its standard output and error going to two
    // pipes; a given file size limit applies to the child process only.
    Program(const std::vector<std::string>& arguments, std::optional<rlim_t> fileSizeLimit = std::nullopt,
            Output output = Output::Read) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) {
            throw std::runtime_error("pipe");
        }
        std::vector<char*> argv;
        std::string program = KORVEX_PROGRAM;
        argv.push_back(program.data());
        // execv takes mutable char pointers, so the arguments are copied into strings that live
        // until the call.
        std::vector<std::string> copies = arguments;
        for (auto& argument : copies) {
            argv.push_back(argument.data());
        }
        // execv needs a null pointer to end the list.
        argv.push_back(nullptr);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            // Unloaded drivers leave leaks LeakSanitizer cannot name in a process of their own; the
            // in-process tests look for ours.
            ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            if (fileSizeLimit) {
                // Soft and hard limit alike, so the program cannot raise the limit on its own.
                const rlimit limit{*fileSizeLimit, *fileSizeLimit};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            }
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // Now that the parent has closed the write ends, reading returns end of file once the
        // program exits.
        m_out = out[0];
        m_err = err[0];
        if (output == Output::ClosedEarly) {
            // As `| head` does once it has its lines: the program's next write meets a closed pipe.
            ::close(m_out);
            // Reads from /dev/null end at once, and the destructor still has a descriptor to
            // close.
            m_out = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
    }
    ~Program() {
        // A program still running when the test ends is killed and reaped; wait() sets m_pid to -1
        // so this is skipped afterwards.
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // Reads standard output until it holds `text`; false when the program ends or 30 s pass first.
    bool waitForOutput(const std::string& text) { return waitFor(m_out, m_output, text); }
    // The same for standard error.
    bool waitForErrors(const std::string& text) { return waitFor(m_err, m_errors, text); }

    void signal(int number) const { ::kill(m_pid, number); }

    // Waits for the end; the exit status, or 128 + the signal that killed it.
    int wait() {
        // Reads both pipes to end of file with a blocking poll before reaping the program.
        while (readSome(m_err, m_errors, -1)) {
        }
        while (readSome(m_out, m_output, -1)) {
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        // A program killed by SIGTERM gives 128 + 15 = 143.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& errors() const { return m_errors; }

private:
    // The 30 s deadline is checked between reads that each wait up to 100 ms, so a silent program
    // ends the wait within about 30.1 s.
    static bool waitFor(int fd, std::string& into, const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (into.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome(fd, into, 100)) {
                return false;
            }
        }
        return true;
    }
    static bool readSome(int fd, std::string& into, int timeoutMs) {
        pollfd entry{fd, POLLIN, 0};
        // With a timeout of zero or more, a poll that finds nothing counts as "nothing yet"; with
        // -1 the poll blocks until there is data or the pipe closes.
        if (::poll(&entry, 1, timeoutMs) <= 0 && timeoutMs >= 0) {
            return true; // nothing yet
        }
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Zero means end of file and a negative value an error; both end the reading.
        if (got <= 0) {
            return false;
        }
        into.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    std::string m_output;
    std::string m_errors;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The child process inherits this variable, which points to the test archive's root.
        setenv("KORVEX_DAVID_ROOT", m_archive.root().c_str(), 1);
        // Builds 3000 rows with a recursive query, each with a 400-digit NOTIZ, so a run is long
        // enough to be stopped and writes enough to reach a file size limit.
        m_odbc.addSqliteSource(
            "Viele",
            {"create table adr as with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
             "select 'Name ' || i as NAME, printf('%0400d', i) as NOTIZ from n"});
        m_definition.dsn = "Viele";
        m_definition.table = "adr";
        m_definition.links = {"(NAME)>(Display_Name)"};
        m_definition.archive = ArchiveFixture::kArchive;
        m_path = (m_archive.root() / "viele.def").string();
        definition::saveDefinitionFile(m_path, m_definition);
    }
    // Removes the variable so later tests do not inherit it.
    void TearDown() override { unsetenv("KORVEX_DAVID_ROOT"); }

    odbctest::OdbcSandbox m_odbc;
    ArchiveFixture m_archive;
    definition::Definition m_definition;
    std::string m_path;
};

TEST_F(ProgramTest, StopSignalsEndTheRunWithTheirStatusAndSayHowFarItGot) {
    struct Case {
        int signal;
        int status;
        const char* name;
    };
    // Each status is 128 + the signal number: 2, 15 and 1.
    for (const Case& c : {Case{SIGINT, 130, "SIGINT"}, Case{SIGTERM, 143, "SIGTERM"}, Case{SIGHUP, 129, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        // Another run holds the archive, so the program waits where a stop is certain to find it.
        auto session = m_archive.api().open(archive::Access::Write);
        const auto lease = session->openArchive(ArchiveFixture::kArchive)->lockForRun([] { return true; });
        // Said on standard error, verbose or not, so that a scheduler's log shows why the run took long.
        Program program({m_path});
        // The message shows that the program is waiting for the lease, where the signal is sure to
        // reach it before any record is written.
        ASSERT_TRUE(program.waitForErrors("waiting for another transfer into " + m_definition.archive));
        program.signal(c.signal);
        EXPECT_EQ(program.wait(), c.status) << program.errors();
        // The program stops before any record, so it reports 0 records.
        EXPECT_NE(program.errors().find(std::string("stopped by ") + c.name + "; 0 records"), std::string::npos)
            << program.errors();
        session->close();
    }
    // None of the three stopped runs wrote an item.
    EXPECT_TRUE(m_archive.items().empty());
}

TEST_F(ProgramTest, AFileSizeLimitIsReportedAsAFailedWriteAndTheReportCountsWhatTheArchiveHolds) {
    const korvex::testing::TempFolder folder;
    const auto report = folder / "r.json";
    // A 256 KiB limit lets the program write only part of the 3000 rows before a write fails.
    Program program({"--report", report.string(), m_path}, rlim_t{256 * 1024});
    EXPECT_EQ(program.wait(), 1) << program.errors();
    // The failed write must be reported with this error number and text.
    EXPECT_NE(program.errors().find("Fehler -2147352567"), std::string::npos) << program.errors();
    EXPECT_NE(program.errors().find("could not be read or written"), std::string::npos) << program.errors();
    std::ifstream in(report);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json["end"]["state"], "failed");
    const std::size_t held = m_archive.items().size();
    EXPECT_GT(held, 0u) << "the groups before the failing one are kept";
    // The report's count of created items must equal what the archive really holds, not how many
    // were attempted.
    EXPECT_EQ(json["counts"]["created"].get<std::size_t>(), held);
}

TEST_F(ProgramTest, CommandLineOptionsOfADryRunAndAReport) {
    const korvex::testing::TempFolder folder;
    const std::string report = (folder / "bericht.json").string();
    {
        Program program({"--dry-run", "--report", report, m_path});
        EXPECT_EQ(program.wait(), 0) << program.errors();
        // The dry run counts all 3000 rows as creates.
        EXPECT_TRUE(program.waitForOutput("would create:     3000"));
        EXPECT_TRUE(program.errors().empty()) << "no progress line when standard error is not a terminal";
    }
    // The dry run wrote nothing, and the report exists.
    EXPECT_TRUE(m_archive.items().empty());
    EXPECT_TRUE(std::filesystem::exists(report));
    // Each of these command lines is a usage error: exit status 2 and a pointer to --help.
    for (const std::vector<std::string>& wrong :
         {std::vector<std::string>{"--dry-run"}, std::vector<std::string>{"--report"},
          std::vector<std::string>{"--details", "--report"}}) {
        Program program(wrong);
        EXPECT_EQ(program.wait(), 2) << wrong.front();
        EXPECT_NE(program.errors().find("; see korvex --help"), std::string::npos) << program.errors();
    }
}

// Reads the whole file as raw bytes, giving an empty string if it cannot be opened.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(ProgramTest, AReportPathThatWouldDestroyAFileIsAUsageErrorBeforeTheRun) {
    const korvex::testing::TempFolder folder;
    std::filesystem::create_symlink("/dev/null", folder / "null.json");
    const std::string definitionBefore = fileBytes(m_path);
    // The five paths: /dev/null, a symlink to it, the definition file itself, the archive's
    // items.db, and a path in a folder that does not exist.
    for (const std::string& report :
         {std::string("/dev/null"), (folder / "null.json").string(), m_path,
          (m_archive.root() / "TIC" / "items.db").string(), (folder / "nowhere" / "r.json").string()}) {
        SCOPED_TRACE(report);
        Program program({"--report", report, m_path});
        EXPECT_EQ(program.wait(), 2) << program.errors();
        // Each refusal names the report path it refused.
        EXPECT_NE(program.errors().find("korvex: the report " + report), std::string::npos) << program.errors();
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // After all five runs, /dev/null is still a character device and the definition file has its
    // old bytes.
    EXPECT_EQ(fileBytes(m_path), definitionBefore);
    EXPECT_TRUE(m_archive.items().empty()) << "nothing ran";
}

TEST_F(ProgramTest, AClosedStandardOutputEndsThePrintingNotTheRun) {
    const korvex::testing::TempFolder folder;
    const auto report = folder / "dry.json";
    Program program({"--dry-run", "--details", "--report=" + report.string(), m_path}, std::nullopt,
                    Program::Output::ClosedEarly);
    // Writing into the closed standard output must not end the run: status 0, and the report lists
    // all 3000 records as complete.
    EXPECT_EQ(program.wait(), 0) << program.errors();
    std::ifstream in(report);
    const auto json = nlohmann::json::parse(in);
    EXPECT_EQ(json["end"]["state"], "complete");
    EXPECT_EQ(json["records"].size(), 3000u);
}

} // namespace
