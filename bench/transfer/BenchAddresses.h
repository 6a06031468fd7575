#pragma once

#include "definition/Definition.h"

#include <string>
#include <vector>

namespace korvex::bench {

enum class Dialect { Sqlite, Postgres };

// The statements that fill a database with the small word tables the addresses are made of; run once
// per database before addressTable.
std::vector<std::string> wordTables();

// The statements that create `table` with `records` addresses of 24 columns: short German texts,
// some Null, one date column. The display-name column (ANZEIGENAME) is unique and ends in the
// record's number.
std::vector<std::string> addressTable(Dialect dialect, const std::string& table, int records);

// The statement that selects the display names of every second record (the even ones) of `table`.
std::string evenDisplayNames(const std::string& table);

// A definition that links all 24 columns (display name and the 23 properties) and copies `table`.
definition::Definition addressDefinition(const std::string& dsn, const std::string& table, const std::string& archive,
                                         definition::TransferMode mode);

} // namespace korvex::bench
