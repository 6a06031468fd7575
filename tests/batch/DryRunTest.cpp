// A dry run predicts the real run that follows it, item by item, and writes nothing; the report tells
// a complete, a failed and a stopped run.
#include "TransferFixture.h"

#include "batch/BatchRun.h"
#include "core/ValueText.h"
#include "definition/DefinitionFile.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace korvex;
using korvex::transfer::testing::ArchiveFixture;
using Json = nlohmann::json;

namespace {

// An item as the fixture shows it: field name -> value text, keyed by Subject.
using Fields = std::map<std::string, std::string>;
using ArchiveState = std::map<std::string, Fields>;

// Gives the decimal digits when the optional-like number holds a value and the empty string when
// it does not, so an unset Category or PreferredType compares equal to the empty field a create
// record starts with.
std::string numberText(const auto& number) {
    return number ? std::to_string(*number) : std::string();
}

// Takes a snapshot of the five compared fields of each item, keyed by Subject; a second item with
// the same Subject would overwrite the first, so the map holds one entry per Subject.
ArchiveState stateOf(ArchiveFixture& archive) {
    ArchiveState state;
    for (const auto& item : archive.items()) {
        state[item.subject] = {{"DisplayName", item.displayName},
                               {"City", core::toText(item.city)},
                               {"Title", core::toText(item.title)},
                               {"Category", numberText(item.category)},
                               {"PreferredType", numberText(item.preferredType)}};
    }
    return state;
}

// The archive as the dry run's record lines say the real run will leave it.
ArchiveState predictedState(ArchiveState state, const Json& records) {
    // Replays the records in report order on a copy of the snapshot: a delete drops the name, a
    // create adds it with all five fields empty, and a create or update then applies its listed
    // changes.
    for (const Json& record : records) {
        // Records are looked up by displayName while stateOf keys by Subject, so the final
        // comparison relies on the two being the same text for each item.
        const std::string name = record["displayName"];
        if (record["action"] == "delete") {
            state.erase(name);
            continue;
        }
        if (record["action"] == "create") {
            state[name] = {{"DisplayName", ""}, {"City", ""}, {"Title", ""}, {"Category", ""}, {"PreferredType", ""}};
        }
        // at() throws for an update of a name the state lacks, so a record for an item that
        // neither existed nor was created fails the test instead of adding an entry.
        Fields& fields = state.at(name);
        // A record with no "changes" array leaves its fields untouched.
        for (const Json& change : record.value("changes", Json::array())) {
            const auto field = fields.find(change["field"].get<std::string>());
            // Changes to fields other than the five compared ones are ignored.
            if (field != fields.end()) {
                // Each old value must match the state built so far, so two records for one name
                // must chain: for the two Meier rows, the second record's old City is the first
                // record's new City.
                EXPECT_EQ(field->second, change["old"].get<std::string>()) << name << " " << field->first;
                field->second = change["new"];
            }
        }
    }
    return state;
}

// Every file and folder under `root` with its size and a hash of its bytes, but the definition file
// the tests write. The bytes of a log's index (-shm) are left out: it is the shared memory in which
// every reader marks its place.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to root, so two snapshots of the same root compare entry by entry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(entry.path(), root).string();
        // run() saves the definition file before every run, so it would differ between any two
        // snapshots.
        if (entry.path().extension() == ".def") {
            continue;
        }
        // Folders and the -shm index count only by their presence: a change to their bytes is not
        // seen, but one appearing or vanishing is.
        if (entry.is_directory() || name.ends_with("-shm")) {
            files[name] = entry.is_directory() ? "folder" : "index";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes(std::istreambuf_iterator<char>(in), {});
        // std::hash values only have to agree within one process, and both snapshots being
        // compared are taken in the same test.
        files[name] = std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>{}(bytes));
    }
    return files;
}

