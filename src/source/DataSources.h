#pragma once

#include <string>
#include <vector>

namespace korvex::source {

// Every data-source name the driver manager knows, user sources first, then system sources, in the
// driver manager's order. A name too long for the driver manager to connect to is listed whole.
// A failing driver manager gives a short or empty list, never an error.
std::vector<std::string> listDataSources();

} // namespace korvex::source
