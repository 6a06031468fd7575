// Definitions run into real CardDAV servers, the result read back with vobject, not with our parser.
#include "TransferFixture.h"
#include "backends/carddav/http/DavServers.h"

#include "backends/carddav/AddressMapping.h"
#include "backends/carddav/DavCollection.h"
#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/ConnectionPool.h"
#include "backends/carddav/http/DavRequest.h"
#include "backends/carddav/http/Url.h"
#include "batch/BatchRun.h"
#include "definition/DefinitionFile.h"
#include "destination/Destination.h"
#include "os/Environment.h"
#include "source/Connection.h"
#include "transfer/TransferObserver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace korvex;
using davtest::DavServer;
using nlohmann::json;

namespace {

// Runs the command through a shell and returns all of its standard output. If popen fails it
// returns "", and json::parse then throws, which fails the calling test.
std::string readCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return output;
    }
    char buffer[4096];
    // fread returns 0 at end of output or on error, which ends the loop.
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    ::pclose(pipe);
    return output;
}

// The first value of a property of a card as vobject read it, or "" when the card has none.
std::string first(const json& card, const char* property) {
    // A missing property gives "", so tests can compare without checking for it first.
    if (!card.contains(property)) {
        return "";
    }
    // A property maps to a list of entries, each with a "value"; a structured value such as an
    // address is returned as its JSON text.
    const json& value = card[property][0]["value"];
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Parameterized over the servers listed at the end of the file. Each test gets its own new address
// book, an SQLite source table, and a definition that links the table into that book.
class CardDavRunTest : public ::testing::TestWithParam<DavServer> {
protected:
    void SetUp() override {
        KORVEX_REQUIRE_DAV(GetParam().urlVariable);
        m_client.emplace(DavServer::settings());
        // The book sits under the server's parent path with a fresh name, so tests never see each
        // other's cards.
        m_book = carddav::resolveUrl(*GetParam().url(),
                                     std::string(GetParam().parentPath) + DavServer::freshName("run") + "/");
        m_client->makeAddressBook(m_book, "Kunden");
        // Anna has every column, with a note holding a line break, a semicolon and a comma. Bernd
        // has no birthday or note, and Carla has only a name and city. ORT2 defaults to the same
        // value on every row, for tests that later remap the city.
        m_odbc.addSqliteSource("DavKunden",
                               {"create table adr (NAME text, ORT text, TEL text, MAIL text, GEB date, "
                                "NOTIZ text, ORT2 text default 'Bad Godesberg')",
                                "insert into adr (NAME, ORT, TEL, MAIL, GEB, NOTIZ) values ('Anna Adler', 'Bonn', "
                                "'+49 228 1', 'anna@example.org', '1970-05-01', 'Zeile 1\nZeile 2; mit, "
                                "Zeichen')",
                                "insert into adr (NAME, ORT, TEL, MAIL) values ('Bernd Berg', 'Ulm', "
                                "'+49 731 2', 'bernd@example.org')",
                                "insert into adr (NAME, ORT) values ('Carla Chen', 'Köln')"});
        m_definition.dsn = "DavKunden";
        m_definition.table = "adr";
        m_definition.links = {"(NAME)>(Display_Name)", "(ORT)>(Ort)",          "(TEL)>(Telefon_Geschäftlich)",
                              "(MAIL)>(eMail)",        "(GEB)>(Geburtsdatum)", "(NOTIZ)>(Zusatz)"};
        // The archive is the book's URL, so the run writes to the CardDAV server and not to the
        // local store.
        m_definition.archive = m_book;
        m_definition.writeLog = true;
    }

    // Saves m_definition before every run, so a test can change it between runs and the next run
    // uses the change. Returns the exit code of runBatch.
    int run(definition::TransferMode mode, bool dryRun = false, const std::string& reportPath = {}) {
        m_definition.transferMode = mode;
        const std::string path = (m_archive.root() / "dav.def").string();
        definition::saveDefinitionFile(path, m_definition);
        runs::RunOptions options;
        options.language = "ENGLISH"; // the details as the tests read them
        options.definitionPath = path;
        options.dryRun = dryRun;
        options.reportPath = reportPath;
        destination::DestinationOptions store;
        store.root = m_archive.root();
        // NETRC and the CA file come from the members at call time, so a test can swap the login
        // or the trust per case.
        store.environment = [this](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "NETRC") {
                return m_netrc;
            }
            if (std::string_view(name) == "KORVEX_CA_FILE") {
                return m_caFile;
            }
            if (std::string_view(name) == "XDG_RUNTIME_DIR") {
                return m_archive.root().string(); // the run locks go with the test's folder
            }
            return os::processEnvironment(name);
        };
        const auto api = destination::createServer(store);
        transfer::TransferObserver quiet;
        // Cleared first, so after a run the streams hold only that run's output.
        m_out.str({});
        m_err.str({});
        return batch::runBatch(options, *api, quiet, m_out, m_err);
    }

    // Every card of the address book, by its FN, as vobject reads it.
    std::map<std::string, json> cards() const {
        // KORVEX_SOURCE_DIR is spliced in as a literal; the book URL, the netrc path and, if set,
        // the CA file are passed as quoted arguments.
        std::string command = "/usr/bin/python3 " KORVEX_SOURCE_DIR "/tests/destination/read_cards.py '" + m_book +
                              "' '" + davtest::variable("KORVEX_DAV_NETRC").value_or("") + "'";
        if (const auto ca = davtest::variable("KORVEX_RADICALE_CA")) {
            command += " '" + *ca + "'";
        }
        std::map<std::string, json> byName;
        for (const json& card : json::parse(readCommand(command))) {
            byName[first(card, "fn")] = card;
        }
        return byName;
    }

    // URL to ETag for every card. Equal maps before and after a run mean no card was written,
    // added or removed.
    std::map<std::string, std::string> etags() {
        std::map<std::string, std::string> result;
        for (const auto& card : m_client->list(m_book).cards) {
            result[card.url] = card.etag;
        }
        return result;
    }

    // What another client does: reads the card, adds its own lines, writes it back.
    void editElsewhere(const std::string& fn, const std::string& lines) {
        for (const auto& card : m_client->list(m_book).cards) {
            if (card.vcard.find("FN:" + fn) != std::string::npos) {
                std::string text = card.vcard;
                text.insert(text.rfind("END:VCARD"), lines);
                ASSERT_EQ(m_client->put(card.url, text, carddav::Precondition::replacing(card.etag)).outcome,
                          carddav::WriteOutcome::Done);
                return;
            }
        }
        FAIL() << "no card " << fn;
    }

    std::optional<carddav::CardDavClient> m_client;
    std::string m_book;
    // Read once per test; run() reads these members each time it is called, so changing them
    // affects the next run.
    std::optional<std::string> m_netrc = davtest::variable("KORVEX_DAV_NETRC");
    std::optional<std::string> m_caFile = davtest::variable("KORVEX_RADICALE_CA");
    odbctest::OdbcSandbox m_odbc;
    transfer::testing::ArchiveFixture m_archive;
    definition::Definition m_definition;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

TEST_P(CardDavRunTest, EveryRecordBecomesACardThatOtherProgramsReadFieldByField) {
    // UpdateKeep, the mode the later test calls mode 2.
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    const auto read = cards();
    ASSERT_EQ(read.size(), 3u);
    const json& anna = read.at("Anna Adler");
    EXPECT_EQ(first(anna, "tel"), "+49 228 1");
    EXPECT_EQ(first(anna, "email"), "anna@example.org");
    EXPECT_EQ(first(anna, "bday"), "1970-05-01");
    EXPECT_EQ(first(anna, "note"), "Zeile 1\nZeile 2; mit, Zeichen");
    // Index 1 is the second component of the ADR value, where the mapping puts Ort.
    EXPECT_EQ(anna["adr"][0]["value"][1], "Bonn");
    EXPECT_FALSE(read.at("Carla Chen").contains("tel")) << "a field without a value has no property";
    EXPECT_EQ(read.at("Carla Chen")["adr"][0]["value"][1], "Köln");

    // The log entry stays in the local TIC and names the address book.
    const auto log = m_archive.ticTexts();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(m_book), std::string::npos);

    // Nothing changed in the source: nothing is written again.
    const auto before = etags();
    // The same source and definition a second time must leave every ETag unchanged.
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    EXPECT_EQ(etags(), before);
}

