#pragma once

#include "source/DbmsRules.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvex::source {

class Connection;

// The tables of a connected data source, as the table list shows them.
struct TableCatalogue {
    std::vector<std::string> listed;                       // in catalogue order
    std::vector<std::pair<std::string, std::string>> rows; // per listed table: name and type (DEDAZUD: table id)
    std::int64_t count = 0;                                // tables listed; DEDAZUD: catalogue rows read
    bool quoteTableName = false;                           // the system's rule row puts the table name in double quotes
};

// Whether a catalogue row of `type` (none: a null type) is listed under `row`.
bool showsTable(const RuleRow& row, const std::optional<std::string>& type);

// Reads the catalogue by the rule row of the connection's system: SQLTables for rows 1 to 20, the
// data source's own systable query for DEDAZUD (row 21, only "FK_Kunde" and "FK_Lieferant"). Calls
// `progress` with each listed table and the running count. A catalogue of any size is listed.
TableCatalogue listTables(Connection& connection,
                          const std::function<void(const std::string& name, std::int64_t count)>& progress);

// DEDAZUD's table id of `table`: the last catalogue row of that name.
std::optional<std::string> findTableId(const TableCatalogue& catalogue, const std::string& table);

} // namespace korvex::source
