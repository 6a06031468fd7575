// Runs with a key column and the removal, into the local store and into Radicale, read back through
// the David interface: both destinations must behave alike.
#include "TransferFixture.h"
#include "carddav/DavServers.h"

#include "batch/BatchRun.h"
#include "carddav/CardDavClient.h"
#include "carddav/Url.h"
#include "core/DefinitionFile.h"
#include "core/Environment.h"
#include "core/ValueText.h"
#include "destination/DavidApiFactory.h"
#include "source/Connection.h"
#include "transfer/TransferObserver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <sstream>

using namespace korvex;
using davtest::DavServer;

namespace {

struct Destination {
    const char* name;
    const char* urlVariable; // none: the local store
};

void PrintTo(const Destination& destination, std::ostream* out) {
    *out << destination.name;
}

// Answers the run's yield with false from the `stopAt`th call on.
class StoppingObserver : public transfer::TransferObserver {
public:
    explicit StoppingObserver(int stopAt) : m_stopAt(stopAt) {}
    bool yield() override { return ++m_calls < m_stopAt; }

private:
    int m_stopAt;
    int m_calls = 0;
};

class KeyedRunTest : public ::testing::TestWithParam<Destination> {
protected:
    void SetUp() override {
        odbctest::useUtf8Locale();
        if (GetParam().urlVariable != nullptr) {
            KORVEX_REQUIRE_DAV(GetParam().urlVariable);
            carddav::CardDavClient client(DavServer::settings());
            m_archive = carddav::resolveUrl(*davtest::variable(GetParam().urlVariable),
                                            "/korvex/" + DavServer::freshName("keyed") + "/");
            client.makeAddressBook(m_archive, "Keyed");
        }
        std::vector<std::string> source = {"create table kunden (NR text, NAME text, ORT text)",
                                           "create table lieferanten (ID text, NAME text)",
                                           "insert into lieferanten values ('L1', 'Lieferant Eins')"};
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

    std::unique_ptr<david::DavidApi> api() {
        localstore::StoreOptions store;
        store.root = m_root.root();
        store.environment = [this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "NETRC") {
                return davtest::variable("KORVEX_DAV_NETRC");
            }
            if (std::string_view(name) == "XDG_RUNTIME_DIR") {
                return m_root.root().string();
            }
            return core::processEnvironment(name);
        };
        return destination::createDavidApi(store);
    }

