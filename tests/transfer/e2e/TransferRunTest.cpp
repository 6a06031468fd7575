/*
 * Runs TransferRun end to end from a five-row SQLite table into a local archive: the transfer
 * modes, error order, progress reports, cancelling, the log item and runs that overlap.
 * definition() builds the shared definition with three links, two category rules and a preferred
 * address; the fixture's run() wraps it in a request with the language "ENGLISH" and a definition
 * file path, and calls the fixture's one TransferRun. Observers carry everything back from a run:
 * counts, status lines, the end message, waits for a busy archive, and yield, which lets a test
 * cancel or act in the middle of a run.
 */
#include "TransferFixture.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "transfer/TransferRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace korvex;
using namespace korvex::transfer;
using korvex::core::Value;
using korvex::definition::TransferMode;
using korvex::transfer::testing::ArchiveFixture;
using korvex::transfer::testing::ItemView;

namespace {

// Records 2 and 3 have a NULL and an empty NAME and are skipped, so 3 of 5 are transferred;
// records 1 and 5 share "Meier" for matching; record 5's TYP has trailing blanks; table leer has
// no rows.
const std::vector<std::string> kAddresses = {
    "create table adr (NAME text, ORT text, GEBDAT date, TYP text, NR integer)",
    "insert into adr values ('Meier', 'Köln', '1970-01-31', 'Kunde', 1)",
    "insert into adr values (NULL, 'Nirgends', NULL, 'Kunde', 2)",
    "insert into adr values ('', 'Leer', NULL, 'Kunde', 3)",
    "insert into adr values ('Schulz', 'Łódź', NULL, 'Lieferant', 4)",
    "insert into adr values ('Meier', 'Bonn', '1980-12-24', 'Kunde   ', 5)",
    "create table leer (NAME text)",
};

// Rule 1 compares TYP exactly with "Kunde" and rule 2, with an empty field, always matches; so a
// Kunde row gets mask 1 | 2 = 3 and the Lieferant row gets 2.
definition::Definition definition(TransferMode mode) {
    definition::Definition d;
    d.dsn = "Adressen";
    d.table = "adr";
    d.sql = "select * from adr order by NR";
    d.links = {"(NAME)>(Display_Name)", "(ORT)>(Ort)", "(GEBDAT)>(Geburtsdatum)"};
    d.archive = ArchiveFixture::kArchive;
    d.transferMode = mode;
    d.preferredAddress = "2.eMail";
    d.categoryRules[0] = {"1", "TYP", "String", "Kunde", "0"};
    d.categoryRules[1] = {"1", "", "", "", ""};
    return d;
}

class TransferRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { odbctest::useUtf8Locale(); }

    void SetUp() override {
        m_odbc.addSqliteSource("Adressen", kAddresses);
        m_connection.connect("Adressen", "", "");
    }

    // The English language shows in the end message, and the definition file path shows in the log
    // item.
    TransferResult run(const definition::Definition& d, TransferObserver& observer) {
        TransferRequest request;
        request.definition = d;
        request.language = "ENGLISH";
        request.definitionFilePath = "/defs/kunden.def";
        return m_run.run(m_connection, m_archive.api(), request, observer);
    }
    TransferResult run(const definition::Definition& d) {
        TransferObserver quiet;
        return run(d, quiet);
    }

    // Returns the first item with that subject, or nullptr if there is none.
    static const ItemView* find(const std::vector<ItemView>& items, const std::string& subject) {
        const auto it =
            std::find_if(items.begin(), items.end(), [&](const ItemView& v) { return v.subject == subject; });
        return it == items.end() ? nullptr : &*it;
    }

    odbctest::OdbcSandbox m_odbc;
    source::Connection m_connection;
    ArchiveFixture m_archive;
    // One TransferRun for the whole fixture; the nested run in
    // ASecondRunCannotStartWhileOneIsGoing goes through this same object.
    TransferRun m_run;
};

