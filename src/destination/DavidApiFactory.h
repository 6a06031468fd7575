#pragma once

#include "david/DavidServer.h"

#include <filesystem>
#include <memory>

namespace korvex::destination {

// The David server the program runs against: the embedded default is the local archive store under
// the David root.
std::unique_ptr<david::DavidApi> createDavidApi();

// The David root the program's settings name (or the default), whether it exists or not.
std::filesystem::path davidRootFolder();

} // namespace korvex::destination
