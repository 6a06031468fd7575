#include "source/Statement.h"

namespace korvex::source {

std::string quoteIdentifier(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + '"';
}

std::string effectiveStatement(std::string_view statementBox, std::string_view selectedTable,
                               std::string_view datenbank) {
    if (!statementBox.empty()) {
        return std::string(statementBox);
    }
    return "select * from " + (datenbank.empty() ? std::string(selectedTable) : quoteIdentifier(selectedTable));
}

std::string appendDatabaseName(std::string_view statement, std::string_view selectedTable) {
    return std::string(statement) + std::string(selectedTable) + " ";
}

std::string appendSelect(std::string_view statement) {
    return std::string(statement) + "select ";
}

std::string appendSelectFrom(std::string_view statement) {
    return std::string(statement) + "select * from ";
}

std::string appendWhere(std::string_view statement) {
    return std::string(statement) + "where ";
}

} // namespace korvex::source
