#pragma once

#include "os/Environment.h"
#include "ui/MainWindow.h"

#include <optional>
#include <string>

namespace korvex::ui {

// Why the window cannot open in this environment: a one-line message when neither a display server
// (DISPLAY, WAYLAND_DISPLAY) nor a Qt platform of its own (QT_QPA_PLATFORM) is named, or when the
// display server named does not answer; nullopt otherwise. Asked before Qt is started, which would
// abort without a display.
std::optional<std::string> missingDisplay(const os::EnvironmentLookup& environment);

// The look the window is laid out and measured with, whatever the desktop's theme, and the program's icon.
void prepareApplicationStyle();

// Opens the main window and runs until it is closed; the exit status. With a definition file in
// `batch` the window runs it as BatchMode with the display switch does.
int runWindow(int argc, char** argv, WindowContext context, const runs::RunOptions& batch = {});

} // namespace korvex::ui
