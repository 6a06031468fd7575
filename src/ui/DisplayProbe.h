#pragma once

#include "os/Environment.h"

#include <optional>
#include <string>

namespace korvex::ui {

// Whether the display server that DISPLAY or WAYLAND_DISPLAY names accepts a connection: a variable
// left set after the session ended (a scheduled run after logout) names a server that is gone, and Qt
// aborts when it cannot connect. Asked before Qt starts; a connection attempt waits at most a second.
// The name of the first variable that is set but answers nothing, or nullopt when one answers or none is set.
std::optional<std::string> silentDisplay(const os::EnvironmentLookup& environment);

} // namespace korvex::ui