// Mode 1 drops Meier and Zeta first, then writes Meier, Schulz and Meier again as three new items,
// in record order.
TEST_F(TransferRunTest, Mode1DeletesTheArchiveOnceThenWritesEveryRecord) {
    m_archive.addItems({"Meier", "Zeta"});
    const TransferResult result = run(definition(TransferMode::DeleteExisting));
    EXPECT_EQ(result.transferred, 3); // the records without a display name are skipped
    EXPECT_EQ(result.endMessage, "Data Transmission completely.3 Data records transfer.");
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].subject, "Meier");
    EXPECT_EQ(items[0].city, Value("Köln"));
    EXPECT_EQ(items[0].title, Value()) << "the old items are gone, not updated";
    EXPECT_EQ(items[1].subject, "Schulz");
    EXPECT_EQ(items[2].subject, "Meier") << "mode 1 never matches";
}

// Records 1 and 5 both update the existing "Meier", so the later one's Bonn and date win; "meier"
// and "Zeta" stay as they were; Schulz is added, making 4 items.
TEST_F(TransferRunTest, Mode2UpdatesMatchingItemsAndKeepsUnlinkedFields) {
    m_archive.addItems({"Meier", "meier", "Zeta"});
    EXPECT_EQ(run(definition(TransferMode::UpdateKeep)).transferred, 3);
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 4u);
    const ItemView& meier = items[0];
    EXPECT_EQ(meier.subject, "Meier");
    EXPECT_EQ(meier.city, Value("Bonn")) << "the second record with that name updates the same item";
    EXPECT_EQ(meier.birthday, Value(core::Date{1980, 12, 24})) << "a single date column stays a date";
    EXPECT_EQ(meier.title, Value("Dr.")) << "an unlinked field keeps its value in mode 2";
    EXPECT_EQ(meier.category, 3) << "Kunde with trailing blanks matches rule 1; rule 2 always";
    EXPECT_EQ(meier.preferredType, 5);
    EXPECT_EQ(items[1].city, Value("Alt")) << "letter case counts when matching";
    EXPECT_EQ(items[2].city, Value("Alt"));
    EXPECT_EQ(items[3].subject, "Schulz");
    EXPECT_EQ(items[3].city, Value("Łódź"));
    EXPECT_EQ(items[3].category, 2);
}

// The existing Meier is updated and Schulz is added; both end with an empty title, so Meier's
// "Dr." was cleared.
TEST_F(TransferRunTest, Mode3ClearsUnlinkedFields) {
    m_archive.addItems({"Meier"});
    run(definition(TransferMode::UpdateClear));
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].title, Value(""));
    EXPECT_EQ(items[1].title, Value(""));
}

// The second run matches both items of the first, so the count stays at 2.
TEST_F(TransferRunTest, RunningTwiceInMode2DoesNotDuplicate) {
    run(definition(TransferMode::UpdateKeep));
    run(definition(TransferMode::UpdateKeep));
    EXPECT_EQ(m_archive.items().size(), 2u);
}

// The error is 380 for the empty result, not an error for the missing archive, so the source is
// counted before the archive is opened.
TEST_F(TransferRunTest, NoRecordsIsError380BeforeTheServerIsTouched) {
    definition::Definition d = definition(TransferMode::DeleteExisting);
    d.sql = "select * from adr where NR > 100";
    d.archive = "ARCHIVE/DOES/NOT/EXIST";
    try {
        run(d);
        FAIL() << "expected error 380";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::InvalidPropertyValue);
    }
}

// STRASSE is not a column of adr; the error names it, and Meier and Zeta are still there, so links
// are checked before mode 1 deletes anything.
TEST_F(TransferRunTest, MissingColumnIsError3265AndMode1DeletesNothing) {
    m_archive.addItems({"Meier", "Zeta"});
    definition::Definition d = definition(TransferMode::DeleteExisting);
    d.links.push_back("(STRASSE)>(Strasse)");
    try {
        run(d);
        FAIL() << "expected error 3265";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ColumnNotFound);
        EXPECT_NE(error.detail().find("STRASSE"), std::string::npos);
    }
    EXPECT_EQ(m_archive.items().size(), 2u);
}

