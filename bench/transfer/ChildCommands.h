#pragma once

#include <string>
#include <vector>

namespace korvex::bench {

// The programs the benchmark measures, each run by the benchmark itself in a process of its own:
//
//   --transfer sqlite|postgres DSN ROOT TABLE MODE [keyed|nojournal]
//                                                    Korvex's transfer of TABLE into the bench archive
//                                                    under the David root ROOT (keyed: with the display
//                                                    name as key column; nojournal: keeping no journal);
//                                                    prints the records copied
//   --floor sqlite|postgres DSN FILE TABLE           the bare loop into the SQLite file FILE; prints the rows
//   --floor-overlapped sqlite|postgres DSN FILE TABLE
//                                                    the same, fetching and inserting on two threads
//   --read sqlite|postgres DSN TABLE                 Korvex's reading (fetch and conversion) of TABLE
//                                                    alone, in turn; prints the records
//   --prefill sqlite|postgres DSN ROOT TABLE [keyed] saves one address item per even record of TABLE
//                                                    (keyed: each with the keyed transfer's record key)
//
// PostgreSQL logins come from the KORVEX_PG_* variables. Returns the exit status.
int runChildCommand(const std::vector<std::string>& arguments);

// The archive the transfer writes, below the David root.
inline constexpr const char* kBenchArchive = "ARCHIVE/BENCH/adressen";

// The ODBC connection string of the data source, with the login the variables give for PostgreSQL.
std::string connectionString(const std::string& kind, const std::string& dsn);

} // namespace korvex::bench
