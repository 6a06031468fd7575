// The main window's enabled-state rules, without widgets.
#include "windowrules/WindowState.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using korvex::windowrules::Control;
using korvex::windowrules::ListSelection;
using korvex::windowrules::WindowState;

namespace {

// Casts each index below kControlCount to a Control and collects the names of those that are
// enabled. The expected sets therefore list every enabled control by name, not just the ones a
// test cares about.
std::set<std::string> enabledControls(const WindowState& state) {
    std::set<std::string> names;
    for (std::size_t i = 0; i < korvex::windowrules::kControlCount; ++i) {
        const auto control = static_cast<Control>(i);
        if (state.isEnabled(control)) {
            names.emplace(korvex::windowrules::controlName(control));
        }
    }
    return names;
}

// The only controls enabled in a fresh state: the login fields.
const std::set<std::string> kLogin = {"Combo2", "Text2", "Text3"};

// Everything a complete connect unlocks, with Disconnect.
const std::set<std::string> kConnected = {
    "Command2", "Command10", "Command11", "Command13", "List1",   "List2",   "List3",   "List4",   "Text4",
    "Text5",    "Combo1",    "Frame1",    "Option1",   "Option2", "Option3", "Label1",  "Label2",  "Label8",
    "Label9",   "Label11",   "Label12",   "Label13",   "Label14", "Label15", "Label18", "Label19", "Label20"};

// Drives a state through the full connect order: start panel hidden, a non-empty data source
// chosen, the connection opened, then the connect completed.
WindowState connected() {
    WindowState state;
    state.hideStartPanel();
    state.chooseDataSource("Kunden");
    state.connectionOpened();
    state.connectCompleted();
    return state;
}

} // namespace

TEST(WindowStateTest, AtStartOnlyTheLoginFieldsAreEnabledAndTheStartPanelIsShown) {
    const WindowState state;
    EXPECT_EQ(enabledControls(state), kLogin);
    EXPECT_TRUE(state.startPanelShown());
    EXPECT_FALSE(state.connectionOpen());
}

TEST(WindowStateTest, ChoosingADataSourceArmsConnectOnlyForANonEmptyText) {
    WindowState state;
    state.chooseDataSource("Kunden");
    EXPECT_TRUE(state.isEnabled(Control::Command1));
    state.chooseDataSource("");
    EXPECT_FALSE(state.isEnabled(Control::Command1));
}

TEST(WindowStateTest, ACompleteConnectUnlocksTheWorkingControlsAndLocksTheLogin) {
    EXPECT_EQ(enabledControls(connected()), kConnected);
}

// connectCompleted is skipped, so the working controls stay locked and only Command2 joins the
// login fields, while the connection already counts as open.
TEST(WindowStateTest, AConnectThatFailsAfterOpeningLeavesOnlyDisconnectEnabled) {
    WindowState state;
    state.chooseDataSource("Kunden");
    state.connectionOpened();
    std::set<std::string> expected = kLogin;
    expected.insert("Command2");
    EXPECT_EQ(enabledControls(state), expected);
    EXPECT_TRUE(state.connectionOpen());
}

// Hiding the start panel before disconnecting checks that disconnected shows it again, rather than
// the panel simply never having been hidden.
TEST(WindowStateTest, DisconnectFromTheHalfConnectedStateReturnsToTheStart) {
    WindowState state;
    state.chooseDataSource("Kunden");
    state.connectionOpened();
    state.hideStartPanel();
    state.disconnected();
    EXPECT_EQ(enabledControls(state), kLogin);
    EXPECT_TRUE(state.startPanelShown());
    EXPECT_FALSE(state.connectionOpen());
}

// Command5, enabled after linked, stays on through disconnected, while Command3 and Command14,
// enabled by the clicks, go back off.
TEST(WindowStateTest, DisconnectLocksTheLinkButtonsButKeepsTheTransferButton) {
    WindowState state = connected();
    state.fieldClicked({true, true, true});
    state.linkClicked({true, true, true});
    state.linked();
    state.disconnected();
    std::set<std::string> expected = kLogin;
    expected.insert("Command5");
    EXPECT_EQ(enabledControls(state), expected);
}

