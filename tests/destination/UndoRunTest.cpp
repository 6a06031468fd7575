// Undoing the last run of a definition, in the local store and in Radicale: what was there before the
// run comes back exactly, and what someone changed since is named and left alone.
#include "DestinationRun.h"

#include <csignal>
#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

using namespace korvex;
using namespace korvex::desttest;

namespace {

class UndoRunTest : public DestinationRunTest {};

TEST_P(UndoRunTest, UndoPutsBackWhatARunCreatedUpdatedAndRemoved) {
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto before = snapshot();
    sql("update kunden set ORT = 'Köln', NAME = 'Kunde Zwei GmbH' where NR = 'K2'");
    sql("insert into kunden values ('K21', 'Kunde 21', 'Ulm')");
    sql("delete from kunden where NR = 'K20'");
    ASSERT_EQ(run(), 0) << m_err.str();
    ASSERT_NE(snapshot(), before);

    ASSERT_EQ(undo(true), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("would restore:    "), std::string::npos) << m_out.str();
    EXPECT_NE(snapshot(), before) << "a dry run of the undo changes nothing";

    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("left alone:       0"), std::string::npos) << m_out.str();
    EXPECT_EQ(snapshot(), before);

    // The run before is next: it created every item.
    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_TRUE(snapshot().empty()) << m_out.str();
    EXPECT_EQ(undo(), 1) << "no run is left to undo";
    EXPECT_NE(m_err.str().find("no run of the definition"), std::string::npos) << m_err.str();
}

TEST_P(UndoRunTest, UndoOfATransferModeOneRunBringsBackWhatItDeleted) {
    ASSERT_EQ(run(), 0) << m_err.str();
    addByHand("Von Hand");
    const auto before = snapshot();
    definition::Definition emptying = m_definition;
    emptying.removeMissing = false;
    emptying.transferMode = definition::TransferMode::DeleteExisting;
    sql("update kunden set ORT = 'Neu'");
    ASSERT_EQ(run(emptying), 0) << m_err.str();
    ASSERT_EQ(contents().count("Von Hand"), 0u);
    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_EQ(snapshot(), before);
}

TEST_P(UndoRunTest, AnItemChangedSinceTheRunIsNamedAndLeftAlone) {
    ASSERT_EQ(run(), 0) << m_err.str();
    sql("update kunden set ORT = 'Köln' where NR in ('K1', 'K2')");
    ASSERT_EQ(run(), 0) << m_err.str();
    editByHand("Kunde 2", "Von Hand geändert");
    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("left alone\tKunde 2\n"), std::string::npos) << m_out.str();
    const auto items = contents();
    EXPECT_EQ(items.at("Kunde 1"), "Bonn");
    EXPECT_EQ(items.at("Kunde 2"), "Von Hand geändert");
}

TEST_P(UndoRunTest, ARunThatChangedNothingIsUndoneByRestoringNothing) {
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto before = snapshot();
    ASSERT_EQ(run(), 0) << m_err.str(); // the source is as it was: no item changes
    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("restored:         0\n"), std::string::npos) << m_out.str();
    EXPECT_EQ(snapshot(), before) << "the run before is not undone in its place";
}

TEST_P(UndoRunTest, OnlyTheNewestRunsAreKeptAndEachCanBeUndoneInTurn) {
    m_definition.journalRuns = 2;
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto afterFirst = snapshot();
    sql("update kunden set ORT = 'Ulm' where NR = 'K1'");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto afterSecond = snapshot();
    sql("update kunden set ORT = 'Jena' where NR in ('K1', 'K2')");
    ASSERT_EQ(run(), 0) << m_err.str();

    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_EQ(snapshot(), afterSecond);
    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_EQ(snapshot(), afterFirst);
    EXPECT_EQ(undo(), 1) << "the first run is no longer kept";
    EXPECT_EQ(snapshot(), afterFirst);
}

// Keeping one run prunes every earlier row before the run writes its own.
TEST_P(UndoRunTest, AJournalOfOneRunStillUndoesThatRun) {
    m_definition.journalRuns = 1;
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto afterFirst = snapshot();
    sql("update kunden set ORT = 'Ulm' where NR in ('K1', 'K2')");
    ASSERT_EQ(run(), 0) << m_err.str();
    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("restored:         2\n"), std::string::npos) << m_out.str();
    EXPECT_EQ(snapshot(), afterFirst);
}

INSTANTIATE_TEST_SUITE_P(Destinations, UndoRunTest,
                         ::testing::Values(Destination{"LocalStore", nullptr},
                                           Destination{"Radicale", "KORVEX_RADICALE_URL"},
                                           Destination{"Memory", nullptr, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// A run killed in the middle: the local archive holds each change with its journal entry or neither;
// the address book's journal holds each change before it is sent. Either way undoing the run still puts
// everything back.
class UndoAfterCrashTest : public DestinationRunTest {};

TEST_P(UndoAfterCrashTest, ARunKilledMidwayIsUndoneCompletely) {
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto before = snapshot();
    // Locally, past the first commit points; on the server, while its writes are still in flight.
    const bool local = GetParam().urlVariable == nullptr;
    const int last = local ? 2600 : 180;
    const int killAt = local ? 2000 : 60;
    sql("insert into kunden with recursive n(i) as (select 100 union all select i + 1 from n where i < " +
        std::to_string(last) + ") select 'K' || i, 'Kunde ' || i, 'Berlin' from n");
    sql("update kunden set ORT = 'Hamburg' where NR in ('K1', 'K2', 'K3')");

    class Killing : public transfer::TransferObserver {
    public:
        explicit Killing(int at) : m_at(at) {}
        bool yield() override {
            if (++m_records == m_at) {
                ::raise(SIGKILL);
            }
            return true;
        }

    private:
        int m_at;
        int m_records = 0;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Killing killing(killAt);
        definition::Definition keepAll = m_definition;
        keepAll.removeMissing = false;
        const int ended = run(keepAll, false, false, &killing);
        std::fputs(m_err.str().c_str(), stderr); // the run ended on its own: why
        ::_exit(ended == 0 ? 3 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_LT(itemCount(), last - 100 + 21) << "the run did not get to its end";
    ASSERT_GT(itemCount(), 20) << "some of the run reached the archive";

    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Destinations, UndoAfterCrashTest,
                         ::testing::Values(Destination{"LocalStore", nullptr},
                                           Destination{"Radicale", "KORVEX_RADICALE_URL"}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
