#include "DavServers.h"

#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/ConnectionPool.h"
#include "backends/carddav/http/Url.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using korvex::carddav::CardDavClient;
using korvex::carddav::Precondition;
using korvex::carddav::StoredCard;
using korvex::carddav::WriteOutcome;
using korvex::carddav::WriteReport;
using korvex::davtest::DavServer;

namespace {

std::string card(const std::string& uid, const std::string& name) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\nEND:VCARD\r\n";
}

class CardDavServerTest : public ::testing::TestWithParam<DavServer> {
protected:
    void SetUp() override {
        KORVEX_REQUIRE_DAV(GetParam().urlVariable);
        m_root = *GetParam().url();
        m_client.emplace(DavServer::settings());
    }

    // A new, empty address book on the server.
    std::string makeAddressBook(const std::string& displayName) {
        const std::string url = korvex::carddav::resolveUrl(m_root, std::string(GetParam().parentPath) +
                                                                        DavServer::freshName("book") + "/");
        m_client->makeAddressBook(url, displayName);
        return url;
    }

    std::string m_root;
    std::optional<CardDavClient> m_client;
};

TEST_P(CardDavServerTest, DiscoveryFromTheServerAddressFindsTheAddressBook) {
    const std::string book = makeAddressBook("Kunden Süd");
    const auto books = m_client->discover(m_root);
    const auto found = std::find_if(books.begin(), books.end(), [&](const auto& b) { return b.url == book; });
    ASSERT_NE(found, books.end()) << "discovered " << books.size() << " address books";
    EXPECT_EQ(found->displayName, "Kunden Süd");
}

// An address that is no WebDAV resource (404) still leads to the service through /.well-known/carddav,
// which both servers answer with a redirect.
TEST_P(CardDavServerTest, DiscoveryFromAnyAddressOnTheServerGoesThroughTheWellKnownAddress) {
    const std::string book = makeAddressBook("Bekannt");
    const auto books = m_client->discover(korvex::carddav::resolveUrl(m_root, "/no/such/place"));
    const auto found = std::find_if(books.begin(), books.end(), [&](const auto& b) { return b.url == book; });
    ASSERT_NE(found, books.end()) << "discovered " << books.size() << " address books";
    EXPECT_EQ(found->displayName, "Bekannt");
}

TEST_P(CardDavServerTest, DiscoveryOfAnAddressBookAddressGivesJustThatBook) {
    const std::string book = makeAddressBook("Direkt");
    // Written without the trailing slash, as users type it.
    const auto books = m_client->discover(book.substr(0, book.size() - 1));
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books.front().url, book);
    EXPECT_EQ(books.front().displayName, "Direkt");
}

TEST_P(CardDavServerTest, CardsAreCreatedListedUpdatedAndDeletedWithTheirVersions) {
    const std::string book = makeAddressBook("Rundreise");
    const std::string url = book + "mueller.vcf";

    const auto created = m_client->put(url, card("uid-mueller", "Müller"), Precondition::create());
    EXPECT_EQ(created.outcome, WriteOutcome::Done);

    auto listing = m_client->list(book);
    ASSERT_EQ(listing.cards.size(), 1u);
    const StoredCard stored = listing.cards.front();
    EXPECT_EQ(stored.url, url);
    EXPECT_NE(stored.vcard.find("Müller"), std::string::npos) << stored.vcard;
    EXPECT_FALSE(stored.etag.empty());
    if (!created.etag.empty()) {
        EXPECT_EQ(created.etag, stored.etag);
    }
    EXPECT_FALSE(listing.serverVersion.empty());
    EXPECT_EQ(listing.supportsVCard4, GetParam().supportsVCard4);

    const StoredCard fetched = m_client->get(url);
    EXPECT_EQ(fetched.etag, stored.etag);
    EXPECT_NE(fetched.vcard.find("Müller"), std::string::npos);

    const auto updated =
        m_client->put(url, card("uid-mueller", "Müller-Lüdenscheidt"), Precondition::replacing(stored.etag));
    EXPECT_EQ(updated.outcome, WriteOutcome::Done);
    listing = m_client->list(book);
    ASSERT_EQ(listing.cards.size(), 1u);
    EXPECT_NE(listing.cards.front().etag, stored.etag);
    EXPECT_NE(listing.cards.front().vcard.find("Müller-Lüdenscheidt"), std::string::npos);

    EXPECT_EQ(m_client->del(url, listing.cards.front().etag), WriteOutcome::Done);
    EXPECT_TRUE(m_client->list(book).cards.empty());
    // Deleting it again (a retried request whose first attempt worked) finds it gone, no error.
    EXPECT_FALSE(m_client->getIfPresent(url));
    EXPECT_EQ(m_client->del(url, listing.cards.front().etag), WriteOutcome::Gone);
}

