#include "DavServers.h"
#include "DigestServer.h"
#include "DroppingServer.h"

#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/HttpFailure.h"
#include "backends/carddav/http/Url.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "core/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using korvex::carddav::CardDavClient;
using korvex::carddav::ConnectionSettings;
using korvex::carddav::Precondition;
using korvex::carddav::WriteOutcome;
using korvex::carddav::WriteReport;
using korvex::davtest::DavServer;
using korvex::davtest::DigestServer;
using korvex::davtest::variable;

namespace {

const std::string someCard = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-1\r\nFN:Meier\r\nEND:VCARD\r\n";

// The detail of the error `action` throws; fails the test when it throws none.
korvex::core::Error errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const korvex::core::Error& error) {
        return error;
    }
    ADD_FAILURE() << "no error";
    return korvex::core::Error(0, "");
}

TEST(CardDavLogin, AWrongPasswordIsARejectedLoginNamingTheHostAndTheNetrcFile) {
    KORVEX_REQUIRE_DAV("KORVEX_RADICALE_URL");
    korvex::testing::TempFolder folder;
    const auto netrc = folder / "netrc";
    std::ofstream(netrc) << "machine 127.0.0.1 login " << variable("KORVEX_DAV_USER").value_or("korvex")
                         << " password not-the-password\n";
    std::filesystem::permissions(netrc, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ConnectionSettings settings = DavServer::settings();
    settings.netrcFile = netrc;
    CardDavClient client(settings);

    const auto error = errorOf([&] { client.discover(*variable("KORVEX_RADICALE_URL")); });
    EXPECT_EQ(error.number(), korvex::core::errors::LoginRejected);
    EXPECT_NE(error.detail().find("127.0.0.1"), std::string::npos) << error.detail();
    EXPECT_NE(error.detail().find(netrc.string()), std::string::npos) << error.detail();
    EXPECT_EQ(error.detail().find("not-the-password"), std::string::npos) << error.detail();
    EXPECT_NE(error.detail().find("offers the login schemes Basic"), std::string::npos) << error.detail();
}

// A server that takes only Digest logins (sabre/dav's Digest backend, some hosted address books): the
// login is negotiated, never refused as a wrong password, and the password never goes readable.
TEST(CardDavLogin, ADigestLoginIsNegotiatedAndAWrongOneNamesTheSchemeOffered) {
    korvex::testing::TempFolder folder;
    DigestServer server("anna", "geheim");
    const auto netrc = folder / "netrc";
    const auto writeNetrc = [&](const std::string& password) {
        std::ofstream(netrc) << "machine 127.0.0.1 login anna password " << password << "\n";
        std::filesystem::permissions(netrc, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    };
    ConnectionSettings settings = DavServer::settings();
    settings.netrcFile = netrc;

    writeNetrc("geheim");
    CardDavClient client(settings);
    const auto books = client.discover(server.url());
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(books.front().displayName, "Digest");
    EXPECT_TRUE(client.list(server.url()).cards.empty());

    writeNetrc("falsch");
    CardDavClient refused(settings);
    const auto error = errorOf([&] { refused.list(server.url()); });
    EXPECT_EQ(error.number(), korvex::core::errors::LoginRejected);
    EXPECT_NE(error.detail().find("offers the login schemes Digest"), std::string::npos) << error.detail();
    EXPECT_EQ(server.basicLogins(), 0);
}

// Plain http to another machine carries no password: the request goes without one, and a server that
// asks for a login is told to be reached over https. (Any address that is not loopback will do: the
// request fails before or after it would be sent, never with the password in it.)
TEST(CardDavLogin, APasswordNeverGoesInPlainHttpToAnotherMachine) {
    using korvex::carddav::mayCarryPassword;
    using korvex::carddav::parseUrl;
    EXPECT_TRUE(mayCarryPassword(parseUrl("http://127.0.0.1:5232/a/")));
    EXPECT_TRUE(mayCarryPassword(parseUrl("http://localhost/a/")));
    EXPECT_TRUE(mayCarryPassword(parseUrl("http://[::1]:80/a/")));
    EXPECT_TRUE(mayCarryPassword(parseUrl("https://dav.example.org/a/")));
    EXPECT_FALSE(mayCarryPassword(parseUrl("http://dav.example.org/a/")));
    EXPECT_FALSE(mayCarryPassword(parseUrl("http://192.168.1.5/a/")));
    EXPECT_FALSE(mayCarryPassword(parseUrl("http://127.example.org/a/")));

    korvex::carddav::HttpResponse asked;
    asked.status = 401;
    asked.url = "http://dav.example.org/a/";
    asked.passwordWithheld = true;
    const auto error = korvex::carddav::failureOf(asked, DavServer::settings());
    EXPECT_EQ(error.number(), korvex::core::errors::LoginRejected);
    EXPECT_NE(error.detail().find("nothing was sent; give the address with https://"), std::string::npos)
        << error.detail();
}

TEST(CardDavLogin, ALoginFileOthersMayReadIsNotUsed) {
    korvex::testing::TempFolder folder;
    const auto netrc = folder / "netrc";
    std::ofstream(netrc) << "machine 127.0.0.1 login anna password geheim\n";
    std::filesystem::permissions(netrc, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                            std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    ConnectionSettings settings;
    settings.netrcFile = netrc;
    const auto error = errorOf([&] { CardDavClient client(settings); });
    EXPECT_EQ(error.number(), korvex::core::errors::PasswordUnavailable);
    EXPECT_NE(error.detail().find("chmod 600 " + netrc.string()), std::string::npos) << error.detail();
    EXPECT_EQ(error.detail().find("geheim"), std::string::npos);

    // The default file is found in the home folder.
    const auto home = folder / "home";
    std::filesystem::create_directory(home);
    std::filesystem::copy_file(netrc, home / ".netrc");
    std::filesystem::permissions(home / ".netrc",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const auto fromHome = ConnectionSettings::fromEnvironment([&](const char* name) -> std::optional<std::string> {
        return std::string_view(name) == "HOME" ? std::optional<std::string>(home.string()) : std::nullopt;
    });
    EXPECT_EQ(errorOf([&] { CardDavClient client(fromHome); }).number(), korvex::core::errors::PasswordUnavailable);
    std::filesystem::permissions(home / ".netrc", std::filesystem::perms::owner_read);
    EXPECT_NO_THROW(CardDavClient client(fromHome));
}

TEST(CardDavTls, ACertificateFromAnUnknownAuthorityIsRefusedNamingTheHost) {
    KORVEX_REQUIRE_DAV("KORVEX_RADICALE_TLS_URL");
    ConnectionSettings settings = DavServer::settings();
    settings.caFile.reset();
    CardDavClient client(settings);

    const auto error = errorOf([&] { client.discover(*variable("KORVEX_RADICALE_TLS_URL")); });
    EXPECT_EQ(error.number(), korvex::core::errors::ServerError);
    EXPECT_NE(error.detail().find("certificate of 127.0.0.1"), std::string::npos) << error.detail();
}

TEST(CardDavTls, TheTestAuthorityMakesTheSameServerWork) {
    KORVEX_REQUIRE_DAV("KORVEX_RADICALE_TLS_URL");
    CardDavClient client(DavServer::settings());
    EXPECT_NO_THROW(client.discover(*variable("KORVEX_RADICALE_TLS_URL")));
}

TEST(CardDavAddress, AUserNameOrPasswordInTheAddressIsRefusedWithoutShowingIt) {
    CardDavClient client(ConnectionSettings{});
    const auto error = errorOf([&] { client.get("http://korvex:secret-word@127.0.0.1:1/a.vcf"); });
    EXPECT_EQ(error.number(), korvex::core::errors::ServerError);
    EXPECT_NE(error.detail().find(".netrc"), std::string::npos) << error.detail();
    EXPECT_EQ(error.detail().find("secret-word"), std::string::npos) << error.detail();
}

ConnectionSettings quickRetries() {
    ConnectionSettings settings;
    settings.maxAttempts = 3;
    settings.firstRetryDelay = std::chrono::milliseconds(5);
    return settings;
}

// A server that vanishes: every queued write reports an error, none claims to be done.
TEST(CardDavUnreachable, QueuedWritesToAClosedPortAllFailAfterTheRetries) {
    const std::string root = korvex::davtest::closedPortUrl();
    CardDavClient client(quickRetries());
    std::vector<WriteReport> reports;
    for (int i = 0; i < 5; ++i) {
        client.submitPut(root + "book/" + std::to_string(i) + ".vcf", someCard, Precondition::create(),
                         [&reports](WriteReport report) { reports.push_back(std::move(report)); });
    }
    client.waitAll();
    ASSERT_EQ(reports.size(), 5u);
    for (const WriteReport& report : reports) {
        ASSERT_TRUE(report.error) << report.url << " claims to be stored";
        EXPECT_EQ(report.error->number(), korvex::core::errors::ServerError);
        EXPECT_NE(report.error->detail().find(report.url), std::string::npos) << report.error->detail();
        EXPECT_NE(report.error->detail().find("after 3 attempts"), std::string::npos) << report.error->detail();
    }
}

struct DropCase {
    const char* name;
    std::function<void(CardDavClient&, const std::string& root)> request;
    int expectedConnections;
};

class CardDavDroppedConnection : public ::testing::TestWithParam<DropCase> {};

// Idempotent requests are tried again up to the limit, others only once: a repeated MKCOL or an
// unconditional write could do twice what was asked once.
TEST_P(CardDavDroppedConnection, IsRetriedOnlyWhenRepeatingIsHarmless) {
    korvex::davtest::DroppingServer server;
    CardDavClient client(quickRetries());
    const auto error = errorOf([&] { GetParam().request(client, server.url()); });
    EXPECT_EQ(error.number(), korvex::core::errors::ServerError);
    EXPECT_NE(error.detail().find(server.url()), std::string::npos) << error.detail();
    EXPECT_EQ(server.connections(), GetParam().expectedConnections);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, CardDavDroppedConnection,
    ::testing::Values(
        DropCase{"Get", [](CardDavClient& c, const std::string& root) { c.get(root + "a.vcf"); }, 3},
        DropCase{
            "PutNew",
            [](CardDavClient& c, const std::string& root) { c.put(root + "a.vcf", someCard, Precondition::create()); },
            3},
        DropCase{"PutReplacing",
                 [](CardDavClient& c, const std::string& root) {
                     c.put(root + "a.vcf", someCard, Precondition::replacing("\"1\""));
                 },
                 3},
        DropCase{"Delete", [](CardDavClient& c, const std::string& root) { c.del(root + "a.vcf", "\"1\""); }, 3},
        DropCase{"MakeAddressBook",
                 [](CardDavClient& c, const std::string& root) { c.makeAddressBook(root + "book/", "Buch"); }, 1}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
