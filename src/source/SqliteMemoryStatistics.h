#pragma once

namespace korvex::source {

// Asks the process's SQLite to keep no memory statistics. The SQLite driver and the archive store
// share one SQLite library, whose statistics take one process-wide mutex on every allocation: with the
// source read on a thread of its own, the two threads would take turns on it for every value. Works
// only before SQLite's first use in the process (later it changes nothing), so Connection::Connect
// calls it, and a program that opens an archive before any data source calls it first.
void stopSqliteMemoryStatistics() noexcept;

} // namespace korvex::source