// What a run killed after saving leaves: its committed items in the archive's log, not yet copied into
// the archive file, and the log's index.
void saveAndGetKilled(ArchiveFixture& archive, const std::vector<std::string>& names) {
    const pid_t pid = ::fork();
    // The child writes and then calls _exit, which skips destructors and logoff, so the parent
    // finds the archive as a killed run would leave it; the parent only waits for the child.
    if (pid == 0) {
        auto session = archive.api().openLocal();
        auto target = session->openArchive(ArchiveFixture::kArchive);
        const auto items = target->allItems();
        for (const auto& name : names) {
            auto item = items->newItem(archive::ItemKind::Address);
            item->setDisplayName(name);
            item->save();
        }
        target.reset(); // commits the group
        ::_exit(0);     // never logs off
    }
    ::waitpid(pid, nullptr, 0);
}

// Deletes the first item and creates one, in a logon of its own, when the run first reports its range:
// after the run has read the Subjects and before it fetches any item.
class WriterMeanwhile : public transfer::TransferObserver {
public:
    explicit WriterMeanwhile(ArchiveFixture& archive) : m_archive(archive) {}
    // progressRange can be reported more than once; m_written makes the write happen on the first
    // report only.
    void progressRange(std::int64_t) override {
        if (m_written) {
            return;
        }
        m_written = true;
        // A separate session, closed again, so the delete and create are done by another logon
        // while the run keeps its own.
        auto session = m_archive.api().openLocal();
        const auto items = session->openArchive(ArchiveFixture::kArchive)->allItems();
        // Removes whichever item the collection lists at index 0.
        items->item(0)->remove();
        auto item = items->newItem(archive::ItemKind::Address);
        item->setDisplayName("Zeta");
        item->save();
        session->close();
    }
    // Lets the test check that the write took place, since a report that is the same as before
    // proves nothing if it never did.
    bool written() const { return m_written; }

private:
    ArchiveFixture& m_archive;
    bool m_written = false;
};

// Turns each record into "action displayName" in report order, so a comparison checks both the
// order and the kind of every record.
std::vector<std::string> actions(const Json& report) {
    std::vector<std::string> found;
    for (const Json& record : report["records"]) {
        found.push_back(record["action"].get<std::string>() + " " + record["displayName"].get<std::string>());
    }
    return found;
}

