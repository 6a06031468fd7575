#pragma once

#include <string>
#include <string_view>

namespace korvex::source {

// `name` in double quotes, an embedded double quote doubled.
std::string quoteIdentifier(std::string_view name);

// How a data source folds the letter case of names written without quotes (SQL_IDENTIFIER_CASE).
enum class IdentifierCase {
    Upper,     // stored in upper case: "Kunden" must be quoted to keep its case
    Lower,     // stored in lower case (PostgreSQL)
    Sensitive, // kept and compared as written
    Mixed,     // kept as written, compared without case
};

struct IdentifierQuoting {
    std::string quote; // SQL_IDENTIFIER_QUOTE_CHAR; empty when the source has none
    IdentifierCase letterCase = IdentifierCase::Mixed;
};

// A table name as a statement names it. A plain name (letters, digits and underscores, not starting
// with a digit, in the letter case the source folds unquoted names to) stays as it is; any other name
// is quoted with the source's quote character, an embedded one doubled, so the name can never become
// part of the statement. Throws core::Error (errors::UnknownTable) when such a name must be quoted and
// the source has no quote character. An empty name stays empty.
std::string tableReference(std::string_view name, const IdentifierQuoting& quoting);

// The statement a preview or a transfer runs: the statement box as written when it holds anything
// (blanks count), else "select * from " and the selected table: in double quotes when
// `quoteTableName` (the data source's rule row says so), else as tableReference gives it.
std::string effectiveStatement(std::string_view statementBox, std::string_view selectedTable, bool quoteTableName,
                               const IdentifierQuoting& quoting);

// The statement the preview runs again on request: as effectiveStatement, but the table name is never
// put in double quotes for `quoteTableName`; it is quoted only where tableReference must.
std::string rerunStatement(std::string_view statementBox, std::string_view selectedTable,
                           const IdentifierQuoting& quoting);

// The four insertions of the statement box's pop-up menu; each appends at the end.
std::string appendDatabaseName(std::string_view statement, std::string_view selectedTable); // "Datenbankname"
std::string appendSelect(std::string_view statement);                                       // "select"
std::string appendSelectFrom(std::string_view statement);                                   // "select * from"
std::string appendWhere(std::string_view statement);                                        // "where"

} // namespace korvex::source
