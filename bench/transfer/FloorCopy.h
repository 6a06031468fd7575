#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace korvex::bench {

// The floor of a transfer: runs `statement` through the raw ODBC API, fetches its rows in bound column
// arrays and inserts them into a new table of the SQLite file `target` with a prepared statement, in
// transactions of 1,000 rows (WAL, synchronous=NORMAL). Returns the number of rows copied.
std::int64_t floorCopy(const std::string& connectionString, const std::string& statement,
                       const std::filesystem::path& target);

// The same floor with its two halves overlapped by hand: a thread fetches rowsets into a ring of
// bound arrays (four waiting at most) while the calling thread inserts the rowsets before them.
std::int64_t overlappedFloorCopy(const std::string& connectionString, const std::string& statement,
                                 const std::filesystem::path& target);

} // namespace korvex::bench
