// Runs with a key column and the removal, into the local store and into Radicale, read back through
// the David interface: both destinations must behave alike.
#include "DestinationRun.h"
#include "core/LocaleGuard.h"

#include "transfer/RecordKeys.h"

using namespace korvex;
using namespace korvex::desttest;

namespace {

// Adds nothing to the fixture of its own: each test below starts from the fixture's definition and
// source table and runs once for each destination listed at the end of the file.
class KeyedRunTest : public DestinationRunTest {};

// The first run creates the 20 items; the second must find the item of K2 by its key rather than
// by its name. The counts show that all 20 keyed records are reported as updated and none as
// created, not only the renamed one.
TEST_P(KeyedRunTest, ARenamedRecordUpdatesItsItemInPlace) {
    ASSERT_EQ(run(), 0) << m_err.str();
    sql("update kunden set NAME = 'Kunde Zwei GmbH', ORT = 'Köln' where NR = 'K2'");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto items = contents();
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(items.count("Kunde 2"), 0u) << "the old name is gone, not left beside a new item";
    EXPECT_EQ(items.at("Kunde Zwei GmbH"), "Köln");
    EXPECT_EQ(report()["counts"]["created"], 0);
    EXPECT_EQ(report()["counts"]["updated"], 20);
}

TEST_P(KeyedRunTest, ItemsWrittenBeforeTheKeyAreTakenOverNotDuplicated) {
    // This first run writes the same 20 items without a key.
    definition::Definition unkeyed = m_definition;
    unkeyed.keyColumn.clear();
    // Removal is switched off as well, because a definition that removes without a key is refused
    // (see the test of missing key columns below).
    unkeyed.removeMissing = false;
    ASSERT_EQ(run(unkeyed), 0) << m_err.str();
    ASSERT_EQ(run(), 0) << m_err.str();
    // The keyed run finds the 20 unkeyed items and reports all 20 as updated, so the count stays
    // at 20 rather than 40.
    EXPECT_EQ(itemCount(), 20);
    EXPECT_EQ(report()["counts"]["updated"], 20);
    // Taken over, they are the definition's now: a rename follows the key.
    sql("update kunden set NAME = 'Kunde Drei AG' where NR = 'K3'");
    ASSERT_EQ(run(), 0) << m_err.str();
    EXPECT_EQ(contents().count("Kunde 3"), 0u);
}

// A definition with its own SQL statement reads the same records whether its data source lists its
// table or not (a listing that fails, a view dropped from it): its items must be found either way.
// Items an earlier version marked with the table as well are taken over, never duplicated, and
// never removed, since another definition may have had that mark.
TEST_P(KeyedRunTest, AnSqlDefinitionKnowsItsItemsWithOrWithoutItsTable) {
    // The 20 items are written by hand with the older mark, one for each of the source keys K1 to
    // K20. The item keyed K99 has no source record.
    const std::string formerMark = *transfer::formerDefinitionMark(m_definition);
    for (int n = 1; n <= 20; ++n) {
        addByHand("Kunde " + std::to_string(n), transfer::recordKeyText(formerMark, "K" + std::to_string(n)));
    }
    addByHand("Alter Kunde", transfer::recordKeyText(formerMark, "K99"));
    // All 20 are taken over as updates. The K99 item is not deleted, even though its key is
    // missing from the source.
    ASSERT_EQ(run(), 0) << m_err.str();
    EXPECT_EQ(report()["counts"]["created"], 0);
    EXPECT_EQ(report()["counts"]["updated"], 20);
    EXPECT_EQ(report()["counts"]["deleted"], 0);

    // Without its table the definition still finds the same items. This gives 21 in all: the 20
    // taken over plus the one left alone.
    m_definition.table.clear();
    sql("update kunden set ORT = 'Köln' where NR = 'K5'");
    ASSERT_EQ(run(), 0) << m_err.str();
    EXPECT_EQ(report()["counts"]["created"], 0);
    const auto items = contents();
    EXPECT_EQ(items.size(), 21u);
    EXPECT_EQ(items.at("Kunde 5"), "Köln");
    EXPECT_EQ(items.count("Alter Kunde"), 1u);
}

TEST_P(KeyedRunTest, RemovalDeletesOnlyThisDefinitionsItemsWhoseKeyLeftTheSource) {
    ASSERT_EQ(run(), 0) << m_err.str();
    // A second definition writes into the same archive, so there are items that carry another
    // definition's mark.
    definition::Definition suppliers = m_definition;
    suppliers.table = "lieferanten";
    suppliers.sql = "select * from lieferanten";
    suppliers.keyColumn = "ID";
    suppliers.links = {"(NAME)>(Display_Name)"};
    ASSERT_EQ(run(suppliers), 0) << m_err.str();
    addByHand("Von Hand");

    sql("delete from kunden where NR = 'K7'");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto items = contents();
    EXPECT_EQ(items.count("Kunde 7"), 0u);
    EXPECT_EQ(items.count("Von Hand"), 1u) << "an item made by hand is never removed";
    EXPECT_EQ(items.count("Lieferant Eins"), 1u) << "another definition's item is never removed";
    // Worked from the counts: 20 customers minus K7 is 19, plus the item made by hand, plus the
    // one supplier item, gives 21.
    EXPECT_EQ(items.size(), 21u);
    const auto written = report();
    EXPECT_EQ(written["counts"]["deleted"], 1);
    // The search matches the exact serialized text, so it depends on the order of the record's
    // fields as well as their values.
    EXPECT_NE(written["records"].dump().find(R"({"action":"delete","displayName":"Kunde 7"})"), std::string::npos)
        << written["records"].dump();
}

TEST_P(KeyedRunTest, ARemovalOverTheLimitOrOfEverythingIsRefusedUnlessAllowed) {
    ASSERT_EQ(run(), 0) << m_err.str();

    // 3 of 20 items is 15 %, which is above the default 10 %, so the whole run fails with 1 and
    // nothing at all is deleted.
    sql("delete from kunden where NR in ('K1', 'K2', 'K3')"); // 15 % of 20, over the default 10 %
    EXPECT_EQ(run(), 1);
    EXPECT_NE(m_err.str().find("would delete 3 of the 20 items"), std::string::npos) << m_err.str();
    EXPECT_EQ(itemCount(), 20) << "nothing was deleted";

    definition::Definition generous = m_definition;
    // With a limit of 20 %, the same 3 deletions are allowed and 20 items become 17.
    generous.removalLimitPercent = 20;
    ASSERT_EQ(run(generous), 0) << m_err.str();
    EXPECT_EQ(itemCount(), 17);

    // A source that now holds other records only (a wrong view, say) would empty the archive.
    sql("update kunden set NR = 'X' || NR");
    // The limit is met and still the run is refused, because a deletion of every item has its own
    // check. The 17 new records are still created, so the archive holds 34 items.
    EXPECT_EQ(run(generous), 1);
    EXPECT_NE(m_err.str().find("would delete all 17 items"), std::string::npos) << m_err.str();
    EXPECT_EQ(report()["counts"]["deleted"], 0);
    EXPECT_EQ(report()["counts"]["created"], 17) << "only the deletion is refused";
    EXPECT_EQ(itemCount(), 34);
    // The third argument, passed as true here, lets the same run delete all 17 old items, which
    // brings the archive back to 17.
    EXPECT_EQ(run(generous, false, true), 0) << m_err.str();
    EXPECT_EQ(report()["counts"]["deleted"], 17);
    EXPECT_EQ(itemCount(), 17);
}

TEST_P(KeyedRunTest, ARunWhoseSourceFailedWasEmptyOrWasStoppedDeletesNothing) {
    ASSERT_EQ(run(), 0) << m_err.str();

    definition::Definition broken = m_definition;
    broken.sql = "select * from kunden_view_that_broke";
    // A statement that fails must not be taken as an empty source.
    EXPECT_EQ(run(broken), 1);

    sql("delete from kunden");
    EXPECT_EQ(run(), 1) << "a statement that selects nothing is an error";
    EXPECT_EQ(itemCount(), 20);

    // Only K1 is back in the source, so 19 item keys are missing. A stopped run must still delete
    // none of them, even with the third argument set that allowed a full deletion above.
    sql("insert into kunden values ('K1', 'Kunde 1', 'Bonn')");
    StoppingObserver stopping(2);
    EXPECT_NE(run(m_definition, false, true, &stopping), 0) << "stopped before its end";
    EXPECT_EQ(itemCount(), 20);
}

TEST_P(KeyedRunTest, EmptyAndRepeatedKeysAreLeftAloneAndNamed) {
    // A NULL key and a second K5 make 22 source rows for 20 items.
    sql("insert into kunden values (NULL, 'Ohne Schlüssel', 'Ulm')");
    sql("insert into kunden values ('K5', 'Doppelt', 'Ulm')");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto items = contents();
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(items.count("Ohne Schlüssel"), 0u);
    // The test accepts either of the two K5 records, so it does not fix which one wins.
    EXPECT_EQ(items.count("Doppelt") + items.count("Kunde 5"), 1u) << "one item for the key K5";
    const auto written = report();
    EXPECT_EQ(written["counts"]["skipped"]["emptyKey"], 1);
    EXPECT_EQ(written["counts"]["skipped"]["duplicateKey"], 1);
    const std::string records = written["records"].dump();
    EXPECT_NE(records.find(R"("displayName":"Ohne Schlüssel","key":"","reason":"emptyKey")"), std::string::npos)
        << records;
    EXPECT_NE(records.find(R"("key":"K5","reason":"duplicateKey")"), std::string::npos) << records;
}

TEST_P(KeyedRunTest, TheDryRunPredictsTheRemovalAndWritesNothing) {
    ASSERT_EQ(run(), 0) << m_err.str();
    sql("delete from kunden where NR = 'K9'");
    // The single true argument makes this a dry run. It reports one removal, names it in a
    // tab-separated line, and leaves all 20 items in place.
    ASSERT_EQ(run(true), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("would remove:     1"), std::string::npos) << m_out.str();
    EXPECT_NE(m_out.str().find("delete\tKunde 9"), std::string::npos) << m_out.str();
    EXPECT_EQ(itemCount(), 20);
}

TEST_P(KeyedRunTest, AMissingKeyColumnAndARemovalWithoutKeyAreClearErrors) {
    definition::Definition wrongColumn = m_definition;
    // The source has no column with this name.
    wrongColumn.keyColumn = "KUNDENNR";
    EXPECT_EQ(run(wrongColumn), 1);
    EXPECT_NE(m_err.str().find("the key column \"KUNDENNR\" is not among the columns"), std::string::npos)
        << m_err.str();
    definition::Definition withoutKey = m_definition;
    // The key is cleared while the removal stays on, which is the combination refused here.
    withoutKey.keyColumn.clear();
    EXPECT_EQ(run(withoutKey), 1);
    EXPECT_NE(m_err.str().find("ENTFERNEN=1 needs a key column"), std::string::npos) << m_err.str();
    // Both runs fail before anything is written, so the archive the fixture starts with stays
    // empty.
    EXPECT_TRUE(contents().empty());
}

// A stop asked for while the run waits for its last writes to settle (a CardDAV run's last commit
// point) comes before any removal: none is sent.
TEST_P(KeyedRunTest, AStopWhileTheLastWritesSettleRemovesNothing) {
    ASSERT_EQ(run(), 0) << m_err.str();
    sql("delete from kunden where NR in ('K3', 'K4')");
    class StopWhileSettling : public transfer::TransferObserver {
    public:
        // After K3 and K4 are deleted, 18 records remain, so 18 saves mean every surviving record
        // has been written.
        void itemSaved(const std::string&, bool) override { ++m_saved; }
        // The stop is requested at the first commit after the 18th save and stays set once it is
        // true.
        void committed() override { m_stop = m_stop || m_saved == 18; }
        // From that commit on, each yield asks the run to stop, which happens before it reaches
        // the two removals.
        bool yield() override { return !m_stop; }

    private:
        int m_saved = 0;
        bool m_stop = false;
    } stopping;
    EXPECT_EQ(run(m_definition, false, false, &stopping), 1);
    EXPECT_NE(m_err.str().find("before 2 of 2 items whose keys left the source were removed"), std::string::npos)
        << m_err.str();
    EXPECT_EQ(itemCount(), 20);
}

// A cron job and a desktop session run the same definition under different locales.
TEST_P(KeyedRunTest, ANumberKeyWrittenUnderOneLocaleIsFoundUnderAnother) {
    // Number keys of type REAL are used, where the key text comes from a value such as 12.5 rather
    // than from a string column.
    sql("create table preise (NR real, NAME text)");
    sql("insert into preise values (12.5, 'Halbe'), (7.25, 'Viertel')");
    m_definition.table = "preise";
    m_definition.sql = "select * from preise";
    m_definition.links = {"(NAME)>(Display_Name)"};
    {
        const korvex::testing::LocaleGuard c("C.UTF-8", {LC_NUMERIC, LC_TIME});
        ASSERT_EQ(run(), 0) << m_err.str();
    }
    // Under a German LC_NUMERIC, a number formatted by the locale reads 12,5 instead of 12.5. The
    // equal snapshots require the key text to be the same under both locales.
    const auto before = snapshot();
    ASSERT_EQ(before.size(), 2u);
    {
        const korvex::testing::LocaleGuard german(korvex::testing::kGermanLocale, {LC_NUMERIC, LC_TIME});
        ASSERT_EQ(run(), 0) << m_err.str();
    }
    EXPECT_EQ(snapshot(), before) << "neither duplicated nor removed";
}

// The lambda names each instance after its destination, for example
// KeyedRunTest/Destinations.ARenamedRecordUpdatesItsItemInPlace/Memory.
INSTANTIATE_TEST_SUITE_P(Destinations, KeyedRunTest,
                         ::testing::Values(Destination{"LocalStore", nullptr},
                                           Destination{"Radicale", "KORVEX_RADICALE_URL"},
                                           Destination{"Memory", nullptr, true}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