// With no SQL the statement comes from the table: adr gives 3 records, while the empty leer fails
// like any other empty result.
TEST_F(TransferRunTest, EffectiveStatementFromTheTable) {
    definition::Definition d = definition(TransferMode::UpdateKeep);
    d.sql.clear();
    EXPECT_EQ(run(d).transferred, 3);
    d.table = "leer";
    EXPECT_THROW(run(d), core::Error);
}

// writeLog adds one item to the TIC archive; its text joins a header, the definition file path,
// the count and the target archive with CRLF.
TEST_F(TransferRunTest, LogItemInTheTic) {
    definition::Definition d = definition(TransferMode::UpdateKeep);
    d.writeLog = true;
    run(d);
    const auto texts = m_archive.ticTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Protokoll Korvex|ODBC-Definition: /defs/kunden.def\r\n3 Datensätze übertragen.\r\n"
                        "Zielarchiv TIC: ARCHIVE/USER/a");
}

class RecordingObserver : public TransferObserver {
public:
    // Keeps every range reported, not only the last one, so the test can check their order.
    void progressRange(std::int64_t maximum) override { ranges.push_back(maximum); }
    void status(const std::string& text, StatusColour colour) override { statuses.emplace_back(text, colour); }
    void transferred(std::int64_t count) override { lastCount = count; }
    void finished(const std::string& message) override { endMessage = message; }
    bool yield() override {
        ++yields;
        // Counts every yield and defers the decision to onYield when one is set, otherwise going
        // on.
        return onYield ? onYield() : true;
    }

    std::vector<std::int64_t> ranges;
    std::vector<std::pair<std::string, StatusColour>> statuses;
    std::int64_t lastCount = -1;
    std::string endMessage;
    int yields = 0;
    std::function<bool()> onYield;
};

TEST_F(TransferRunTest, ReportsProgressAndDeletions) {
    m_archive.addItems({"Alt1", "Alt2"});
    RecordingObserver observer;
    run(definition(TransferMode::DeleteExisting), observer);
    // 5 records counted, then 2 old items to delete, then the 5 records to transfer, skipped ones
    // included.
    EXPECT_EQ(observer.ranges, (std::vector<std::int64_t>{5, 2, 5}));
    ASSERT_GE(observer.statuses.size(), 3u);
    // Index 0 is the first deletion in red; index 2 is the first record saved, in green, after
    // Alt2's deletion.
    EXPECT_EQ(observer.statuses[0], std::make_pair(std::string("Alt1 wird gelöscht."), StatusColour::Red));
    EXPECT_EQ(observer.statuses[2], std::make_pair(std::string("Meier übertragen."), StatusColour::Green));
    EXPECT_EQ(observer.lastCount, 3);
    // 7 yields: the 2 deletions plus the 5 records.
    EXPECT_EQ(observer.yields, 2 + 5);
}

TEST_F(TransferRunTest, EndMessageComesBeforeTheLogIsWritten) {
    definition::Definition d = definition(TransferMode::UpdateKeep);
    d.writeLog = true;
    // A plain file where the TIC archive's store would be makes writing the log fail after the
    // transfer itself is done.
    std::ofstream(m_archive.root() / "TIC" / "items.db") << "no archive"; // the log cannot be written
    RecordingObserver observer;
    EXPECT_THROW(run(d, observer), core::Error);
    EXPECT_EQ(observer.endMessage, "Data Transmission completely.3 Data records transfer.");
    EXPECT_EQ(m_archive.items().size(), 2u);
}

TEST_F(TransferRunTest, CancelKeepsWhatWasSaved) {
    RecordingObserver observer;
    // Returns false once one item has been saved, so the run is cancelled right after Meier.
    observer.onYield = [&] { return observer.lastCount < 1; };
    try {
        run(definition(TransferMode::UpdateKeep), observer);
        FAIL() << "expected the run to be cancelled";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::Interrupted);
    }
    ASSERT_EQ(m_archive.items().size(), 1u);
    EXPECT_EQ(m_archive.items()[0].subject, "Meier");
}

