/*
 * Provides a parameterized fixture that runs a keyed definition through runBatch into one of three
 * kinds of destination and reads the result back through archive::Server, so one test checks them
 * all alike. The destinations are the local store, a CardDAV server named by a URL variable, and
 * an in-memory backend that exists only in tests. SetUp picks m_archive by parameter and builds an
 * SQLite source of 20 customers and one supplier. Each helper builds a fresh server with api() and
 * opens and closes its own session. What lasts between calls is the shared MemoryBackend, the
 * store folder, and the definition file that run() writes and undo() reads back, so undo needs an
 * earlier run.
 */
#pragma once

// Runs of a definition into the local store or into Radicale, read back through the David interface,
// so that one test checks both destinations alike.
#include "MemoryBackend.h"
#include "TransferFixture.h"
#include "backends/carddav/http/DavServers.h"

#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/Url.h"
#include "batch/BatchRun.h"
#include "batch/UndoRun.h"
#include "core/ValueText.h"
#include "definition/DefinitionFile.h"
#include "destination/Destination.h"
#include "os/Environment.h"
#include "source/Connection.h"
#include "transfer/TransferObserver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace korvex::desttest {

using davtest::DavServer;

struct Destination {
    const char* name;
    // Null selects the local store, or the in-memory backend when inMemory is set; otherwise it
    // names the variable holding the server URL.
    const char* urlVariable; // none: the local store, or the test's own backend
    bool inMemory = false;   // the backend that exists only in the tests
};

// Lets gtest print a parameter by its name in failure messages.
inline void PrintTo(const Destination& destination, std::ostream* out) {
    *out << destination.name;
}

// Answers the run's yield with false from the `stopAt`th call on.
class StoppingObserver : public transfer::TransferObserver {
public:
    explicit StoppingObserver(int stopAt) : m_stopAt(stopAt) {}
    // Counts every call. With stopAt 3, the first two calls return true (1<3, 2<3) and the third
    // and later return false.
    bool yield() override { return ++m_calls < m_stopAt; }

private:
    int m_stopAt;
    int m_calls = 0;
};

class DestinationRunTest : public ::testing::TestWithParam<Destination> {
protected:
    void SetUp() override {
        odbctest::useUtf8Locale();
        // A CardDAV destination gets a fresh address book under /korvex/, so tests never share
        // items.
        if (GetParam().urlVariable != nullptr) {
            KORVEX_REQUIRE_DAV(GetParam().urlVariable);
            carddav::CardDavClient client(DavServer::settings());
            m_archive = carddav::resolveUrl(*davtest::variable(GetParam().urlVariable),
                                            "/korvex/" + DavServer::freshName("keyed") + "/");
            client.makeAddressBook(m_archive, "Keyed");
        }
        // Set after the URL branch. Without either branch m_archive keeps the local store's
        // archive name.
        if (GetParam().inMemory) {
            m_archive = "memory://keyed";
        }
        std::vector<std::string> source = {"create table kunden (NR text, NAME text, ORT text)",
                                           "create table lieferanten (ID text, NAME text)",
                                           "insert into lieferanten values ('L1', 'Lieferant Eins')"};
        // Keys K1 to K20, all in Bonn. NR is text, so "order by NR" sorts them as strings: K1,
        // K10, K11 and so on.
        for (int n = 1; n <= 20; ++n) {
            source.push_back("insert into kunden values ('K" + std::to_string(n) + "', 'Kunde " + std::to_string(n) +
                             "', 'Bonn')");
        }
        m_odbc.addSqliteSource("Keyed", source);
        m_definition.dsn = "Keyed";
        m_definition.table = "kunden";
        m_definition.sql = "select * from kunden order by NR";
        m_definition.links = {"(NAME)>(Display_Name)", "(ORT)>(Ort)"};
        m_definition.archive = m_archive;
        m_definition.keyColumn = "NR";
        m_definition.removeMissing = true;
    }

