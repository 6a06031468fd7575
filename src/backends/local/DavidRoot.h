#pragma once

#include "backends/local/StoreOptions.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace korvex::localstore {

// The folders every David root holds.
constexpr std::string_view kCodeFolder = "CODE";       // DAVID.CAT
constexpr std::string_view kArchiveFolder = "ARCHIVE"; // address archives below it
constexpr std::string_view kTicFolder = "TIC";         // the information centre, an archive of its own

// Where the David root is, and whether it was named (KORVEX_DAVID_ROOT or StoreOptions::root) or is
// the default under the user's data folder.
struct DavidRootLocation {
    std::filesystem::path path;
    bool named = false;
    std::string origin; // how it was found, for messages
};

// KORVEX_DAVID_ROOT, else $XDG_DATA_HOME/korvex/david, else ~/.local/share/korvex/david.
DavidRootLocation locateDavidRoot(const StoreOptions& options);

// The root as a session uses it, canonical. The default root is created with its layout on first use;
// a named root must already exist with its layout, so a typo never makes a new, empty server.
std::filesystem::path openDavidRoot(const DavidRootLocation& location);

// Creates `root` (and its parents) with the layout; keeps whatever is already there. Returns it canonical.
std::filesystem::path createDavidRoot(const std::filesystem::path& root);

} // namespace korvex::localstore
