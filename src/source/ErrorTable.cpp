#include "source/ErrorTable.h"

#include "core/ErrorNumbers.h"
#include "encoding/AsciiCase.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace korvex::source {

namespace {

namespace errors = core::errors;

// A rule applies when the SQLSTATE starts with `sqlState`, the native code matches (when given) and
// the message contains `messagePart` (when given, letter case ignored). First matching rule wins.
struct Rule {
    std::string_view sqlState;
    std::optional<std::int32_t> nativeCode;
    std::string_view messagePart;
    std::int32_t number;
};

constexpr Rule kRules[] = {
    // The driver manager cannot open the data source.
    {"IM002", std::nullopt, "", errors::DataSourceNotFound}, // unknown data-source name
    {"IM003", std::nullopt, "", errors::DataSourceNotFound}, // driver library cannot be loaded
    {"IM010", std::nullopt, "", errors::DataSourceNotFound}, // name longer than the driver manager takes
    {"IM012", std::nullopt, "", errors::DataSourceNotFound}, // unixODBC's answer to such a name
    // Rejected login.
    {"28", std::nullopt, "", errors::LoginRejected},
    {"08001", std::nullopt, "authentication failed", errors::LoginRejected},
    {"08001", std::nullopt, "no password supplied", errors::LoginRejected},
    {"08001", std::nullopt, "role \"", errors::LoginRejected},
    // Missing table.
    {"42P01", std::nullopt, "", errors::UnknownTable},
    {"42S02", std::nullopt, "", errors::UnknownTable},
    {"HY000", std::nullopt, "no such table", errors::UnknownTable},
    // Permission denied (before the generic 42000 below).
    {"42501", std::nullopt, "", errors::PermissionDenied},
    {"42000", 1142, "", errors::PermissionDenied},
    {"42000", 1143, "", errors::PermissionDenied},
    // Syntax error.
    {"42601", std::nullopt, "", errors::SyntaxError},
    {"42000", std::nullopt, "", errors::SyntaxError},
    {"HY000", std::nullopt, "syntax error", errors::SyntaxError},
    {"HY000", std::nullopt, "incomplete input", errors::SyntaxError},
    // Parameter without value.
    {"07002", std::nullopt, "", errors::ParameterWithoutValue},
    {"HY000", std::nullopt, "unbound parameters", errors::ParameterWithoutValue},
    // The server went away under an open connection.
    {"57P0", std::nullopt, "", errors::ConnectionLost},
    {"08", std::nullopt, "", errors::ConnectionLost},
    {"HY000", std::nullopt, "server closed the connection", errors::ConnectionLost},
    {"HY000", std::nullopt, "no connection to the server", errors::ConnectionLost},
    {"HY000", std::nullopt, "could not send data to server", errors::ConnectionLost},
};

bool matches(const Rule& rule, const Diagnostic& diagnostic) {
    return std::string_view(diagnostic.sqlState).starts_with(rule.sqlState) &&
           (!rule.nativeCode || *rule.nativeCode == diagnostic.nativeCode) &&
           encoding::containsIgnoringAsciiCase(diagnostic.message, rule.messagePart);
}

std::optional<std::int32_t> numberFor(const Diagnostic& diagnostic) {
    for (const Rule& rule : kRules) {
        if (matches(rule, diagnostic)) {
            return rule.number;
        }
    }
    return std::nullopt;
}

} // namespace

std::int32_t errorNumberFor(const std::vector<Diagnostic>& diagnostics, Phase phase) {
    for (const Diagnostic& diagnostic : diagnostics) {
        if (const auto number = numberFor(diagnostic)) {
            // A link that fails while connecting never was a connection: the source cannot be opened.
            if (*number == errors::ConnectionLost && phase == Phase::Connect) {
                return errors::DataSourceNotFound;
            }
            return *number;
        }
    }
    return errors::DataSourceError;
}

bool isConnectionLost(const core::Error& error) {
    return error.number() == core::errors::ConnectionLost;
}

} // namespace korvex::source
