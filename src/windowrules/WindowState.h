#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korvex::windowrules {

// The main window's controls whose enabled state the rules change; each is named as the window names it.
enum class Control {
    Command1,
    Command2,
    Command3,
    Command4,
    Command5,
    Command10,
    Command11,
    Command13,
    Command14,
    List1,
    List2,
    List3,
    List4,
    Text2,
    Text3,
    Text4,
    Text5,
    Combo1,
    Combo2,
    Frame1,
    Option1,
    Option2,
    Option3,
    Label1,
    Label2,
    Label8,
    Label9,
    Label11,
    Label12,
    Label13,
    Label14,
    Label15,
    Label18,
    Label19,
    Label20,
};

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::Label20) + 1;

// The control's name, which is also the window's object name for it.
std::string_view controlName(Control control);

// Which of the three lists have a selection: a selected line with a text that is not empty.
struct ListSelection {
    bool column = false; // List2
    bool field = false;  // List3
    bool link = false;   // List4
};

// The enabled-state rules of the main window, without widgets: start, connect (including the
// half-connected state after a connect that failed once the connection was open), disconnect, the
// start panel and the link buttons. The window applies isEnabled() to its controls after each event.
class WindowState {
public:
    WindowState();

    // A run in progress locks every control that could change the definition or start another run;
    // the progress captions stay as they are.
    bool isEnabled(Control control) const {
        return m_enabled[index(control)] && !(m_running && locksDuringRun(control));
    }
    bool running() const { return m_running; }
    bool startPanelShown() const { return m_startPanelShown; }
    bool connectionOpen() const { return m_connectionOpen; }

    // "Definition neu" and a loaded definition uncover the working controls.
    void hideStartPanel() { m_startPanelShown = false; }

    // A data source chosen from the list (or loaded) arms Connect when its text is not empty.
    void chooseDataSource(std::string_view dataSource);

    // The connection is open: Disconnect replaces Connect. A connect that fails after this point
    // stays here, half connected.
    void connectionOpened();
    // The tables and address fields are listed: the working controls unlock, the login fields lock.
    void connectCompleted();
    // Back to the start: every control of the connect locked again, the link buttons too, the start
    // panel shown. The transfer button keeps its state.
    void disconnected();

    // Clicks in the column, address-field and link lists only ever enable buttons.
    void columnClicked(const ListSelection& selection);
    void fieldClicked(const ListSelection& selection);
    void linkClicked(const ListSelection& selection);

    void linked();                                         // a link entry appended
    void unlinked(std::size_t linksLeft);                  // a link entry removed
    void combined();                                       // a column added to a link entry, or an entry edited by hand
    void transferArmed() { set(Control::Command5, true); } // a definition loaded with a connection

    // The states before the run come back when it ends, however it ends.
    void runStarted() { m_running = true; }
    void runEnded() { m_running = false; }

private:
    static std::size_t index(Control control) { return static_cast<std::size_t>(control); }
    void set(Control control, bool enabled) { m_enabled[index(control)] = enabled; }
    void setWorkingControls(bool enabled);
    void setLoginControls(bool enabled);
    static bool locksDuringRun(Control control);

    std::array<bool, kControlCount> m_enabled{};
    bool m_startPanelShown = true;
    bool m_connectionOpen = false;
    bool m_running = false;
};

} // namespace korvex::windowrules