Json readJson(const std::filesystem::path& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

struct Case {
    definition::TransferMode mode;
    // Whether the archive already holds items before the first run.
    bool prefilled;
};

class DryRunTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        odbctest::useUtf8Locale();
        // Five rows: row 3 has no NAME and is skipped, rows 1 and 4 both give Meier so one name is
        // met twice, and row 5 has no ORT.
        m_odbc.addSqliteSource("Kunden", {"create table ADRESSEN (NR integer, NAME text, ORT text, TYP text)",
                                          "insert into ADRESSEN values (1, 'Meier', 'Köln', 'Kunde')",
                                          "insert into ADRESSEN values (2, 'Schulz', 'Bonn', 'Lieferant')",
                                          "insert into ADRESSEN values (3, NULL, 'Nirgends', 'Kunde')",
                                          "insert into ADRESSEN values (4, 'Meier', 'Hamburg', 'Kunde')",
                                          "insert into ADRESSEN values (5, 'Neu', NULL, 'Kunde')"});
        m_definition.dsn = "Kunden";
        m_definition.sql = "select * from ADRESSEN order by NR";
        m_definition.links = {"(NAME)>(Angezeigter_Name)", "(ORT)>(Ort)"};
        m_definition.archive = ArchiveFixture::kArchive;
        m_definition.preferredAddress = "eMail";
        m_definition.categoryRules[0] = {"1", "TYP", "String", "Kunde", "0"};
        m_definition.writeLog = true;
    }

    int run(bool dryRun, const std::filesystem::path& report, std::function<int()> stopSignal = {},
            transfer::TransferObserver* observer = nullptr) {
        // Rewrites the definition before each run, so changes a test makes to m_definition take
        // effect; m_out is emptied so it holds one run's output, while m_err keeps the text of
        // every run.
        const auto path = m_archive.root() / "kunden.def";
        definition::saveDefinitionFile(path, m_definition);
        runs::RunOptions options;
        options.definitionPath = path.string();
        options.dryRun = dryRun;
        options.details = true;
        options.reportPath = report.string();
        options.stopSignal = std::move(stopSignal);
        // Stands in when the caller passes no observer.
        transfer::TransferObserver quiet;
        m_out.str({});
        // Returns the exit status the tests check: 0 when the run ends, 1 when it fails, 128 + the
        // signal when it is stopped.
        return batch::runBatch(options, m_archive.api(), observer ? *observer : quiet, m_out, m_err);
    }

    odbctest::OdbcSandbox m_odbc;
    ArchiveFixture m_archive;
    definition::Definition m_definition;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_P(DryRunTest, PredictsTheRealRunItemByItemAndWritesNothing) {
    const Case& c = GetParam();
    m_definition.transferMode = c.mode;
    if (c.prefilled) {
        m_archive.addItems({"Meier", "Fremd"}); // City "Alt", Title "Dr."
    }
    const ArchiveState before = stateOf(m_archive);
    // Takes a snapshot of the log text too, since a dry run must leave that unchanged as well.
    const auto ticBefore = m_archive.ticTexts();

    ASSERT_EQ(run(true, m_archive.root() / "dry.json"), 0) << m_err.str();
    EXPECT_EQ(stateOf(m_archive), before) << "a dry run writes no item";
    EXPECT_EQ(m_archive.ticTexts(), ticBefore) << "nor a log";
    const Json dry = readJson(m_archive.root() / "dry.json");
    EXPECT_TRUE(dry["dryRun"].get<bool>());
    EXPECT_NE(m_out.str().find("would create:"), std::string::npos) << m_out.str();

    ASSERT_EQ(run(false, m_archive.root() / "real.json"), 0) << m_err.str();
    const Json real = readJson(m_archive.root() / "real.json");

    // The dry run must predict every count of the real run, not just the records.
    EXPECT_EQ(dry["counts"], real["counts"]);
    // Five source rows, one of them without a name.
    EXPECT_EQ(dry["counts"]["sourceRecords"], 5);
    EXPECT_EQ(dry["counts"]["skipped"]["noDisplayName"], 1);
    ASSERT_EQ(dry["records"].size(), real["records"].size());
    // Records must agree position by position, so the order of the prediction matters too.
    for (std::size_t i = 0; i < dry["records"].size(); ++i) {
        EXPECT_EQ(dry["records"][i]["displayName"], real["records"][i]["displayName"]) << i;
        EXPECT_EQ(dry["records"][i]["action"], real["records"][i]["action"]) << i;
    }
    // Replaying the dry run's changes on the state before both runs must give the archive the real
    // run left, which checks every predicted old and new value.
    EXPECT_EQ(predictedState(before, dry["records"]), stateOf(m_archive));
}

INSTANTIATE_TEST_SUITE_P(TransferModesAndArchiveStates, DryRunTest,
                         ::testing::Values(Case{definition::TransferMode::DeleteExisting, false},
                                           Case{definition::TransferMode::DeleteExisting, true},
                                           Case{definition::TransferMode::UpdateKeep, false},
                                           Case{definition::TransferMode::UpdateKeep, true},
                                           Case{definition::TransferMode::UpdateClear, false},
                                           Case{definition::TransferMode::UpdateClear, true}));