TEST_F(TransferRunTest, ASecondRunCannotStartWhileOneIsGoing) {
    RecordingObserver observer;
    std::optional<int> nestedError;
    // The outer run's first yield tries a nested run on the same TransferRun; that must fail with
    // InvalidProcedureCall while the outer run still transfers its 3 records.
    observer.onYield = [&] {
        if (!nestedError) {
            try {
                run(definition(TransferMode::UpdateKeep));
                nestedError = 0;
            } catch (const core::Error& error) {
                nestedError = error.number();
            }
        }
        return true;
    };
    EXPECT_EQ(run(definition(TransferMode::UpdateKeep), observer).transferred, 3);
    EXPECT_EQ(nestedError, core::errors::InvalidProcedureCall);
    EXPECT_EQ(m_archive.items().size(), 2u);
}

// Observes a run on another thread: says when it waits for the archive.
class WaitingObserver : public TransferObserver {
public:
    // Stores the spelling it was given and sets waiting; the main thread polls waiting and ended
    // from another thread, which is why they are atomic.
    void waitingForArchive(const std::string& archive) override {
        waitedFor = archive;
        waiting = true;
    }
    // Returns false only when giveUp is set and the run has started waiting, so this observer can
    // cancel only a run that waits.
    bool yield() override { return !giveUp || !waiting; }

    std::atomic<bool> waiting = false;
    std::atomic<bool> giveUp = false;
    std::atomic<bool> ended = false;
    std::string waitedFor;
};

TEST_F(TransferRunTest, OverlappingRunsIntoOneArchiveWaitAndWriteEveryItemOnce) {
    // The link makes ARCHIVE/alias/a name the same folder as ARCHIVE/USER/a.
    std::filesystem::create_directory_symlink(m_archive.root() / "ARCHIVE" / "USER",
                                              m_archive.root() / "ARCHIVE" / "alias");
    // Every spelling leads to the one archive, so every run waits for the one before it.
    const std::vector<std::string> spellings = {"ARCHIVE/USER/a/", "ARCHIVE/USER/x/../a", "ARCHIVE/alias/a",
                                                (m_archive.root() / "ARCHIVE/USER/a").string()};
    std::vector<std::unique_ptr<WaitingObserver>> observers;
    std::vector<std::optional<std::int64_t>> counts(spellings.size());
    observers.reserve(spellings.size());
    std::vector<std::thread> others;
    RecordingObserver first;
    // The first yield of the main run starts one thread per spelling and then blocks until each is
    // waiting or ended; once others is filled, later yields return at once.
    first.onYield = [&] {
        if (!others.empty()) {
            return true;
        }
        for (std::size_t i = 0; i < spellings.size(); ++i) {
            observers.push_back(std::make_unique<WaitingObserver>());
            others.emplace_back([&, i] {
                source::Connection connection;
                connection.connect("Adressen", "", "");
                // Each thread uses its own connection and its own LocalServer built from the
                // fixture's.
                localstore::LocalServer api(m_archive.api());
                definition::Definition d = definition(TransferMode::UpdateKeep);
                d.archive = spellings[i];
                TransferRequest request;
                request.definition = d;
                try {
                    counts[i] = TransferRun().run(connection, api, request, *observers[i]).transferred;
                } catch (const core::Error& error) {
                    ADD_FAILURE() << spellings[i] << ": " << error.detail();
                }
                // Set even when the run threw, so the wait loop above cannot hang on a thread that
                // failed.
                observers[i]->ended = true;
            });
        }
        // This run goes on only once all the others wait for it.
        for (const auto& observer : observers) {
            while (!observer->waiting && !observer->ended) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return true;
    };
    // All four runs waited for this one and then matched its items, so 2 items remain even though
    // five runs transferred 3 records each.
    EXPECT_EQ(run(definition(TransferMode::UpdateKeep), first).transferred, 3);
    for (auto& thread : others) {
        thread.join();
    }
    for (std::size_t i = 0; i < spellings.size(); ++i) {
        EXPECT_EQ(counts[i], 3) << spellings[i];
        EXPECT_EQ(observers[i]->waitedFor, spellings[i]);
    }
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 2u) << "Meier and Schulz, each once";
    EXPECT_EQ(items[0].subject, "Meier");
    EXPECT_EQ(items[1].subject, "Schulz");
}