    int run(const core::Definition& definition, bool dryRun = false, bool allowMassDelete = false,
            transfer::TransferObserver* observer = nullptr) {
        const std::string path = (m_root.root() / "keyed.def").string();
        core::saveDefinitionFile(path, definition);
        batch::BatchOptions options;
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
    int run(bool dryRun = false, bool allowMassDelete = false) { return run(m_definition, dryRun, allowMassDelete); }

    nlohmann::json report() const {
        std::ifstream in(m_root.root() / "report.json");
        return nlohmann::json::parse(in);
    }

    // Every item: display name -> city.
    std::map<std::string, std::string> contents() {
        const auto destinationApi = api();
        auto session = david::logon(*destinationApi);
        auto items = session->GetArchive(m_archive)->AllItems();
        std::map<std::string, std::string> byName;
        for (std::int64_t i = 0; i < items->Count(); ++i) {
            auto item = items->item(i);
            byName[item->DisplayName()] = core::toText(item->Property(core::AddressProperty::City));
        }
        session->Logoff();
        return byName;
    }

    std::int64_t itemCount() {
        const auto destinationApi = api();
        auto session = david::logon(*destinationApi);
        const std::int64_t count = session->GetArchive(m_archive)->AllItems()->Count();
        session->Logoff();
        return count;
    }

    void addByHand(const std::string& displayName) {
        const auto destinationApi = api();
        auto session = david::logon(*destinationApi);
        auto item = session->GetArchive(m_archive)->AllItems()->NewItem(david::ItemKind::Address);
        item->SetDisplayName(displayName);
        item->Save();
        session->Logoff();
    }

    void sql(const std::string& statement) {
        source::Connection connection;
        connection.Connect("Keyed", "", "");
        connection.executeDirect(statement);
    }

    transfer::testing::ArchiveFixture m_root;
    std::string m_archive = transfer::testing::ArchiveFixture::kArchive;
    odbctest::OdbcSandbox m_odbc;
    core::Definition m_definition;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_P(KeyedRunTest, ARenamedRecordUpdatesItsItemInPlace) {
    ASSERT_EQ(run(), 0) << m_err.str();
    sql("update kunden set NAME = 'Kunde Zwei GmbH', ORT = 'Köln' where NR = 'K2'");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto items = contents();
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(items.count("Kunde 2"), 0u) << "the old name is gone, not left beside a new item";
    EXPECT_EQ(items.at("Kunde Zwei GmbH"), "Köln");
    EXPECT_EQ(report()["counts"]["created"], 0);
    EXPECT_EQ(report()["counts"]["updated"], 20);
}

TEST_P(KeyedRunTest, ItemsWrittenBeforeTheKeyAreTakenOverNotDuplicated) {
    core::Definition unkeyed = m_definition;
    unkeyed.keyColumn.clear();
    unkeyed.removeMissing = false;
    ASSERT_EQ(run(unkeyed), 0) << m_err.str();
    ASSERT_EQ(run(), 0) << m_err.str();
    EXPECT_EQ(itemCount(), 20);
    EXPECT_EQ(report()["counts"]["updated"], 20);
    // Taken over, they are the definition's now: a rename follows the key.
    sql("update kunden set NAME = 'Kunde Drei AG' where NR = 'K3'");
    ASSERT_EQ(run(), 0) << m_err.str();
    EXPECT_EQ(contents().count("Kunde 3"), 0u);
}

TEST_P(KeyedRunTest, RemovalDeletesOnlyThisDefinitionsItemsWhoseKeyLeftTheSource) {
    ASSERT_EQ(run(), 0) << m_err.str();
    core::Definition suppliers = m_definition;
    suppliers.table = "lieferanten";
    suppliers.sql = "select * from lieferanten";
    suppliers.keyColumn = "ID";
    suppliers.links = {"(NAME)>(Display_Name)"};
    ASSERT_EQ(run(suppliers), 0) << m_err.str();
    addByHand("Von Hand");

    sql("delete from kunden where NR = 'K7'");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto items = contents();
    EXPECT_EQ(items.count("Kunde 7"), 0u);
    EXPECT_EQ(items.count("Von Hand"), 1u) << "an item made by hand is never removed";
    EXPECT_EQ(items.count("Lieferant Eins"), 1u) << "another definition's item is never removed";
    EXPECT_EQ(items.size(), 21u);
    const auto written = report();
    EXPECT_EQ(written["counts"]["deleted"], 1);
    EXPECT_NE(written["records"].dump().find(R"({"action":"delete","displayName":"Kunde 7"})"), std::string::npos)
        << written["records"].dump();
}

TEST_P(KeyedRunTest, ARemovalOverTheLimitOrOfEverythingIsRefusedUnlessAllowed) {
    ASSERT_EQ(run(), 0) << m_err.str();

    sql("delete from kunden where NR in ('K1', 'K2', 'K3')"); // 15 % of 20, over the default 10 %
    EXPECT_EQ(run(), 1);
    EXPECT_NE(m_err.str().find("would delete 3 of the 20 items"), std::string::npos) << m_err.str();
    EXPECT_EQ(itemCount(), 20) << "nothing was deleted";

    core::Definition generous = m_definition;
    generous.removalLimitPercent = 20;
    ASSERT_EQ(run(generous), 0) << m_err.str();
    EXPECT_EQ(itemCount(), 17);

    // A source that now holds other records only (a wrong view, say) would empty the archive.
    sql("update kunden set NR = 'X' || NR");
    EXPECT_EQ(run(generous), 1);
    EXPECT_NE(m_err.str().find("would delete all 17 items"), std::string::npos) << m_err.str();
    EXPECT_EQ(report()["counts"]["deleted"], 0);
    EXPECT_EQ(report()["counts"]["created"], 17) << "only the deletion is refused";
    EXPECT_EQ(itemCount(), 34);
    EXPECT_EQ(run(generous, false, true), 0) << m_err.str();
    EXPECT_EQ(report()["counts"]["deleted"], 17);
    EXPECT_EQ(itemCount(), 17);
}

TEST_P(KeyedRunTest, ARunWhoseSourceFailedWasEmptyOrWasStoppedDeletesNothing) {
    ASSERT_EQ(run(), 0) << m_err.str();

    core::Definition broken = m_definition;
    broken.sql = "select * from kunden_view_that_broke";
    EXPECT_EQ(run(broken), 1);

    sql("delete from kunden");
    EXPECT_EQ(run(), 1) << "a statement that selects nothing is an error";
    EXPECT_EQ(itemCount(), 20);

    sql("insert into kunden values ('K1', 'Kunde 1', 'Bonn')");
    StoppingObserver stopping(2);
    EXPECT_NE(run(m_definition, false, true, &stopping), 0) << "stopped before its end";
    EXPECT_EQ(itemCount(), 20);
}

TEST_P(KeyedRunTest, EmptyAndRepeatedKeysAreLeftAloneAndNamed) {
    sql("insert into kunden values (NULL, 'Ohne Schlüssel', 'Ulm')");
    sql("insert into kunden values ('K5', 'Doppelt', 'Ulm')");
    ASSERT_EQ(run(), 0) << m_err.str();
    const auto items = contents();
    EXPECT_EQ(items.size(), 20u);
    EXPECT_EQ(items.count("Ohne Schlüssel"), 0u);
    EXPECT_EQ(items.count("Doppelt") + items.count("Kunde 5"), 1u) << "one item for the key K5";
    const auto written = report();
    EXPECT_EQ(written["counts"]["skipped"]["emptyKey"], 1);
    EXPECT_EQ(written["counts"]["skipped"]["duplicateKey"], 1);
    const std::string records = written["records"].dump();
    EXPECT_NE(records.find(R"("displayName":"Ohne Schlüssel","key":"","reason":"emptyKey")"), std::string::npos)
        << records;
    EXPECT_NE(records.find(R"("key":"K5","reason":"duplicateKey")"), std::string::npos) << records;
}

TEST_P(KeyedRunTest, TheDryRunPredictsTheRemovalAndWritesNothing) {
    ASSERT_EQ(run(), 0) << m_err.str();
    sql("delete from kunden where NR = 'K9'");
    ASSERT_EQ(run(true), 0) << m_err.str();
    EXPECT_NE(m_out.str().find("would remove:     1"), std::string::npos) << m_out.str();
    EXPECT_NE(m_out.str().find("delete\tKunde 9"), std::string::npos) << m_out.str();
    EXPECT_EQ(itemCount(), 20);
}

TEST_P(KeyedRunTest, AMissingKeyColumnAndARemovalWithoutKeyAreClearErrors) {
    core::Definition wrongColumn = m_definition;
    wrongColumn.keyColumn = "KUNDENNR";
    EXPECT_EQ(run(wrongColumn), 1);
    EXPECT_NE(m_err.str().find("the key column \"KUNDENNR\" is not among the columns"), std::string::npos)
        << m_err.str();
    core::Definition withoutKey = m_definition;
    withoutKey.keyColumn.clear();
    EXPECT_EQ(run(withoutKey), 1);
    EXPECT_NE(m_err.str().find("ENTFERNEN=1 needs a key column"), std::string::npos) << m_err.str();
    EXPECT_TRUE(contents().empty());
}

INSTANTIATE_TEST_SUITE_P(Destinations, KeyedRunTest,
                         ::testing::Values(Destination{"LocalStore", nullptr},
                                           Destination{"Radicale", "KORVEX_RADICALE_URL"}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