TEST_F(DryRunTest, DetailsNameTheFieldsAnUpdateWouldChange) {
    m_definition.transferMode = definition::TransferMode::UpdateClear;
    // Schulz starts with City "Alt" and Title "Dr.", which UpdateClear empties or replaces.
    m_archive.addItems({"Schulz"});
    ASSERT_EQ(run(true, m_archive.root() / "dry.json"), 0) << m_err.str();
    const std::string out = m_out.str();
    EXPECT_NE(out.find("update\tSchulz\tTitle: \"Dr.\" -> \"\"; City: \"Alt\" -> \"Bonn\"; PreferredType"),
              std::string::npos)
        << out;
    // The second Meier row updates the Meier that the first row would create, so the prediction
    // carries its own earlier records forward.
    EXPECT_NE(out.find("\nupdate\tMeier\tCity: \"Köln\" -> \"Hamburg\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ncreate\tMeier\n"), std::string::npos) << out;
}

TEST_F(DryRunTest, ADryRunCreatesAndChangesNoFile) {
    m_definition.transferMode = definition::TransferMode::UpdateKeep;
    // The report goes beside the root so that writing it does not show up in filesUnder.
    const auto report = m_archive.root().parent_path() / "dry.json";
    m_archive.addItems({"Meier"});
    // Both rounds use the same archive; the second adds the log of a killed run, which the dry run
    // must read without copying it into the archive file.
    for (const bool afterKilledRun : {false, true}) {
        SCOPED_TRACE(afterKilledRun ? "after a killed run" : "in a root where no run wrote a log yet");
        if (afterKilledRun) {
            saveAndGetKilled(m_archive, {"Schulz"});
        }
        const auto before = filesUnder(m_archive.root());
        ASSERT_EQ(run(true, report), 0) << m_err.str();
        EXPECT_EQ(filesUnder(m_archive.root()), before);
        // Row 1 updates the prefilled Meier, row 4 updates it again and row 5 creates Neu; Schulz
        // is created unless the killed run's log already holds it.
        EXPECT_EQ(actions(readJson(report)),
                  (std::vector<std::string>{"update Meier", afterKilledRun ? "update Schulz" : "create Schulz",
                                            "update Meier", "create Neu"}));
    }
}

TEST_F(DryRunTest, APredictionReadsOneStateOfTheArchiveWhileAnotherRunWrites) {
    m_definition.transferMode = definition::TransferMode::UpdateKeep;
    m_archive.addItems({"Meier", "Schulz"});
    const auto report = m_archive.root().parent_path() / "dry.json";
    for (const bool afterKilledRun : {false, true}) {
        SCOPED_TRACE(afterKilledRun ? "with a log left by a killed run" : "with everything in the archive file");
        if (afterKilledRun) {
            m_archive.addItems({"Meier", "Schulz"}); // the writer deleted the first Meier
            saveAndGetKilled(m_archive, {"Fremd"});
        }
        ASSERT_EQ(run(true, report), 0) << m_err.str();
        // The prediction with no other writer, to compare against.
        const auto alone = actions(readJson(report));

        WriterMeanwhile writer(m_archive);
        // The writer deletes and creates between the run reading the Subjects and fetching the
        // items; the prediction must still come from one state of the archive.
        ASSERT_EQ(run(true, report, {}, &writer), 0) << m_err.str();
        ASSERT_TRUE(writer.written());
        EXPECT_EQ(actions(readJson(report)), alone);
    }
}

