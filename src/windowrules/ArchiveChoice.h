#pragma once

#include <string>
#include <string_view>

namespace korvex::windowrules {

// The archive box's text for a folder picked in the archive chooser: the server's own root, "/", and
// the picked path from its first "ARCHIVE" on (found without regard to letter case, kept in the
// path's own case), or the whole picked path when it names no ARCHIVE. The folder may be reached
// under another path on this machine than on the server; only the tail is the archive's name.
std::string archiveBoxText(std::string_view davidRoot, std::string_view pickedFolder);

} // namespace korvex::windowrules
