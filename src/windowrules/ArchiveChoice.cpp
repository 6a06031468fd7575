/*
 * Builds the archive box text from the server root and a picked folder, keeping the folder from
 * its first ARCHIVE on. The search ignores ASCII letter case.
 */
#include "windowrules/ArchiveChoice.h"

#include "encoding/AsciiCase.h"

#include <algorithm>

namespace korvex::windowrules {

std::string archiveBoxText(std::string_view davidRoot, std::string_view pickedFolder) {
    constexpr std::string_view kArchive = "ARCHIVE";
    const auto match = std::search(pickedFolder.begin(), pickedFolder.end(), kArchive.begin(), kArchive.end(),
                                   [](char a, char b) { return encoding::asciiLower(a) == encoding::asciiLower(b); });
    // When nothing matches, match is end and substr at the size gives an empty tail, not an
    // exception. Example: root "/srv" and "/mnt/x/Archive/K" give "/srv/Archive/K".
    const std::string_view tail = pickedFolder.substr(static_cast<std::size_t>(match - pickedFolder.begin()));
    const std::string_view kept = match == pickedFolder.end() ? pickedFolder : tail;
    return std::string(davidRoot) + "/" + std::string(kept);
}

} // namespace korvex::windowrules