TEST_P(CardDavRunTest, UpdatesKeepWhatOtherClientsAddedAndModeThreeClearsOnlyOwnedProperties) {
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    // The other client adds a private property and a second TEL; then the links drop TEL, birthday
    // and note, and map the city from ORT2.
    editElsewhere("Anna Adler", "X-OTHER-APP:bleibt\r\nTEL;TYPE=HOME:+49 228 999\r\n");
    m_definition.links = {"(NAME)>(Display_Name)", "(ORT2)>(Ort)", "(MAIL)>(eMail)"};

    // The dry run predicts and writes nothing.
    const auto before = etags();
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep, true), 0) << m_err.str() << m_out.str();
    EXPECT_EQ(etags(), before);

    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    // With UpdateKeep nothing that is no longer linked is removed: the run's own TEL and the other
    // client's TEL both stay, and so does the birthday.
    auto anna = cards().at("Anna Adler");
    EXPECT_EQ(anna["adr"][0]["value"][1], "Bad Godesberg");
    EXPECT_EQ(first(anna, "x-other-app"), "bleibt");
    EXPECT_EQ(anna["tel"].size(), 2u) << "the run's own phone stays in mode 2, the other client's too";
    EXPECT_EQ(first(anna, "bday"), "1970-05-01");

    // UpdateClear removes what the run wrote earlier but no longer links, namely its TEL and
    // birthday. It keeps the other client's TEL and X- line.
    ASSERT_EQ(run(definition::TransferMode::UpdateClear), 0) << m_err.str();
    anna = cards().at("Anna Adler");
    ASSERT_EQ(anna["tel"].size(), 1u) << anna.dump();
    EXPECT_EQ(anna["tel"][0]["value"], "+49 228 999");
    EXPECT_EQ(first(anna, "x-other-app"), "bleibt");
    EXPECT_FALSE(anna.contains("bday"));
    EXPECT_EQ(anna["adr"][0]["value"][1], "Bad Godesberg");
}

