#pragma once

#include <string>

namespace korvex::archive {

// What the server keeping an archive says of itself, for the system information box and reports;
// never a login or a password.
struct ArchiveDescription {
    std::string kind; // the caption: "CardDAV"
    std::string text; // the server's own words and the archive's address
};

} // namespace korvex::archive
