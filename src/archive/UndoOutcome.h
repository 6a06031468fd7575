#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::archive {

// What undoing a run did, or would do.
struct UndoOutcome {
    std::string started; // when the undone run began (ISO 8601, UTC)
    std::int64_t restored = 0;
    // Display names of the items the run changed that were changed again since (by another run, by
    // hand): they are left as they are now.
    std::vector<std::string> leftAlone;
};

} // namespace korvex::archive
