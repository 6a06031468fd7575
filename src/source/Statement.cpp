/*
 * Builds the SQL text that is run for a table or a statement box, quoting table names where the
 * data source would otherwise misread them. It also provides the plain text appends of the
 * statement box menu.
 */
#include "source/Statement.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::source {

// Each double quote in the name is doubled, so a"b becomes "a""b".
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

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// For Mixed and Sensitive, letters of either case are plain. For Upper, "Kunden" is not plain
// because of its lower-case letters, while "KUNDEN" and "_K1" are. A leading digit is never plain.
bool isPlain(std::string_view name, IdentifierCase letterCase) {
    if (name.empty() || !(isAsciiLetter(name.front()) || name.front() == '_')) {
        return false;
    }
    for (char c : name) {
        const bool allowed = isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_';
        const bool keepsCase = !((letterCase == IdentifierCase::Upper && c >= 'a' && c <= 'z') ||
                                 (letterCase == IdentifierCase::Lower && c >= 'A' && c <= 'Z'));
        if (!allowed || !keepsCase) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string tableReference(std::string_view name, const IdentifierQuoting& quoting) {
    if (name.empty() || isPlain(name, quoting.letterCase)) {
        return std::string(name);
    }
    // A quote of any length is accepted; an empty quote would make the name impossible to quote.
    if (quoting.quote.empty()) {
        throw core::Error(core::errors::UnknownTable, "the table name \"" + std::string(name) +
                                                          "\" must be quoted, but the data source has no quote "
                                                          "character for names; write an SQL statement instead");
    }
    const std::string& quote = quoting.quote;
    std::string quoted = quote;
    for (std::size_t i = 0; i < name.size();) {
        // Compares the whole quote string at each position, so a quote of several characters is
        // doubled as one unit.
        if (name.compare(i, quote.size(), quote) == 0) {
            quoted += quote;
            quoted += quote;
            i += quote.size();
        } else {
            quoted += name[i++];
        }
    }
    return quoted + quote;
}

std::string effectiveStatement(std::string_view statementBox, std::string_view selectedTable, bool quoteTableName,
                               const IdentifierQuoting& quoting) {
    if (!statementBox.empty()) {
        return std::string(statementBox);
    }
    // An empty selected table still yields "select * from " with nothing after it, since
    // tableReference returns an empty name unchanged.
    return "select * from " +
           (quoteTableName ? quoteIdentifier(selectedTable) : tableReference(selectedTable, quoting));
}

std::string rerunStatement(std::string_view statementBox, std::string_view selectedTable,
                           const IdentifierQuoting& quoting) {
    // The empty braces pass false for quoteTableName, so tableReference alone decides the quoting.
    return effectiveStatement(statementBox, selectedTable, {}, quoting);
}

std::string appendDatabaseName(std::string_view statement, std::string_view selectedTable) {
    // Nothing is put before the appended text. Only the database name gets a trailing space, while
    // the other appends end in their own space.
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
