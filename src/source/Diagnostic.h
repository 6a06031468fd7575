#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::source {

// One diagnostic record of the driver manager or the driver.
struct Diagnostic {
    std::string sqlState; // five characters, e.g. "42P01"
    std::int32_t nativeCode = 0;
    std::string message; // UTF-8, embedded NULs removed

    bool operator==(const Diagnostic&) const = default;
};

// "message (SQLSTATE 42P01, native 1)", records joined by "; ".
std::string describe(const std::vector<Diagnostic>& diagnostics);

} // namespace korvex::source
