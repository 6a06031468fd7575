#pragma once

#include "categories/CategoryCatalogue.h"
#include "os/Environment.h"

#include <filesystem>
#include <functional>

namespace korvex::carddav {

// What the CardDAV backend takes from where it runs; it keeps nothing of its own but its journal.
struct CardDavOptions {
    os::EnvironmentLookup environment = os::processEnvironment;
    // Where the journal of the address books' runs lives (asked at each session, as the folder may move).
    std::function<std::filesystem::path()> journalFolder;
    // The names of the 32 categories, the first first: a card keeps its categories by name.
    std::function<categories::CategoryNames()> categoryNames;
};

} // namespace korvex::carddav