TEST_P(CardDavRunTest, ModeOneReplacesEveryCardOfTheAddressBook) {
    const std::string hand = m_book + "hand.vcf";
    // A card made by hand with a create-only precondition, so it is outside the run's three
    // records.
    ASSERT_EQ(m_client
                  ->put(hand, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:hand\r\nFN:Von Hand\r\nN:Hand;Von;;;\r\nEND:VCARD\r\n",
                        carddav::Precondition::create())
                  .outcome,
              carddav::WriteOutcome::Done);
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    // Three records plus the hand-made card.
    ASSERT_EQ(cards().size(), 4u);
    // DeleteExisting empties the book before writing, so the hand-made card is gone and only the
    // three records remain.
    ASSERT_EQ(run(definition::TransferMode::DeleteExisting), 0) << m_err.str();
    const auto read = cards();
    EXPECT_EQ(read.size(), 3u);
    EXPECT_EQ(read.count("Von Hand"), 0u);
    EXPECT_EQ(read.count("Anna Adler"), 1u);
}

// Another client changes a card between this run's reading and its writing: the write is refused
// (If-Match), the card read again, and the run's owned properties merged into the other client's version.
TEST_P(CardDavRunTest, AConflictingEditIsMergedNotOverwritten) {
    // The collection is driven directly rather than through a run, so the other client's edit can
    // fall between two commits.
    carddav::DavCollection collection(*m_client, m_book, {}, true);
    collection.load();
    carddav::AddressCard address;
    address.displayName = "Dora Dietz";
    address.field(core::AddressProperty::City) = "Trier";
    const auto index = collection.create(address);
    collection.commit();

    // This changes the card's ETag, so the next commit's conditional write is refused.
    editElsewhere("Dora Dietz", "X-OTHER-APP:bleibt\r\n");
    address.field(core::AddressProperty::City) = "Mainz";
    collection.update(index, address);
    collection.commit();

    const auto dora = cards().at("Dora Dietz");
    EXPECT_EQ(dora["adr"][0]["value"][1], "Mainz");
    EXPECT_EQ(first(dora, "x-other-app"), "bleibt");
}

// Emptying the book finds a card another client deleted meanwhile: gone is what the run wanted, not a failure.
TEST_P(CardDavRunTest, ACardDeletedElsewhereMeanwhileCountsAsDeleted) {
    carddav::DavCollection collection(*m_client, m_book, {}, true);
    collection.load();
    carddav::AddressCard address;
    address.displayName = "Emil Ernst";
    const auto index = collection.create(address);
    collection.commit();

    const auto stored = m_client->list(m_book).cards;
    ASSERT_EQ(stored.size(), 1u);
    // Deleted with its ETag behind the collection's back; the collection still lists the card.
    ASSERT_EQ(m_client->del(stored[0].url, stored[0].etag), carddav::WriteOutcome::Done);
    collection.remove(index);
    // The commit's delete finds nothing, which must count as done rather than throw.
    EXPECT_NO_THROW(collection.commit());
    EXPECT_TRUE(m_client->list(m_book).cards.empty());
}