    // A new server for every call. The in-memory backend is appended as the same shared object
    // each time, so what one call wrote the next one reads.
    std::unique_ptr<archive::Server> api() {
        destination::DestinationOptions store;
        store.root = m_root.root();
        store.environment = [this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "NETRC") {
                return davtest::variable("KORVEX_DAV_NETRC");
            }
            if (std::string_view(name) == "XDG_RUNTIME_DIR") {
                return m_root.root().string();
            }
            return os::processEnvironment(name);
        };
        destination::Backends backends = destination::builtInBackends(store);
        if (GetParam().inMemory) {
            backends.push_back(m_memory);
        }
        return destination::createServer(std::move(backends));
    }

    // Saves the given definition to keyed.def and runs it with details on and the report at a
    // fixed path. A null observer means the quiet one.
    int run(const definition::Definition& definition, bool dryRun = false, bool allowMassDelete = false,
            transfer::TransferObserver* observer = nullptr) {
        const std::string path = (m_root.root() / "keyed.def").string();
        definition::saveDefinitionFile(path, definition);
        runs::RunOptions options;
        options.language = "ENGLISH"; // the details as the tests read them
        options.definitionPath = path;
        options.dryRun = dryRun;
        options.details = true;
        options.allowMassDelete = allowMassDelete;
        options.reportPath = (m_root.root() / "report.json").string();
        transfer::TransferObserver quiet;
        m_out.str({});
        m_err.str({});
        const auto destinationApi = api();
        return batch::runBatch(options, *destinationApi, observer ? *observer : quiet, m_out, m_err);
    }
    // Runs the fixture's own definition with the default observer.
    int run(bool dryRun = false, bool allowMassDelete = false) { return run(m_definition, dryRun, allowMassDelete); }

    nlohmann::json report() const {
        std::ifstream in(m_root.root() / "report.json");
        return nlohmann::json::parse(in);
    }

    // Every item: display name -> city.
    std::map<std::string, std::string> contents() {
        const auto destinationApi = api();
        auto session = destinationApi->open(archive::Access::Write);
        auto items = session->openArchive(m_archive)->allItems();
        std::map<std::string, std::string> byName;
        for (std::int64_t i = 0; i < items->count(); ++i) {
            auto item = items->item(i);
            byName[item->displayName()] = core::toText(item->property(core::AddressProperty::City));
        }
        session->close();
        return byName;
    }

    std::int64_t itemCount() {
        const auto destinationApi = api();
        auto session = destinationApi->open(archive::Access::Write);
        const std::int64_t count = session->openArchive(m_archive)->allItems()->count();
        session->close();
        return count;
    }

    // Every item with everything it holds, one line each, sorted: equal before and after an undo.
    std::vector<std::string> snapshot() {
        const auto destinationApi = api();
        auto session = destinationApi->open(archive::Access::Write);
        auto items = session->openArchive(m_archive)->allItems();
        std::vector<std::string> lines;
        for (std::int64_t i = 0; i < items->count(); ++i) {
            auto item = items->item(i);
            std::string line = item->displayName();
            for (std::size_t p = 0; p < core::kAddressPropertyCount; ++p) {
                line += '|' + core::toText(item->property(static_cast<core::AddressProperty>(p)));
            }
            line += '|' + std::to_string(item->preferredType().value_or(-1)) + '|' +
                    std::to_string(item->category().value_or(-1)) + '|' + item->plainText() + '|' + item->recordKey();
            lines.push_back(std::move(line));
        }
        session->close();
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // Undoes using the keyed.def the last run() saved, so it must follow a run.
    int undo(bool dryRun = false) {
        const std::string path = (m_root.root() / "keyed.def").string();
        runs::RunOptions options;
        options.language = "ENGLISH"; // the details as the tests read them
        options.definitionPath = path;
        options.dryRun = dryRun;
        m_out.str({});
        m_err.str({});
        const auto destinationApi = api();
        return batch::runUndo(options, *destinationApi, m_out, m_err);
    }

    // Another program's change of an item's city.
    void editByHand(const std::string& displayName, const std::string& city) {
        const auto destinationApi = api();
        auto session = destinationApi->open(archive::Access::Write);
        auto items = session->openArchive(m_archive)->allItems();
        for (std::int64_t i = 0; i < items->count(); ++i) {
            auto item = items->item(i);
            if (item->displayName() == displayName) {
                item->setProperty(core::AddressProperty::City, core::Value(city));
                item->save();
            }
        }
        session->close();
    }

    // An item as a person or another program makes it; with a record key, as a keyed run wrote it.
    void addByHand(const std::string& displayName, const std::string& recordKey = {}) {
        const auto destinationApi = api();
        auto session = destinationApi->open(archive::Access::Write);
        auto item = session->openArchive(m_archive)->allItems()->newItem(archive::ItemKind::Address);
        item->setDisplayName(displayName);
        if (!recordKey.empty()) {
            item->setRecordKey(recordKey);
        }
        item->save();
        session->close();
    }

    // Runs one statement straight against the source, used to change records between runs.
    void sql(const std::string& statement) {
        source::Connection connection;
        connection.connect("Keyed", "", "");
        connection.executeDirect(statement);
    }

    // Created once per test and shared by every api() call, which is what keeps the in-memory
    // items between helpers.
    std::shared_ptr<MemoryBackend> m_memory = std::make_shared<MemoryBackend>();
    transfer::testing::ArchiveFixture m_root;
    std::string m_archive = transfer::testing::ArchiveFixture::kArchive;
    odbctest::OdbcSandbox m_odbc;
    definition::Definition m_definition;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

} // namespace korvex::desttest
