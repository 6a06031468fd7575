// The journal of runs: what undoing a run of the local store puts back. Runs through the transfer
// are tested with both destinations in tests/destination.
#include "OneArchiveTest.h"

#include "backends/local/ItemRecord.h"
#include "sqlite/Connection.h"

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
    auto session = m_root.open();
    auto store = archive(*session);
    const auto setCity = [&](const char* city) {
        auto item = store->allItems()->item(0);
        item->setProperty(AddressProperty::City, city);
        item->save();
    };
    store->beginJournal("run.def", 5);
    setCity("Köln");
    store->beginJournal("next.def", 0);
    setCity("Berlin");
    const archive::UndoOutcome outcome = store->undoLastRun("run.def", false);
    EXPECT_EQ(outcome.restored, 0);
    EXPECT_EQ(outcome.leftAlone, (std::vector<std::string>{"A"}));
    EXPECT_EQ(store->allItems()->item(0)->property(AddressProperty::City), core::Value("Berlin"));
    session->close();
}

// Undoing a run takes back exactly the items it created: not one another program created between
// two of them, and not one it created and deleted again.
TEST_F(StoreJournalTest, UndoRemovesTheItemsTheRunCreatedAndNoneBetweenThem) {
    saveItems({"before"});
    auto session = m_root.open();
    auto store = archive(*session);
    const auto create = [&](const char* name) {
        auto item = store->allItems()->newItem(archive::ItemKind::Address);
        item->setDisplayName(name);
        item->save();
    };
    store->beginJournal("run.def", 5);
    create("first");
    create("created and deleted");
    session->commit();
    saveItems({"another program's"});
    create("after it");
    auto items = store->allItems();
    items->item(2)->remove();
    session->commit();
    EXPECT_EQ(displayNames(*store->allItems()),
              (std::vector<std::string>{"before", "first", "another program's", "after it"}));
    const archive::UndoOutcome outcome = store->undoLastRun("run.def", false);
    EXPECT_EQ(outcome.restored, 2);
    EXPECT_TRUE(outcome.leftAlone.empty());
    EXPECT_EQ(displayNames(*store->allItems()), (std::vector<std::string>{"before", "another program's"}));
    session->close();
}

// Every kind of value an item holds comes back from the journal as it was, type and all, whichever
// statement changed it (parameter: the statement for any set of fields).
class StoreJournalValuesTest : public OneArchiveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(StoreJournalValuesTest, UndoRestoresEveryKindOfValue) {
    const auto values = valuesOfEveryKind();
    {
        auto session = m_root.open();
        auto item = archive(*session)->allItems()->newItem(archive::ItemKind::Address);
        item->setDisplayName("Meier");
        for (const auto& [property, value] : values) {
            if (!value.isNull()) {
                item->setProperty(property, value);
            }
        }
        item->save();
        session->close();
    }
    auto session = m_root.open();
    auto store = archive(*session);
    store->beginJournal("run.def", 5);
    if (GetParam()) {
        changeAsManySetsOfFieldsAsAreKept(*store->allItems()); // items the undo takes back
    }
    {
        auto item = store->allItems()->item(0);
        for (const auto& entry : values) {
            item->setProperty(entry.first, core::Value("überschrieben"));
        }
        item->setProperty(AddressProperty::EMail, core::Value("neu@example.org"));
        item->save();
    }
    session->commit();
    const auto created = GetParam() ? static_cast<std::int64_t>(ArchiveDatabase::kUpdateStatementsKept) : 0;
    EXPECT_EQ(store->undoLastRun("run.def", false).restored, 1 + created);
    EXPECT_EQ(store->allItems()->count(), 1);
    const auto item = store->allItems()->item(0);
    for (const auto& [property, value] : values) {
        EXPECT_EQ(item->property(property), value) << static_cast<int>(property);
    }
    EXPECT_TRUE(item->property(AddressProperty::EMail).isNull());
    session->close();
}

INSTANTIATE_TEST_SUITE_P(StatementKinds, StoreJournalValuesTest, ::testing::Bool(), statementKindName);

// A journal written by the previous version keeps a row per change; its last run is still undone.
TEST_F(StoreJournalTest, ARunKeptByThePreviousVersionIsStillUndone) {
    saveItems({"A", "C"});
    {
        sqlite::Connection db(m_folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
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
        auto session = m_root.open();
        auto items = archive(*session)->allItems();
        auto a = items->item(0);
        a->setProperty(AddressProperty::City, "Köln");
        a->save();
        items->item(1)->remove();
        auto b = items->newItem(archive::ItemKind::Address);
        b->setDisplayName("B");
        b->save();
        session->close();
    }
    {
        sqlite::Connection db(m_folder / kArchiveFileName, SQLITE_OPEN_READWRITE);
        db.exec("INSERT INTO journal_items (run, id, action, revision) SELECT 1, id, 1, 0 FROM items WHERE Subject = "
                "'B'");
    }
    auto session = m_root.open();
    auto store = archive(*session);
    const archive::UndoOutcome outcome = store->undoLastRun("old.def", false);
    EXPECT_EQ(outcome.started, "2026-12-01T02:00:00Z");
    EXPECT_EQ(outcome.restored, 3);
    const auto items = store->allItems();
    EXPECT_EQ(displayNames(*items), (std::vector<std::string>{"A", "C"}));
    for (std::int64_t i = 0; i < items->count(); ++i) {
        EXPECT_TRUE(items->item(i)->property(AddressProperty::City).isNull()) << i;
    }
    session->close();
}

} // namespace
} // namespace korvex::localstore::test