// The server with a login and TLS shows each failure: exit 1, the error names where to look, and
// nothing is on the server.
TEST_P(CardDavRunTest, ALoginTlsOrAddressFailureEndsTheRunWithAClearErrorAndWritesNothing) {
    // Only this parameter has a login and TLS, so the other servers skip.
    if (std::string_view(GetParam().name) != "RadicaleTls") {
        GTEST_SKIP() << "shown on the Radicale with a login and TLS";
    }
    const std::string host = "127.0.0.1";
    const std::string wrongNetrc = (m_archive.root() / "netrc").string();
    // A netrc with a wrong password, made readable only by its owner.
    std::ofstream(wrongNetrc) << "machine " << host << " login korvex password Falsch-4711\n";
    std::filesystem::permissions(wrongNetrc, std::filesystem::perms::owner_read);
    struct Case {
        const char* name;
        std::optional<std::string> netrc;
        std::optional<std::string> caFile;
        std::string archive;
        std::string said;
    };
    // A sibling path next to the book that was never created.
    const std::string missing = carddav::resolveUrl(m_book, "../nirgends/");
    std::string withPassword = m_book;
    // Inserts "user:password@" right after the scheme, so the URL itself carries credentials.
    withPassword.insert(withPassword.find("://") + 3, "korvex:Falsch-4711@");
    // Each case names the text the error must contain. Wrong password names the netrc path, an
    // unknown book names its URL, and an untrusted certificate names the host. A password in the
    // address points to .netrc.
    for (const Case& c : {Case{"wrong password", wrongNetrc, m_caFile, m_book, wrongNetrc},
                          Case{"unknown address book", m_netrc, m_caFile, missing, missing},
                          Case{"certificate not trusted", m_netrc, std::nullopt, m_book, host},
                          Case{"password in the address", m_netrc, m_caFile, withPassword, ".netrc"}}) {
        SCOPED_TRACE(c.name);
        m_netrc = c.netrc;
        m_caFile = c.caFile;
        m_definition.archive = c.archive;
        const auto report = m_archive.root() / "report.json";
        // Exit 1 for each case, with a report written all the same.
        EXPECT_EQ(run(definition::TransferMode::UpdateKeep, false, report.string()), 1) << m_out.str();
        EXPECT_NE(m_err.str().find(c.said), std::string::npos) << m_err.str();
        EXPECT_EQ(m_err.str().find("Falsch-4711"), std::string::npos) << "the password is never shown";
        std::ifstream written(report);
        const std::string text{std::istreambuf_iterator<char>(written), {}};
        // The report still carries its "archive" entry, while the password must not appear
        // anywhere in it.
        EXPECT_NE(text.find("\"archive\""), std::string::npos) << text;
        EXPECT_EQ(text.find("Falsch-4711"), std::string::npos) << "nor written into the report";
    }
    // No case wrote a card into the real book.
    EXPECT_TRUE(m_client->list(m_book).cards.empty());
}

// A calendar takes cards on some servers and refuses each on others: either way the run must write nothing.
TEST_P(CardDavRunTest, ACalendarIsRefusedBeforeAnyWrite) {
    // A sibling collection made with MKCOL as a calendar; 201 means the server created it.
    const std::string calendar = carddav::resolveUrl(m_book, "../" + DavServer::freshName("cal") + "/");
    carddav::ConnectionPool pool(DavServer::settings());
    ASSERT_EQ(pool.perform({"MKCOL",
                            calendar,
                            {"Content-Type: application/xml; charset=utf-8"},
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                            "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:resourcetype><D:collection/>"
                            "<C:calendar/></D:resourcetype></D:prop></D:set></D:mkcol>"})
                  .status,
              201);
    m_definition.archive = calendar;
    EXPECT_EQ(run(definition::TransferMode::UpdateKeep), 1);
    EXPECT_NE(m_err.str().find(calendar + " is not an address book: it is a calendar; nothing was written"),
              std::string::npos)
        << m_err.str();
    // A depth-1 PROPFIND lists the collection and its members, so one entry means no card was put
    // into it.
    const auto members = carddav::multiStatusOf(
        pool.perform(carddav::propfindRequest(calendar, 1, {{carddav::davNamespace, "getetag"}})), pool.settings());
    EXPECT_EQ(members.size(), 1u) << "the calendar holds only itself";
}

// What khard (and other clients that rebuild a card from their own model) leaves of a card it edited:
// every parameter it does not know is gone, Korvex's markers among them.
std::string withoutMarkers(std::string card) {
    // Erases each ";X-KORVEX=" parameter up to the next ';' or ':'. The search resumes at the same
    // position because the following text moves into it. For example, "TEL;X-KORVEX=a;TYPE=work:1"
    // becomes "TEL;TYPE=work:1".
    for (std::size_t at = card.find(";X-KORVEX="); at != std::string::npos; at = card.find(";X-KORVEX=", at)) {
        card.erase(at, card.find_first_of(";:", at + 1) - at);
    }
    return card;
}

