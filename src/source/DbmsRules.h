#pragma once

#include <array>
#include <string>
#include <string_view>

namespace korvex::source {

// How the columns of a chosen table are read.
enum class ColumnRule {
    TableName,       // "select * from " + the name as given
    QuotedTableName, // "select * from " + the name in double quotes
    SelectFrom,      // "select * from " + the name as given, sent as a text statement
    DedazudCatalogue // DEDAZUD's own column catalogue, by table id
};

// One row of the DBMS rule table: which catalogue rows a system lists and how its columns are read.
struct RuleRow {
    int number;
    std::string_view identification; // DBMS name or version text; empty for the two catch-all rows
    bool hidesSystemTables;          // rows typed "SYSTEM TABLE" (or of no type) are not listed
    ColumnRule columnRule;
    bool quotesTableNames = false;       // the effective statement quotes the table name
    bool showsTableScanProgress = false; // the scan window shows each table and the running count
    bool readsDedazudCatalogue = false;  // the data source's own systable query instead of SQLTables
    bool passesEmptyTableName = false;   // with no table chosen, asks the driver anyway (and reports its error)
};

inline constexpr std::string_view kDedazudDsn = "DEDAZUD";

inline constexpr std::array<RuleRow, 21> kRuleRows = {{
    {1, "ACCESS", true, ColumnRule::TableName},
    {2, "EXCEL", true, ColumnRule::TableName},
    {3, "DBASE", false, ColumnRule::TableName},
    {4, "TEXT", false, ColumnRule::TableName},
    {5, "Microsoft SQL Server", true, ColumnRule::TableName},
    {6, "InterBase", true, ColumnRule::TableName, false, false, false, true},
    {7, "INTERBASE", true, ColumnRule::TableName},
    {8, "PARADOX", true, ColumnRule::TableName},
    {9, "Visual FoxPro", false, ColumnRule::TableName},
    {10, "MySQL", true, ColumnRule::TableName},
    {11, "CL 30 ODBC Treiber", true, ColumnRule::QuotedTableName, true},
    {12, "01.40.0000", true, ColumnRule::QuotedTableName},
    {13, "02.30.0030", true, ColumnRule::QuotedTableName},
    {14, "09.02.0010", true, ColumnRule::QuotedTableName},
    {15, "08.01.0000 Oracle8i Release 8.1.7.4.1 - Production", true, ColumnRule::QuotedTableName},
    {16, "07.00.0000", true, ColumnRule::QuotedTableName},
    {17, "Firebird / InterBase(r)", true, ColumnRule::QuotedTableName},
    {18, "04.00.0000", true, ColumnRule::SelectFrom},
    {19, "Microsoft Business Solutions-Navision", true, ColumnRule::QuotedTableName, false, true},
    {20, "", true, ColumnRule::TableName},
    {21, "", false, ColumnRule::DedazudCatalogue, false, false, true},
}};

// The first row (in table order) whose text equals the DBMS name or the DBMS version text, exactly and
// case-sensitively; otherwise row 21 for the data source "DEDAZUD" and row 20 for any other.
const RuleRow& identifyDbms(std::string_view dbmsName, std::string_view dbmsVersion, std::string_view dsn);

} // namespace korvex::source