// Every write that finds another version than the one it names is a conflict the caller resolves, and
// changes nothing.
TEST_P(CardDavServerTest, AWriteAgainstAnotherVersionIsAConflict) {
    const std::string book = makeAddressBook("Konflikt");
    const std::string url = book + "schmidt.vcf";
    ASSERT_EQ(m_client->put(url, card("uid-schmidt", "Schmidt"), Precondition::create()).outcome, WriteOutcome::Done);
    const std::string first = m_client->get(url).etag;
    ASSERT_EQ(m_client->put(url, card("uid-schmidt", "Schmitt"), Precondition::replacing(first)).outcome,
              WriteOutcome::Done);
    const std::string current = m_client->get(url).etag;

    EXPECT_EQ(m_client->put(url, card("uid-schmidt", "Schmied"), Precondition::create()).outcome,
              WriteOutcome::Conflict);
    EXPECT_EQ(m_client->put(url, card("uid-schmidt", "Schmied"), Precondition::replacing(first)).outcome,
              WriteOutcome::Conflict);
    EXPECT_EQ(m_client->del(url, first), WriteOutcome::Conflict);

    const StoredCard after = m_client->get(url);
    EXPECT_EQ(after.etag, current);
    EXPECT_NE(after.vcard.find("Schmitt"), std::string::npos) << after.vcard;
}

// What the listing falls back to where a server cannot answer an addressbook-query.
TEST_P(CardDavServerTest, MultigetReturnsExactlyTheCardsAskedFor) {
    const std::string book = makeAddressBook("Auswahl");
    for (const char* name : {"anna", "bert", "carl"}) {
        ASSERT_EQ(
            m_client->put(book + name + ".vcf", card(std::string("uid-") + name, name), Precondition::create()).outcome,
            WriteOutcome::Done);
    }
    const auto cards = m_client->multiget(book, {book + "anna.vcf", book + "carl.vcf"});
    ASSERT_EQ(cards.size(), 2u);
    std::vector<std::string> urls{cards[0].url, cards[1].url};
    std::sort(urls.begin(), urls.end());
    EXPECT_EQ(urls, (std::vector<std::string>{book + "anna.vcf", book + "carl.vcf"}));
    for (const StoredCard& stored : cards) {
        EXPECT_EQ(stored.etag, m_client->get(stored.url).etag) << stored.url;
        EXPECT_NE(stored.vcard.find("BEGIN:VCARD"), std::string::npos) << stored.url;
    }
}

TEST_P(CardDavServerTest, QueuedWritesAllReportBeforeWaitReturns) {
    const std::string book = makeAddressBook("Stapel");
    std::vector<WriteReport> reports;
    constexpr int count = 12;
    for (int i = 0; i < count; ++i) {
        const std::string name = "person" + std::to_string(i);
        m_client->submitPut(book + name + ".vcf", card("uid-" + name, name), Precondition::create(),
                            [&reports](WriteReport report) { reports.push_back(std::move(report)); });
    }
    m_client->waitAll();

    ASSERT_EQ(reports.size(), static_cast<std::size_t>(count));
    for (const WriteReport& report : reports) {
        EXPECT_FALSE(report.error) << report.url << ": " << report.error->detail();
        EXPECT_EQ(report.result.outcome, WriteOutcome::Done) << report.url;
    }
    EXPECT_EQ(m_client->list(book).cards.size(), static_cast<std::size_t>(count));
}

