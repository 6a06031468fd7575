/*
 * Reads the process environment and works out XDG base folders through an injectable lookup, so
 * callers can pass the real environment or a substitute.
 */
#include "os/Environment.h"

#include <cstdlib>

namespace korvex::os {

namespace fs = std::filesystem;

std::optional<std::string> processEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<fs::path> xdgBaseFolder(const EnvironmentLookup& environment, const char* variable,
                                      const fs::path& belowHome) {
    // An empty or relative value is not absolute, so the HOME fallback is used.
    if (const auto value = environment(variable); value && fs::path(*value).is_absolute()) {
        return fs::path(*value);
    }
    if (const auto home = environment("HOME"); home && !home->empty()) {
        return fs::path(*home) / belowHome;
    }
    return std::nullopt;
}

} // namespace korvex::os
