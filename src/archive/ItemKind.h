#pragma once

#include <cstdint>

namespace korvex::archive {

// The two kinds of item the program writes: addresses into the destination archive, and the log item
// of each run into the log archive.
enum class ItemKind : std::int32_t {
    Address = 1,
    Log = 2,
};

} // namespace korvex::archive
