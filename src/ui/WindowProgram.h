#pragma once

#include "core/Environment.h"

#include <optional>
#include <string>

namespace korvex::ui {

// Why the window cannot open in this environment: a one-line message when neither a display server
// (DISPLAY, WAYLAND_DISPLAY) nor a Qt platform (QT_QPA_PLATFORM) is named; nullopt otherwise. Asked
// before Qt is started, which would abort without a display.
std::optional<std::string> missingDisplay(const core::EnvironmentLookup& environment);

// The look the window is laid out and measured with, whatever the desktop's theme.
void prepareApplicationStyle();

// Opens the main window for interactive use and runs until it is closed; the exit status.
int runWindow(int argc, char** argv, const std::string& language);

} // namespace korvex::ui
