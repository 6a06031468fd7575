#pragma once

#include <string>
#include <string_view>

namespace korvex::source {

// `name` in double quotes, an embedded double quote doubled.
std::string quoteIdentifier(std::string_view name);

// The statement a preview or a transfer runs: the statement box as written when it holds anything
// (blanks count), else "select * from " and the selected table, quoted when `datenbank` is not empty.
std::string effectiveStatement(std::string_view statementBox, std::string_view selectedTable,
                               std::string_view datenbank);

// The four insertions of the statement box's pop-up menu; each appends at the end.
std::string appendDatabaseName(std::string_view statement, std::string_view selectedTable); // "Datenbankname"
std::string appendSelect(std::string_view statement);                                       // "select"
std::string appendSelectFrom(std::string_view statement);                                   // "select * from"
std::string appendWhere(std::string_view statement);                                        // "where"

} // namespace korvex::source
