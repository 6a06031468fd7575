/*
 * Lists the tables of a connected data source into a TableCatalogue. listTables looks up the rule
 * row for the connection's system. By its readsDedazudCatalogue flag it reads either the ODBC
 * SQLTables catalogue, filtered by showsTable, or a systable query that keeps only two named
 * tables. Both paths append to listed and rows in step and report each listed table to the
 * optional progress callback. findTableId then searches those rows.
 */
#include "source/TableCatalogue.h"

#include "core/ValueText.h"
#include "source/Check.h"
#include "source/Connection.h"
#include "source/RecordSet.h"
#include "source/ResultReader.h"
#include "source/Session.h"
#include "source/StatementExecution.h"

#include <sqlext.h>

namespace korvex::source {

namespace {

constexpr const char* kDedazudTables = "select * from systable where creator <>0 and creator <>3";

detail::ResultReader readSqlTables(const std::shared_ptr<detail::Session>& session) {
    detail::Handle statement = detail::newStatement(*session);
    // Null search arguments with zero lengths leave catalogue, schema, table name and type all
    // unfiltered.
    detail::check(SQLTablesW(statement.get(), nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0), SQL_HANDLE_STMT,
                  statement.get());
    // The reader takes over the statement handle by move.
    return detail::ResultReader(session, std::move(statement));
}

std::optional<std::string> textOrNull(const core::Value& value) {
    if (value.isNull()) {
        return std::nullopt;
    }
    return core::toText(value);
}

void listByCatalogue(Connection& connection, const RuleRow& row, TableCatalogue& catalogue,
                     const std::function<void(const std::string&, std::int64_t)>& progress) {
    detail::ResultReader tables = readSqlTables(connection.session());
    // SQLTables: TABLE_CAT, TABLE_SCHEM, TABLE_NAME, TABLE_TYPE, REMARKS.
    while (tables.next()) {
        // Indexes are zero-based: 3 is TABLE_TYPE and 2 is TABLE_NAME. A null type stays none for
        // showsTable and is stored as empty text.
        const std::optional<std::string> type = textOrNull(tables.values().at(3));
        if (!showsTable(row, type)) {
            continue;
        }
        std::string name = core::toText(tables.values().at(2));
        catalogue.listed.push_back(name);
        catalogue.rows.emplace_back(std::move(name), type.value_or(""));
        // On this path count equals the number of tables listed so far.
        ++catalogue.count;
        if (progress) {
            progress(catalogue.listed.back(), catalogue.count);
        }
    }
}

void listDedazud(Connection& connection, TableCatalogue& catalogue,
                 const std::function<void(const std::string&, std::int64_t)>& progress) {
    RecordSet tables = connection.execute(kDedazudTables);
    const std::size_t nameColumn = tables.columnIndex("table_name");
    const std::size_t idColumn = tables.columnIndex("table_id");
    while (tables.next()) {
        ++catalogue.count; // every row read counts, listed or not
        std::string name = core::toText(tables.value(nameColumn));
        // Only these two names are listed. E.g. when the third row read is the first of them,
        // progress gets ("FK_Kunde", 3).
        if (name != "FK_Kunde" && name != "FK_Lieferant") {
            continue;
        }
        catalogue.listed.push_back(name);
        catalogue.rows.emplace_back(std::move(name), core::toText(tables.value(idColumn)));
        if (progress) {
            progress(catalogue.listed.back(), catalogue.count);
        }
    }
}

} // namespace

bool showsTable(const RuleRow& row, const std::optional<std::string>& type) {
    // With hidesSystemTables, type "TABLE" is shown while "SYSTEM TABLE" and a null type are
    // hidden; without it every row is shown.
    return !row.hidesSystemTables || (type && *type != "SYSTEM TABLE");
}

TableCatalogue listTables(Connection& connection,
                          const std::function<void(const std::string& name, std::int64_t count)>& progress) {
    const RuleRow& row = identifyDbms(connection.dbmsName(), connection.dbmsVersion(), connection.dsn());
    TableCatalogue catalogue;
    catalogue.quoteTableName = row.quotesTableNames;
    if (row.readsDedazudCatalogue) {
        listDedazud(connection, catalogue, progress);
    } else {
        listByCatalogue(connection, row, catalogue, progress);
    }
    return catalogue;
}

std::optional<std::string> findTableId(const TableCatalogue& catalogue, const std::string& table) {
    std::optional<std::string> id;
    // Linear scan over all rows, none when no row has that name.
    for (const auto& [name, value] : catalogue.rows) {
        if (name == table) {
            id = value;
        }
    }
    return id;
}

} // namespace korvex::source
