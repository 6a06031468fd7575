// Undoing the last run of a definition, in the local store and in Radicale: what was there before the
// run comes back exactly, and what someone changed since is named and left alone.
#include "DestinationRun.h"

#include <csignal>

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
    core::Definition emptying = m_definition;
    emptying.removeMissing = false;
    emptying.transferMode = core::TransferMode::DeleteExisting;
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

INSTANTIATE_TEST_SUITE_P(Destinations, UndoRunTest,
                         ::testing::Values(Destination{"LocalStore", nullptr},
                                           Destination{"Radicale", "KORVEX_RADICALE_URL"}),
                         [](const auto& param) { return std::string(param.param.name); });

// A run killed in the middle: the local archive holds each change with its journal entry or neither,
// so undoing the run still puts everything back.
class UndoAfterCrashTest : public DestinationRunTest {};

TEST_P(UndoAfterCrashTest, ARunKilledMidwayIsUndoneCompletely) {
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto before = snapshot();
    sql("insert into kunden with recursive n(i) as (select 100 union all select i + 1 from n where i < 2600) "
        "select 'K' || i, 'Kunde ' || i, 'Berlin' from n");
    sql("update kunden set ORT = 'Hamburg' where NR in ('K1', 'K2', 'K3')");

    // Killed at the 2000th record: the first commit points are behind it, the rest of the run is not.
    class Killing : public transfer::TransferObserver {
    public:
        bool yield() override {
            if (++m_records == 2000) {
                ::raise(SIGKILL);
            }
            return true;
        }

    private:
        int m_records = 0;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Killing killing;
        core::Definition keepAll = m_definition;
        keepAll.removeMissing = false;
        run(keepAll, false, false, &killing);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const std::int64_t written = itemCount();
    ASSERT_GT(written, 20) << "some of the run was committed";
    ASSERT_LT(written, 2521) << "not all of it";

    ASSERT_EQ(undo(), 0) << m_err.str();
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(Destinations, UndoAfterCrashTest, ::testing::Values(Destination{"LocalStore", nullptr}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