TEST_P(CardDavRunTest, AClientThatDroppedTheMarkersGetsNoSecondCopyAndSeesThePreferredAddress) {
    // The email gets the preference mark, checked below as "pref" among its TYPE values.
    m_definition.preferredAddress = "eMail";
    ASSERT_EQ(run(definition::TransferMode::UpdateClear), 0) << m_err.str();
    const auto preferred = cards().at("Anna Adler")["email"][0]["params"]["TYPE"];
    EXPECT_NE(std::find(preferred.begin(), preferred.end(), "pref"), preferred.end()) << preferred.dump();
    EXPECT_EQ(cards().at("Anna Adler")["tel"][0]["params"].count("TYPE"), 1u);

    // Rewrites every card without the markers, as such a client would store it.
    for (const auto& stored : m_client->list(m_book).cards) {
        ASSERT_EQ(m_client->put(stored.url, withoutMarkers(stored.vcard), carddav::Precondition::replacing(stored.etag))
                      .outcome,
                  carddav::WriteOutcome::Done);
    }
    // Meanwhile the source changes a number: the journal knows the one Korvex wrote before.
    source::Connection connection;
    connection.connect("DavKunden", "", "");
    connection.executeDirect("update adr set TEL = '+49 731 99' where NAME = 'Bernd Berg'");
    connection.disconnect();

    // The run must match the stripped cards rather than add copies. Anna keeps one TEL, one email
    // and one address, and Bernd's old number is replaced, not joined, by the new one.
    ASSERT_EQ(run(definition::TransferMode::UpdateClear), 0) << m_err.str();
    const auto read = cards();
    EXPECT_EQ(read.at("Anna Adler")["tel"].size(), 1u) << read.at("Anna Adler").dump();
    EXPECT_EQ(read.at("Anna Adler")["email"].size(), 1u);
    EXPECT_EQ(read.at("Anna Adler")["adr"].size(), 1u);
    ASSERT_EQ(read.at("Bernd Berg")["tel"].size(), 1u) << read.at("Bernd Berg").dump();
    EXPECT_EQ(first(read.at("Bernd Berg"), "tel"), "+49 731 99");

    const auto before = etags();
    // A third run finds nothing to change.
    ASSERT_EQ(run(definition::TransferMode::UpdateClear), 0) << m_err.str();
    EXPECT_EQ(etags(), before) << "the run after writes nothing";
}

// The dry run compares as the run writes: an address book holds categories by their names (a rule whose
// category has none sets nothing on a card) and line breaks as LF.
TEST_P(CardDavRunTest, ADryRunOfAnUnchangedSourcePredictsNoChange) {
    // A field built from two columns, so the comparison also covers a value with a line break in
    // it.
    m_definition.links.push_back("(ORT)CR(TEL)>(Firma)");
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    // The first category rule is given category 1, which the catalogue has no name for, so it must
    // set nothing and only warn.
    m_definition.categoryRules[0] = {"1", "", "String", "", "0"};
    const std::string report = (m_archive.root() / "dry.json").string();
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep, true, report), 0) << m_err.str();
    EXPECT_NE(m_err.str().find("warning: category 1 has no name in the category catalogue"), std::string::npos)
        << m_err.str();
    std::ifstream in(report);
    const json predicted = json::parse(in);
    // With the rule setting nothing and line breaks compared alike, all three cards are predicted
    // unchanged.
    EXPECT_EQ(predicted["prediction"]["change"], 0) << predicted.dump();
    EXPECT_EQ(predicted["prediction"]["unchanged"], 3) << predicted.dump();

    const auto before = etags();
    // The real run agrees with the prediction: no ETag changes.
    ASSERT_EQ(run(definition::TransferMode::UpdateKeep), 0) << m_err.str();
    EXPECT_EQ(etags(), before);
}

INSTANTIATE_TEST_SUITE_P(Servers, CardDavRunTest,
                         ::testing::Values(DavServer{"Radicale", "KORVEX_RADICALE_URL", "/korvex/", false},
                                           DavServer{"RadicaleTls", "KORVEX_RADICALE_TLS_URL", "/korvex/", false},
                                           DavServer{"Xandikos", "KORVEX_XANDIKOS_URL", "/user/contacts/", false}),
                         [](const auto& server) { return std::string(server.param.name); });

} // namespace
