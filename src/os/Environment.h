#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvex::os {

// Reads an environment variable; unset gives nullopt. Injected so tests never see the real home.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> processEnvironment(const char* name);

// An XDG base folder: $variable when it holds an absolute path (relative values are invalid by the
// XDG rules), else `belowHome` under $HOME; nullopt when neither is set.
std::optional<std::filesystem::path> xdgBaseFolder(const EnvironmentLookup& environment, const char* variable,
                                                   const std::filesystem::path& belowHome);

} // namespace korvex::os
