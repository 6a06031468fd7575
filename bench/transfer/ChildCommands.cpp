/*
 * Carries out, in a child process, the one command the benchmark passes on the command line,
 * printing a single count on standard output for the parent to read. Each command resolves a login
 * from the source kind, connects to the DSN and then transfers, copies bare, reads or prefills. A
 * keyed prefill builds its record keys from the mark of the keyed definition, in UpdateKeep mode,
 * and each display name.
 */
#include "ChildCommands.h"

#include "BenchAddresses.h"
#include "FloorCopy.h"
#include "OdbcFixture.h"

#include "backends/local/LocalServer.h"
#include "source/Connection.h"
#include "source/Statement.h"
#include "transfer/RecordKeys.h"
#include "transfer/TransferRun.h"

#include <cstdio>
#include <stdexcept>

namespace korvex::bench {

namespace {

struct Login {
    std::string user;
    std::string password;
};

// Kinds other than "sqlite" and "postgres" throw, and "postgres" throws too when no cluster
// variables are set.
Login loginFor(const std::string& kind) {
    if (kind == "sqlite") {
        return {};
    }
    const auto server = odbctest::PostgresServer::fromEnvironment();
    if (kind != "postgres" || !server) {
        throw std::runtime_error("unknown source kind or no cluster: " + kind);
    }
    return {server->user, server->password};
}

localstore::StoreOptions storeAt(const std::string& root) {
    localstore::StoreOptions options;
    options.root = root;
    return options;
}

// The main case's definition: "keyed" with the display name as its key column, "nojournal" keeping no
// journal, anything else as a definition is by default.
definition::Definition benchDefinition(const std::string& dsn, const std::string& table, definition::TransferMode mode,
                                       const std::string& variant) {
    definition::Definition definition = addressDefinition(dsn, table, kBenchArchive, mode);
    if (variant == "keyed") {
        definition.keyColumn = "ANZEIGENAME";
    } else if (variant == "nojournal") {
        definition.journalRuns = 0;
    }
    return definition;
}

std::int64_t transferTable(const std::string& kind, const std::string& dsn, const std::string& root,
                           const std::string& table, definition::TransferMode mode, const std::string& variant) {
    const Login login = loginFor(kind);
    source::Connection connection;
    connection.connect(dsn, login.user, login.password);
    localstore::LocalServer api(storeAt(root));
    transfer::TransferRequest request;
    request.definition = benchDefinition(dsn, table, mode, variant);
    request.language = "DEUTSCH";
    request.definitionFilePath = "bench.def";
    request.batchMode = true;
    transfer::TransferObserver quiet;
    transfer::TransferRun run;
    // The result's transferred figure becomes the count runChildCommand prints.
    return run.run(connection, api, request, quiet).transferred;
}

// The source half of a transfer on its own: every value of TABLE fetched and converted, in turn.
std::int64_t readTable(const std::string& kind, const std::string& dsn, const std::string& table) {
    const Login login = loginFor(kind);
    source::Connection connection;
    connection.connect(dsn, login.user, login.password);
    source::RecordSet records = connection.execute(source::effectiveStatement("", table, false, {}));
    std::int64_t read = 0;
    while (records.next()) {
        ++read;
    }
    return read;
}

// Items as an older import left them: the same display names, a few fields that differ.
// `keyed`: as the keyed definition wrote them, each with its record key.
std::int64_t prefill(const std::string& kind, const std::string& dsn, const std::string& root, const std::string& table,
                     bool keyed) {
    // The mark comes from the keyed definition in UpdateKeep mode, so each key below combines that
    // mark with the record's display name.
    const std::string mark =
        keyed ? transfer::definitionMark(benchDefinition(dsn, table, definition::TransferMode::UpdateKeep, "keyed"))
              : "";
    const Login login = loginFor(kind);
    source::Connection connection;
    connection.connect(dsn, login.user, login.password);
    source::RecordSet names = connection.execute(evenDisplayNames(table));
    localstore::LocalServer api(storeAt(root));
    auto session = api.open(archive::Access::Write);
    auto items = session->openArchive(kBenchArchive)->allItems();
    std::int64_t saved = 0;
    // One item per even record; city and notes get fixed values that differ from the source, so a
    // later transfer meets existing items with changed fields.
    while (names.next()) {
        auto item = items->newItem(archive::ItemKind::Address);
        const std::string& name = *names.value(0).get<std::string>();
        item->setDisplayName(name);
        if (keyed) {
            item->setRecordKey(transfer::recordKeyText(mark, name));
        }
        item->setProperty(core::AddressProperty::City, core::Value("Altstadt"));
        item->setProperty(core::AddressProperty::Notes, core::Value("aus dem alten Bestand"));
        item->save();
        ++saved;
    }
    session->close();
    return saved;
}

} // namespace

std::string connectionString(const std::string& kind, const std::string& dsn) {
    const Login login = loginFor(kind);
    std::string text = "DSN=" + dsn + ";";
    // SQLite sources carry no login, giving just "DSN=name;".
    if (!login.user.empty()) {
        text += "UID=" + login.user + ";PWD=" + login.password + ";";
    }
    return text;
}

int runChildCommand(const std::vector<std::string>& arguments) {
    // Positional lookup that throws when the command line is too short; optional yields an empty
    // string instead, for the trailing variant or keyed word.
    const auto argument = [&arguments](std::size_t i) -> const std::string& {
        if (i >= arguments.size()) {
            throw std::runtime_error("too few arguments for " + arguments.front());
        }
        return arguments[i];
    };
    const auto optional = [&arguments](std::size_t i) { return i < arguments.size() ? arguments[i] : std::string(); };
    const std::string& command = argument(0);
    std::int64_t count = 0;
    if (command == "--transfer") {
        // The mode arrives as the integer value of its enumerator.
        count = transferTable(argument(1), argument(2), argument(3), argument(4),
                              static_cast<definition::TransferMode>(std::stoi(argument(5))), optional(6));
    } else if (command == "--floor") {
        count = floorCopy(connectionString(argument(1), argument(2)),
                          source::effectiveStatement("", argument(4), false, {}), argument(3));
    } else if (command == "--floor-overlapped") {
        count = overlappedFloorCopy(connectionString(argument(1), argument(2)),
                                    source::effectiveStatement("", argument(4), false, {}), argument(3));
    } else if (command == "--read") {
        count = readTable(argument(1), argument(2), argument(3));
    } else if (command == "--prefill") {
        count = prefill(argument(1), argument(2), argument(3), argument(4), optional(5) == "keyed");
    } else {
        throw std::runtime_error("unknown command " + command);
    }
    // This count is the only output on standard output, which the parent captures.
    std::printf("%lld\n", static_cast<long long>(count));
    return 0;
}

} // namespace korvex::bench