// One click rule: the handler called through a member pointer, the selection it receives, and the
// buttons expected on afterwards. By the case names, the three selection flags read as column,
// field and link.
struct ClickCase {
    const char* name;
    void (WindowState::*click)(const ListSelection&);
    ListSelection selection;
    std::vector<std::string> enabled; // of Command3, Command4, Command13, Command14
};

class WindowStateClickTest : public ::testing::TestWithParam<ClickCase> {};

TEST_P(WindowStateClickTest, ClicksEnableTheLinkButtonsBySelection) {
    WindowState state;
    (state.*GetParam().click)(GetParam().selection);
    std::vector<std::string> enabled;
    // The expected lists must follow this loop's order, since the vectors are compared element by
    // element.
    for (const Control button : {Control::Command3, Control::Command4, Control::Command13, Control::Command14}) {
        if (state.isEnabled(button)) {
            enabled.emplace_back(korvex::windowrules::controlName(button));
        }
    }
    EXPECT_EQ(enabled, GetParam().enabled);
}

// The lambda turns each case's name into its test name, so the names must stay unique and contain
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, WindowStateClickTest,
    ::testing::Values(
        ClickCase{"ColumnAlone", &WindowState::columnClicked, {true, false, false}, {"Command13"}},
        ClickCase{"ColumnAndField", &WindowState::columnClicked, {true, true, false}, {"Command3"}},
        ClickCase{"ColumnFieldLink", &WindowState::columnClicked, {true, true, true}, {"Command3", "Command14"}},
        ClickCase{"ColumnNothing", &WindowState::columnClicked, {false, true, true}, {}},
        ClickCase{"FieldAlone", &WindowState::fieldClicked, {false, true, false}, {}},
        ClickCase{"FieldAndColumn", &WindowState::fieldClicked, {true, true, false}, {"Command3"}},
        ClickCase{"FieldAll", &WindowState::fieldClicked, {true, true, true}, {"Command3", "Command14"}},
        ClickCase{"LinkAlone", &WindowState::linkClicked, {false, false, true}, {"Command4"}},
        ClickCase{"LinkAll", &WindowState::linkClicked, {true, true, true}, {"Command4", "Command14"}},
        ClickCase{"LinkNothing", &WindowState::linkClicked, {true, true, false}, {}}),
    [](const ::testing::TestParamInfo<ClickCase>& row) { return std::string(row.param.name); });

// Clicks only ever switch buttons on: later clicks with nothing selected leave Command3 and
// Command14 enabled.
TEST(WindowStateTest, ClicksNeverDisableAButton) {
    WindowState state = connected();
    state.fieldClicked({true, true, true});
    state.linkClicked({false, false, false});
    state.columnClicked({false, false, false});
    EXPECT_TRUE(state.isEnabled(Control::Command3));
    EXPECT_TRUE(state.isEnabled(Control::Command14));
}

struct UnlinkCase {
    const char* name;
    std::size_t linksLeft;
    bool transferEnabled;
};

class WindowStateUnlinkTest : public ::testing::TestWithParam<UnlinkCase> {};

// After unlinked, Command4 and Command14 are off whatever the count. Command5 stays on only while
// linksLeft is above zero, so 1 link left keeps it on and 0 turns it off.
TEST_P(WindowStateUnlinkTest, UnlinkLocksTheEntryButtonsAndArmsTheTransferWhileLinksRemain) {
    WindowState state = connected();
    state.linked();
    state.linkClicked({true, true, true});
    state.unlinked(GetParam().linksLeft);
    EXPECT_FALSE(state.isEnabled(Control::Command4));
    EXPECT_FALSE(state.isEnabled(Control::Command14));
    EXPECT_EQ(state.isEnabled(Control::Command5), GetParam().transferEnabled);
}

INSTANTIATE_TEST_SUITE_P(Rules, WindowStateUnlinkTest,
                         ::testing::Values(UnlinkCase{"LastEntry", 0, false}, UnlinkCase{"OneOfTwo", 1, true}),
                         [](const ::testing::TestParamInfo<UnlinkCase>& row) { return std::string(row.param.name); });

// The combined or edited entry is replaced, so no entry is selected and nothing is left to unlink.
TEST(WindowStateTest, CombiningLocksBothEntryButtons) {
    WindowState state = connected();
    state.linkClicked({true, true, true});
    state.combined();
    EXPECT_FALSE(state.isEnabled(Control::Command14));
    EXPECT_FALSE(state.isEnabled(Control::Command4));
}