TEST_F(DryRunTest, TheReportTellsAFailedAndAStoppedRun) {
    const auto report = m_archive.root() / "report.json";
    // An archive that does not exist makes the real run fail with status 1.
    m_definition.archive = "ARCHIVE/USER/nowhere";
    EXPECT_EQ(run(false, report), 1);
    Json json = readJson(report);
    EXPECT_EQ(json["format"], "korvex-run-report/1");
    EXPECT_EQ(json["end"]["state"], "failed");
    EXPECT_NE(json["end"]["error"]["number"], 0);
    EXPECT_FALSE(json["end"]["error"]["text"].get<std::string>().empty());
    // The detail names the archive that could not be opened.
    EXPECT_NE(json["end"]["error"]["detail"].get<std::string>().find("nowhere"), std::string::npos);
    EXPECT_EQ(json["dataSource"]["dsn"], "Kunden");
    // The text PASSWORT must not occur anywhere in the report.
    EXPECT_EQ(json.dump().find("PASSWORT"), std::string::npos);

    m_definition.archive = ArchiveFixture::kArchive;
    m_definition.password = "geheim-42";
    int asked = 0;
    // The stop check returns 0 for its first three calls and SIGTERM from the fourth on, so the
    // run ends with 128 + SIGTERM having created fewer than four items.
    EXPECT_EQ(run(false, report, [&asked] { return ++asked > 3 ? SIGTERM : 0; }), 128 + SIGTERM);
    json = readJson(report);
    EXPECT_EQ(json["end"]["state"], "stopped");
    EXPECT_EQ(json["end"]["by"], "SIGTERM");
    EXPECT_LT(json["counts"]["created"].get<int>(), 4);
    // The password set on the definition must not occur anywhere in the report.
    EXPECT_EQ(json.dump().find("geheim-42"), std::string::npos) << "never the password";
}

TEST_F(DryRunTest, EachRecordIsOneLineWhateverItsValuesHold) {
    m_odbc.addSqliteSource("Sonder", {"create table ADRESSEN (NR integer, NAME text, ORT text)",
                                      "insert into ADRESSEN values (1, 'Tab' || char(9) || 'Name', 'Köln')",
                                      "insert into ADRESSEN values (2, 'Zeile' || char(13, 10) || 'Bruch', 'Bonn')"});
    m_definition.dsn = "Sonder";
    // The Sonder table has no TYP column for the category rule to read.
    m_definition.categoryRules = {};
    const auto report = m_archive.root() / "dry.json";
    ASSERT_EQ(run(true, report), 0) << m_err.str();
    // The text output escapes a tab as \t and CR LF as \r\n so each record takes one line.
    EXPECT_TRUE(m_out.str().ends_with("\ncreate\tTab\\tName\ncreate\tZeile\\r\\nBruch\n")) << m_out.str();
    const Json json = readJson(report);
    EXPECT_EQ(json["records"][1]["displayName"], "Zeile\r\nBruch") << "the report keeps the true value";
}

TEST_F(DryRunTest, AStoppedDryRunSaysItWroteNothing) {
    int asked = 0;
    EXPECT_EQ(run(true, m_archive.root() / "dry.json", [&asked] { return ++asked > 3 ? SIGTERM : 0; }), 128 + SIGTERM);
    // A stopped dry run names its signal and states that it wrote nothing.
    EXPECT_EQ(m_err.str(), "korvex: dry run stopped by SIGTERM; nothing was written\n");
}

TEST_F(DryRunTest, UpdatesThatChangeNothingAreCountedApartAndLeftOutOfTheSummary) {
    m_definition.categoryRules = {};
    m_definition.preferredAddress.clear();
    // A real run fills the archive first, so the dry run that follows finds every item.
    ASSERT_EQ(run(false, m_archive.root() / "real.json"), 0) << m_err.str();
    const auto report = m_archive.root() / "dry.json";
    ASSERT_EQ(run(true, report), 0) << m_err.str();
    // Meier is found twice and moves between Köln and Hamburg; Schulz and Neu stay as they are.
    const Json json = readJson(report);
    EXPECT_EQ(json["prediction"]["change"], 2);
    EXPECT_EQ(json["prediction"]["unchanged"], 2);
    // The prediction splits four found items into 2 changes and 2 unchanged, while the real run's
    // count puts all four under updated.
    EXPECT_EQ(json["counts"]["updated"], 4) << "the real run counts every item found";
    const std::string out = m_out.str();
    EXPECT_NE(out.find("  would change:     2\n  unchanged:        2"), std::string::npos) << out;
    // An update that changes nothing gets no detail line.
    EXPECT_EQ(out.find("update\tSchulz"), std::string::npos) << out;
    EXPECT_NE(out.find("update\tMeier\tCity"), std::string::npos) << out;
}

} // namespace
