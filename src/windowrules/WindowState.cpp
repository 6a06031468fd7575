/*
 * Keeps the main window's enabled flags as an array indexed by Control and changes them for each
 * event of connect, list clicks and linking. A separate running flag overrides them without
 * changing them: isEnabled combines both, so the flags in place before a run come back when
 * runEnded clears it. Controls are switched in groups (working and login) or one by one, and
 * controlName maps each to its object name.
 */
#include "windowrules/WindowState.h"

namespace korvex::windowrules {

namespace {

// Indexed by the enum's value, so the order must match Control's order exactly.
constexpr std::array<std::string_view, kControlCount> kNames = {
    "Command1", "Command2", "Command3", "Command4", "Command5", "Command10", "Command11", "Command13", "Command14",
    "List1",    "List2",    "List3",    "List4",    "Text2",    "Text3",     "Text4",     "Text5",     "Combo1",
    "Combo2",   "Frame1",   "Option1",  "Option2",  "Option3",  "Label1",    "Label2",    "Label8",    "Label9",
    "Label11",  "Label12",  "Label13",  "Label14",  "Label15",  "Label18",   "Label19",   "Label20",
};

// What a complete connect unlocks and a disconnect locks again.
constexpr Control kWorkingControls[] = {
    Control::Label1,    Control::Label2,    Control::Label8,  Control::Label9,  Control::Label11, Control::List1,
    Control::List2,     Control::List3,     Control::List4,   Control::Combo1,  Control::Frame1,  Control::Option1,
    Control::Option2,   Control::Option3,   Control::Text4,   Control::Text5,   Control::Label14, Control::Command10,
    Control::Command11, Control::Label15,   Control::Label12, Control::Label13, Control::Label18, Control::Label19,
    Control::Label20,   Control::Command13,
};

constexpr Control kLoginControls[] = {Control::Combo2, Control::Text2, Control::Text3};

} // namespace

std::string_view controlName(Control control) {
    return kNames[static_cast<std::size_t>(control)];
}

WindowState::WindowState() {
    // At start only the login fields (and the toolbar and menus, which no rule touches) can be used.
    setLoginControls(true);
}

void WindowState::setWorkingControls(bool enabled) {
    for (const Control control : kWorkingControls) {
        set(control, enabled);
    }
}

void WindowState::setLoginControls(bool enabled) {
    for (const Control control : kLoginControls) {
        set(control, enabled);
    }
}

// These five labels stay usable during a run; every other control locks.
bool WindowState::locksDuringRun(Control control) {
    switch (control) {
    case Control::Label12:
    case Control::Label13:
    case Control::Label18:
    case Control::Label19:
    case Control::Label20:
        return false;
    default:
        return true;
    }
}

// An empty source disarms Connect again.
void WindowState::chooseDataSource(std::string_view dataSource) {
    set(Control::Command1, !dataSource.empty());
}

// The working and login controls are not touched, so a connect failing after this leaves
// Disconnect enabled with the login fields still open.
void WindowState::connectionOpened() {
    m_connectionOpen = true;
    set(Control::Command2, true);
    set(Control::Command1, false);
}

void WindowState::connectCompleted() {
    setWorkingControls(true);
    setLoginControls(false);
}

// Command1 stays as connectionOpened left it, disabled, until chooseDataSource arms it again.
// Command5 keeps its state.
void WindowState::disconnected() {
    m_connectionOpen = false;
    for (const Control control : {Control::Command2, Control::Command3, Control::Command4, Control::Command14}) {
        set(control, false);
    }
    setWorkingControls(false);
    setLoginControls(true);
    m_startPanelShown = true;
}

void WindowState::columnClicked(const ListSelection& selection) {
    // With both column and field selected only Command3 is set, not Command13. Nothing is ever
    // disabled here.
    if (selection.column && selection.field) {
        set(Control::Command3, true);
    } else if (selection.column) {
        set(Control::Command13, true);
    }
    if (selection.column && selection.field && selection.link) {
        set(Control::Command14, true);
    }
}

void WindowState::fieldClicked(const ListSelection& selection) {
    if (selection.column && selection.field) {
        set(Control::Command3, true);
    }
    if (selection.column && selection.field && selection.link) {
        set(Control::Command14, true);
    }
}

void WindowState::linkClicked(const ListSelection& selection) {
    if (selection.column && selection.field && selection.link) {
        set(Control::Command14, true);
    }
    // A link selection alone is enough for Command4; Command14 needs all three lists.
    if (selection.link) {
        set(Control::Command4, true);
    }
}

void WindowState::linked() {
    set(Control::Command5, true);
}

// Removing the last link (linksLeft 0) disables the transfer button; any link left keeps it
// enabled.
void WindowState::unlinked(std::size_t linksLeft) {
    set(Control::Command4, false);
    set(Control::Command14, false);
    set(Control::Command5, linksLeft > 0);
}

void WindowState::combined() {
    // The entry the buttons were for is gone; nothing is selected any more.
    set(Control::Command4, false);
    set(Control::Command14, false);
}

} // namespace korvex::windowrules
