/*
 * Lists the column names of a table by the rule row of the connected system. Most rows build a
 * "select * from" statement and let Connection::describeColumns name its result columns without
 * reading rows. The DEDAZUD catalogue rule instead looks up the table's id and reads the
 * column_name column of syscolumn, with the id bound to the statement's one marker.
 */
#include "source/ColumnCatalogue.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/ValueText.h"
#include "source/Connection.h"
#include "source/Statement.h"

#include <charconv>

namespace korvex::source {

namespace {

// Integer ids go over as integers so that a typed id column compares them as such.
core::Value idParameter(const std::string& id) {
    // The whole text must parse: "42" goes as the integer 42, while "42a" and "" go as text.
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), number);
    if (error == std::errc() && end == id.data() + id.size() && !id.empty()) {
        return core::Value(number);
    }
    return core::Value(id);
}

std::vector<std::string> listDedazudColumns(Connection& connection, const TableCatalogue& catalogue, const RuleRow& row,
                                            const std::string& table) {
    // Without an id the catalogue query cannot be bound, so the table counts as unknown.
    const std::optional<std::string> id = findTableId(catalogue, table);
    if (!id) {
        throw core::Error(core::errors::UnknownTable, "no table id in the catalogue for " + table);
    }
    // Unlike the other rules, this one reads rows, one per column, in the order the catalogue
    // returns them.
    RecordSet columns = connection.execute(columnStatement(row, table, connection.identifiers()), {idParameter(*id)});
    const std::size_t nameColumn = columns.columnIndex("column_name");
    std::vector<std::string> names;
    while (columns.next()) {
        names.push_back(core::toText(columns.value(nameColumn)));
    }
    return names;
}

} // namespace

std::string columnStatement(const RuleRow& row, const std::string& table, const IdentifierQuoting& quoting) {
    switch (row.columnRule) {
    // Both rules name the table as tableReference gives it under the connection's quoting and
    // letter case.
    case ColumnRule::TableName:
    case ColumnRule::SelectFrom:
        return "select * from " + tableReference(table, quoting);
    case ColumnRule::QuotedTableName:
        // This rule quotes the name itself, whatever the connection's own quoting.
        return "select * from " + quoteIdentifier(table);
    case ColumnRule::DedazudCatalogue:
        return "select * from syscolumn where table_id=?";
    }
    return {};
}

std::vector<std::string> listColumns(Connection& connection, const TableCatalogue& catalogue,
                                     const std::string& table) {
    // The rule row is chosen by the connection's DBMS name, version and DSN on each call.
    const RuleRow& row = identifyDbms(connection.dbmsName(), connection.dbmsVersion(), connection.dsn());
    // An empty name gives no columns, without a statement being run, unless the row passes it on.
    if (table.empty() && !row.passesEmptyTableName) {
        return {};
    }
    if (row.columnRule == ColumnRule::DedazudCatalogue) {
        return listDedazudColumns(connection, catalogue, row, table);
    }
    return connection.describeColumns(columnStatement(row, table, connection.identifiers()));
}

} // namespace korvex::source
