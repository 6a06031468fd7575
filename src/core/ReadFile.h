#pragma once

#include <filesystem>
#include <string>

namespace korvex::core {

// The whole file as bytes. Throws core::Error: errors::FileNotFound when it does not exist,
// errors::FileAccess when it cannot be read; the detail names the path and the system's reason.
std::string readWholeFile(const std::filesystem::path& path);

} // namespace korvex::core
