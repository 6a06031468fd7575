#pragma once

#include "source/DbmsRules.h"
#include "source/Statement.h"
#include "source/TableCatalogue.h"

#include <string>
#include <vector>

namespace korvex::source {

class Connection;

// The statement whose result columns are the columns of `table` under `row`, the name as tableReference
// gives it where the row does not quote it itself. For DEDAZUD it has one parameter marker, the table id.
std::string columnStatement(const RuleRow& row, const std::string& table, const IdentifierQuoting& quoting);

// The columns of `table` by the rule row of the connection's system, in result order, without reading
// the table's rows. An empty name lists nothing, except under a row that passes it on ("InterBase").
// DEDAZUD reads its column catalogue by the table's id; a table without an id is an unknown table.
std::vector<std::string> listColumns(Connection& connection, const TableCatalogue& catalogue, const std::string& table);

} // namespace korvex::source
