// The journal of runs: what undoing a run of the local store puts back. Runs through the transfer
// are tested with both destinations in tests/destination.
#include "OneArchiveTest.h"

#include "localstore/ItemRecord.h"
#include "localstore/SqliteConnection.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace korvex::localstore::test {
namespace {

using core::AddressProperty;

using StoreJournalTest = OneArchiveTest;

// A run's journal records its own changes only: what the same session changes after the run ended
// (a next run keeping no journal) is no change of the run, and undoing the run leaves it alone.
TEST_F(StoreJournalTest, ChangesAfterARunsJournalEndedAreNotTheRuns) {
    saveItems({"A"});
    auto session = m_root.logon();
    auto store = archive(*session);
    const auto setCity = [&](const char* city) {
        auto item = store->AllItems()->item(0);
        item->SetProperty(AddressProperty::City, city);
        item->Save();
    };
    store->BeginJournal("run.def", 5);
    setCity("Köln");
    store->BeginJournal("next.def", 0);
    setCity("Berlin");
    const david::UndoOutcome outcome = store->UndoLastRun("run.def", false);
    EXPECT_EQ(outcome.restored, 0);
    EXPECT_EQ(outcome.leftAlone, (std::vector<std::string>{"A"}));
    EXPECT_EQ(store->AllItems()->item(0)->Property(AddressProperty::City), core::Value("Berlin"));
    session->Logoff();
}

// Undoing a run takes back exactly the items it created: not one another program created between
// two of them, and not one it created and deleted again.
TEST_F(StoreJournalTest, UndoRemovesTheItemsTheRunCreatedAndNoneBetweenThem) {
    saveItems({"before"});
    auto session = m_root.logon();
    auto store = archive(*session);
    const auto create = [&](const char* name) {
        auto item = store->AllItems()->NewItem(david::ItemKind::Address);
        item->SetDisplayName(name);
        item->Save();
    };
    store->BeginJournal("run.def", 5);
    create("first");
    create("created and deleted");
    session->Commit();
    saveItems({"another program's"});
    create("after it");
    auto items = store->AllItems();
    items->item(2)->Delete();
    session->Commit();
    EXPECT_EQ(displayNames(*store->AllItems()),
              (std::vector<std::string>{"before", "first", "another program's", "after it"}));
    const david::UndoOutcome outcome = store->UndoLastRun("run.def", false);
    EXPECT_EQ(outcome.restored, 2);
    EXPECT_TRUE(outcome.leftAlone.empty());
    EXPECT_EQ(displayNames(*store->AllItems()), (std::vector<std::string>{"before", "another program's"}));
    session->Logoff();
}

// Every kind of value an item holds comes back from the journal as it was, type and all, whichever
// statement changed it (parameter: the statement for any set of fields).
class StoreJournalValuesTest : public OneArchiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreJournalValuesTest, UndoRestoresEveryKindOfValue) {
    const auto values = valuesOfEveryKind();
    {
        auto session = m_root.logon();
        auto item = archive(*session)->AllItems()->NewItem(david::ItemKind::Address);
        item->SetDisplayName("Meier");
        for (const auto& [property, value] : values) {
            if (!value.isNull()) {
                item->SetProperty(property, value);
            }
        }
        item->Save();
        session->Logoff();
    }
    auto session = m_root.logon();
    auto store = archive(*session);
    store->BeginJournal("run.def", 5);
    if (GetParam()) {
        changeAsManySetsOfFieldsAsAreKept(*store->AllItems()); // items the undo takes back
    }
    {
        auto item = store->AllItems()->item(0);
        for (const auto& entry : values) {
            item->SetProperty(entry.first, core::Value("überschrieben"));
        }
        item->SetProperty(AddressProperty::EMail, core::Value("neu@example.org"));
        item->Save();
    }
    session->Commit();
    const auto created = GetParam() ? static_cast<std::int64_t>(ArchiveDatabase::kUpdateStatementsKept) : 0;
    EXPECT_EQ(store->UndoLastRun("run.def", false).restored, 1 + created);
    EXPECT_EQ(store->AllItems()->Count(), 1);
    const auto item = store->AllItems()->item(0);
    for (const auto& [property, value] : values) {
        EXPECT_EQ(item->Property(property), value) << static_cast<int>(property);
    }
    EXPECT_TRUE(item->Property(AddressProperty::EMail).isNull());
    session->Logoff();
}

INSTANTIATE_TEST_SUITE_P(StatementKinds, StoreJournalValuesTest, ::testing::Bool(), statementKindName);

// A journal written by the previous version keeps a row per change; its last run is still undone.
TEST_F(StoreJournalTest, ARunKeptByThePreviousVersionIsStillUndone) {
    saveItems({"A", "C"});
    {
        SqliteConnection db(m_folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
        db.exec("CREATE TABLE journal_runs (run INTEGER PRIMARY KEY, first_row INTEGER NOT NULL, started TEXT NOT "
                "NULL, definition TEXT NOT NULL, undone INTEGER NOT NULL DEFAULT 0)");
        const std::string columns = recordColumnList();
        db.exec(("CREATE TABLE journal_items (run INTEGER NOT NULL, id INTEGER NOT NULL, action INTEGER NOT NULL, "
                 "revision INTEGER, prior_revision INTEGER, " +
                 columns + ")")
                    .c_str());
        db.exec("INSERT INTO journal_runs (first_row, started, definition) VALUES (1, '2026-12-01T02:00:00Z', "
                "'old.def')");
        // As it wrote them: the prior row before each update or deletion.
        db.exec(("INSERT INTO journal_items (run, id, action, revision, prior_revision, " + columns +
                 ") SELECT 1, id, 2, Revision + 1, Revision, " + columns + " FROM items WHERE Subject = 'A'")
                    .c_str());
        db.exec(("INSERT INTO journal_items (run, id, action, revision, prior_revision, " + columns +
                 ") SELECT 1, id, 3, NULL, Revision, " + columns + " FROM items WHERE Subject = 'C'")
                    .c_str());
    }
    {
        // The run itself, as that version made it.
        auto session = m_root.logon();
        auto items = archive(*session)->AllItems();
        auto a = items->item(0);
        a->SetProperty(AddressProperty::City, "Köln");
        a->Save();
        items->item(1)->Delete();
        auto b = items->NewItem(david::ItemKind::Address);
        b->SetDisplayName("B");
        b->Save();
        session->Logoff();
    }
    {
        SqliteConnection db(m_folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
        db.exec("INSERT INTO journal_items (run, id, action, revision) SELECT 1, id, 1, 0 FROM items WHERE Subject = "
                "'B'");
    }
    auto session = m_root.logon();
    auto store = archive(*session);
    const david::UndoOutcome outcome = store->UndoLastRun("old.def", false);
    EXPECT_EQ(outcome.started, "2026-12-01T02:00:00Z");
    EXPECT_EQ(outcome.restored, 3);
    const auto items = store->AllItems();
    EXPECT_EQ(displayNames(*items), (std::vector<std::string>{"A", "C"}));
    for (std::int64_t i = 0; i < items->Count(); ++i) {
        EXPECT_TRUE(items->item(i)->Property(AddressProperty::City).isNull()) << i;
    }
    session->Logoff();
}

} // namespace
} // namespace korvex::localstore::test