TEST_P(CardDavServerTest, AnUnknownAddressBookIsAServerErrorNamingIt) {
    const std::string missing = korvex::carddav::resolveUrl(m_root, std::string(GetParam().parentPath) + "missing/");
    try {
        m_client->list(missing);
        FAIL() << "listing an address book that does not exist succeeded";
    } catch (const korvex::core::Error& error) {
        EXPECT_EQ(error.number(), korvex::core::errors::ServerError);
        EXPECT_NE(error.detail().find(missing), std::string::npos) << error.detail();
        EXPECT_NE(error.detail().find("404"), std::string::npos) << error.detail();
    }
}

// Radicale refuses card data it cannot read with 400, Xandikos with a Multi-Status holding a 412 and the
// reason: either way an error, never a conflict the caller would try to merge.
TEST_P(CardDavServerTest, CardDataTheServerRefusesIsAnErrorNotAConflict) {
    const std::string book = makeAddressBook("Unlesbar");
    std::vector<WriteReport> reports;
    m_client->submitPut(book + "broken.vcf", "this is no vCard", Precondition::create(),
                        [&reports](WriteReport report) { reports.push_back(std::move(report)); });
    m_client->waitAll();
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports.front().error);
    EXPECT_EQ(reports.front().error->number(), korvex::core::errors::ServerError);
    EXPECT_NE(reports.front().error->detail().find("broken.vcf"), std::string::npos) << reports.front().error->detail();
    EXPECT_TRUE(m_client->list(book).cards.empty());
}

// Servers take cards into a calendar, or refuse every write one by one: what is not an address book is
// told apart before anything is written, and named for what it is.
TEST_P(CardDavServerTest, WhatIsNotAnAddressBookIsRefusedSayingWhatItIs) {
    const std::string book = makeAddressBook("Drinnen");
    const std::string calendar =
        korvex::carddav::resolveUrl(m_root, std::string(GetParam().parentPath) + DavServer::freshName("cal") + "/");
    korvex::carddav::ConnectionPool pool(DavServer::settings());
    const auto made = pool.perform({"MKCOL",
                                    calendar,
                                    {"Content-Type: application/xml; charset=utf-8"},
                                    "<?xml version=\"1.0\" encoding=\"utf-8\"?><D:mkcol xmlns:D=\"DAV:\" "
                                    "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop><D:resourcetype>"
                                    "<D:collection/><C:calendar/></D:resourcetype></D:prop></D:set></D:mkcol>"});
    ASSERT_EQ(made.status, 201) << made.body;

    struct Case {
        std::string url;
        std::string says;
    };
    const Case cases[] = {
        {calendar, "is not an address book: it is a calendar"},
        {korvex::carddav::resolveUrl(m_root, GetParam().parentPath),
         "is not an address book: it is a collection of address books (these are inside: "},
        {korvex::carddav::resolveUrl(m_root, "/"), "is not an address book: it is the server's root"},
    };
    for (const Case& c : cases) {
        try {
            m_client->list(c.url);
            ADD_FAILURE() << c.url << " was listed as an address book";
        } catch (const korvex::core::Error& error) {
            EXPECT_EQ(error.number(), korvex::core::errors::ServerError);
            EXPECT_NE(error.detail().find(c.url + " " + c.says), std::string::npos) << error.detail();
            if (c.says.find("inside") != std::string::npos) {
                // A home with many books names a few.
                const bool named =
                    error.detail().find(book) != std::string::npos || error.detail().find(", …)") != std::string::npos;
                EXPECT_TRUE(named) << error.detail();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, CardDavServerTest,
                         ::testing::Values(DavServer{"Radicale", "KORVEX_RADICALE_URL", "/korvex/", false},
                                           DavServer{"RadicaleTls", "KORVEX_RADICALE_TLS_URL", "/korvex/", false},
                                           DavServer{"Xandikos", "KORVEX_XANDIKOS_URL", "/user/contacts/", false}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