TEST_F(TransferRunTest, ControlCharactersInTheArchivePathAreRefused) {
    m_archive.addItems({"Alt"});
    // The length 20 keeps the embedded \0 and the "/../b" after it; the second path ends in a
    // newline.
    for (const std::string& archive : {std::string("ARCHIVE/USER/a\0/../b", 20), std::string("ARCHIVE/USER/a\n")}) {
        definition::Definition d = definition(TransferMode::DeleteExisting);
        d.archive = archive;
        try {
            run(d);
            ADD_FAILURE() << "ran into " << archive;
        } catch (const core::Error& error) {
            EXPECT_EQ(error.detail().rfind("TAS: ", 0), 0u) << error.detail();
        }
    }
    // One item is left, so mode 1 deleted nothing for either path.
    ASSERT_EQ(m_archive.items().size(), 1u) << "nothing deleted or written";
}

TEST_F(TransferRunTest, SourceErrorsComeFirstAndLeaveTheArchiveFree) {
    // The archive is made ready while the source counts; a failing source must still be reported as
    // such, at once, without waiting for a run that holds the archive, and must not keep it.
    definition::Definition bad = definition(TransferMode::UpdateKeep);
    bad.sql = "select * from nirgendwo";
    definition::Definition missing = definition(TransferMode::UpdateKeep);
    missing.archive = "ARCHIVE/DOES/NOT/EXIST";
    // The test takes the archive's run lock itself, so a run that got as far as the archive would
    // have to wait.
    auto session = m_archive.api().open(archive::Access::Write);
    const auto archive = session->openArchive(ArchiveFixture::kArchive);
    {
        const auto held = archive->lockForRun([] { return true; });
        WaitingObserver observer;
        EXPECT_THROW(run(bad, observer), core::Error);
        // A bad statement fails without the observer ever being told to wait for the archive.
        EXPECT_FALSE(observer.waiting) << "waited for the archive before reporting the statement";
    }
    // With both a bad statement and a missing archive, the statement's error is the one reported.
    bad.archive = missing.archive;
    try {
        run(bad);
        ADD_FAILURE() << "expected the statement's error";
    } catch (const core::Error& error) {
        EXPECT_NE(error.detail().find("nirgendwo"), std::string::npos) << error.detail();
    }
    try {
        run(missing);
        ADD_FAILURE() << "expected the archive's error";
    } catch (const core::Error& error) {
        EXPECT_NE(error.detail().find("ARCHIVE/DOES/NOT/EXIST"), std::string::npos) << error.detail();
    }
    // Nothing of the failed runs holds the archive.
    EXPECT_NO_THROW(archive->lockForRun([] { return false; }));
    session->close();
}

TEST_F(TransferRunTest, ARunWaitingForTheArchiveCanBeCancelled) {
    auto session = m_archive.api().open(archive::Access::Write);
    // The lease holds the archive for the whole test, so the run must wait; giveUp then cancels it
    // while it waits.
    const auto lease = session->openArchive(ArchiveFixture::kArchive)->lockForRun([] { return true; });
    WaitingObserver observer;
    observer.giveUp = true;
    try {
        run(definition(TransferMode::DeleteExisting), observer);
        ADD_FAILURE() << "ran while another run held the archive";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::Interrupted) << error.detail();
    }
    EXPECT_TRUE(observer.waiting);
    session->close();
}

// 40,000 items go past 32,767, the largest signed 16-bit value; the last one is renamed Schulz, at
// index 39,999.
TEST_F(TransferRunTest, MatchesBeyondSixteenBitIndexes) {
    std::vector<std::string> names;
    for (int i = 0; i < 40000; ++i) {
        names.push_back("Alt " + std::to_string(i));
    }
    names.back() = "Schulz";
    m_archive.addItems(names);
    run(definition(TransferMode::UpdateKeep));
    const auto items = m_archive.items();
    ASSERT_EQ(items.size(), 40001u) << "Meier is new, Schulz was matched at index 39999";
    EXPECT_EQ(items[39999].city, Value("Łódź"));
    // Meier matches no existing item and is appended at index 40,000.
    EXPECT_EQ(items[40000].subject, "Meier");
}

} // namespace
