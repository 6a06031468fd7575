#pragma once

#include <string>

namespace korvex::archive {

// What browsing a server found: an archive to pick, or a container to look into.
struct Place {
    std::string address;     // what the archive box takes (an archive), or what to browse next
    std::string displayName; // the server's name for it; may be empty
    bool isArchive = true;
};

} // namespace korvex::archive
