#include "backends/carddav/http/ConnectionSettings.h"
#include "backends/carddav/http/DavXml.h"
#include "backends/carddav/http/HttpExchange.h"
#include "backends/carddav/http/MultiStatus.h"
#include "backends/carddav/http/XmlDocument.h"
#include "core/Error.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

using namespace korvex::carddav;

namespace {

struct RedirectCase {
    const char* name;
    RedirectPolicy policy;
    const char* from;
    const char* to;
    bool followed;
};

class RedirectRule : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectRule, FollowsOnlyWhereThePolicyAllows) {
    const RedirectCase& c = GetParam();
    EXPECT_EQ(mayFollowRedirect(c.policy, c.from, c.to), c.followed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectRule,
    ::testing::Values(RedirectCase{"SameHost", RedirectPolicy::SameSchemeAndHost, "https://dav.example/a/",
                                   "https://dav.example/b/", true},
                      RedirectCase{"OtherHost", RedirectPolicy::SameSchemeAndHost, "https://dav.example/a/",
                                   "https://evil.example/", false},
                      RedirectCase{"Downgrade", RedirectPolicy::SameSchemeAndHost, "https://dav.example/",
                                   "http://dav.example/", false},
                      RedirectCase{"Upgrade", RedirectPolicy::SameSchemeAndHost, "http://dav.example/",
                                   "https://dav.example/", false},
                      RedirectCase{"WellKnownOtherHost", RedirectPolicy::AnyHostNoDowngrade,
                                   "https://example.org/.well-known/carddav", "https://dav.example.org/carddav/", true},
                      RedirectCase{"WellKnownDowngrade", RedirectPolicy::AnyHostNoDowngrade,
                                   "https://example.org/.well-known/carddav", "http://dav.example.org/", false},
                      RedirectCase{"WellKnownWithCredentials", RedirectPolicy::AnyHostNoDowngrade,
                                   "https://example.org/.well-known/carddav", "https://user:pw@dav.example.org/",
                                   false},
                      RedirectCase{"OtherScheme", RedirectPolicy::AnyHostNoDowngrade,
                                   "https://example.org/.well-known/carddav", "ftp://example.org/", false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct IdempotenceCase {
    const char* name;
    HttpRequest request;
    bool idempotent;
};

class Idempotence : public ::testing::TestWithParam<IdempotenceCase> {};

TEST_P(Idempotence, OnlyRequestsThatCanBeRepeatedSafelyAreRetried) {
    EXPECT_EQ(isIdempotent(GetParam().request), GetParam().idempotent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Idempotence,
    ::testing::Values(IdempotenceCase{"Get", {"GET", "http://h/", {}, {}}, true},
                      IdempotenceCase{"Report", {"REPORT", "http://h/", {}, "x"}, true},
                      IdempotenceCase{"PutIfNoneMatch", {"PUT", "http://h/", {"If-None-Match: *"}, "x"}, true},
                      IdempotenceCase{"PutIfMatch", {"PUT", "http://h/", {"if-match: \"1\""}, "x"}, true},
                      IdempotenceCase{"PutUnconditional", {"PUT", "http://h/", {}, "x"}, false},
                      IdempotenceCase{"DeleteIfMatch", {"DELETE", "http://h/", {"If-Match: \"1\""}, {}}, true},
                      IdempotenceCase{"DeleteUnconditional", {"DELETE", "http://h/", {}, {}}, false},
                      IdempotenceCase{"Mkcol", {"MKCOL", "http://h/", {}, "x"}, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct TransientCase {
    const char* name;
    long status;
    int curlCode;
    bool transient;
};

class TransientFailure : public ::testing::TestWithParam<TransientCase> {};

TEST_P(TransientFailure, OnlyOverloadAndLostConnectionsAreWorthAnotherAttempt) {
    HttpResponse response;
    response.status = GetParam().status;
    response.curlCode = GetParam().curlCode;
    EXPECT_EQ(isTransientFailure(response), GetParam().transient);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransientFailure,
    ::testing::Values(TransientCase{"ServiceUnavailable", 503, 0, true}, TransientCase{"TooManyRequests", 429, 0, true},
                      TransientCase{"Refused", 0, CURLE_COULDNT_CONNECT, true},
                      TransientCase{"NothingReceived", 0, CURLE_GOT_NOTHING, true},
                      TransientCase{"CertificateRefused", 0, CURLE_PEER_FAILED_VERIFICATION, false},
                      TransientCase{"Unauthorized", 401, 0, false}, TransientCase{"NotFound", 404, 0, false},
                      TransientCase{"PreconditionFailed", 412, 0, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ConnectionSettings, NetrcAndCertificateAuthorityComeFromTheEnvironment) {
    const auto settings = ConnectionSettings::fromEnvironment([](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "NETRC") {
            return "/srv/korvex/netrc";
        }
        if (std::string(name) == "KORVEX_CA_FILE") {
            return "/srv/korvex/ca.pem";
        }
        return std::nullopt;
    });
    EXPECT_EQ(settings.netrcFile, "/srv/korvex/netrc");
    EXPECT_EQ(settings.caFile, std::filesystem::path("/srv/korvex/ca.pem"));

    const auto defaults = ConnectionSettings::fromEnvironment([](const char*) { return std::optional<std::string>(); });
    EXPECT_TRUE(defaults.netrcFile.empty());
    EXPECT_FALSE(defaults.caFile);
    EXPECT_EQ(defaults.netrcDescription(), "~/.netrc");
}

TEST(MultiStatus, ARefusedWriteCarriesItsStatusReasonAndError) {
    // Xandikos' answer to a PUT of data that is no card.
    const auto responses = parseMultiStatus(
        R"(<ns0:multistatus xmlns:ns0="DAV:" xmlns:ns1="urn:ietf:params:xml:ns:caldav"><ns0:response>)"
        R"(<ns0:href>/user/contacts/addressbook/b.vcf</ns0:href><ns0:status>HTTP/1.1 412 Precondition Failed)"
        R"(</ns0:status><ns0:error><ns1:valid-calendar-data /></ns0:error><ns0:responsedescription>Not a valid)"
        R"( calendar file</ns0:responsedescription></ns0:response></ns0:multistatus>)",
        "test");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].href, "/user/contacts/addressbook/b.vcf");
    EXPECT_EQ(responses[0].status, 412);
    EXPECT_TRUE(responses[0].hasError);
    EXPECT_EQ(responses[0].description, "Not a valid calendar file");
}

TEST(MultiStatus, PropertiesWithAFailedStatusAreNotReported) {
    const auto responses = parseMultiStatus(
        R"(<?xml version="1.0"?><multistatus xmlns="DAV:" xmlns:C="urn:ietf:params:xml:ns:carddav"><response>)"
        R"(<href>/book/</href><propstat><prop><displayname>B &amp; C</displayname><C:supported-address-data>)"
        R"(<C:address-data-type content-type="text/vcard" version="4.0"/></C:supported-address-data></prop>)"
        R"(<status>HTTP/1.1 200 OK</status></propstat><propstat><prop><getetag/></prop>)"
        R"(<status>HTTP/1.1 404 Not Found</status></propstat></response></multistatus>)",
        "test");
    ASSERT_EQ(responses.size(), 1u);
    ASSERT_NE(responses[0].property(davNamespace, "displayname"), nullptr);
    EXPECT_EQ(responses[0].property(davNamespace, "displayname")->text, "B & C");
    EXPECT_EQ(responses[0].property(davNamespace, "getetag"), nullptr);
    const PropertyValue* types = responses[0].property(cardDavNamespace, "supported-address-data");
    ASSERT_NE(types, nullptr);
    ASSERT_EQ(types->children.size(), 1u);
    EXPECT_EQ(types->children[0].attributes.at("version"), "4.0");
}

TEST(MultiStatus, AnythingElseIsAServerError) {
    for (const char* body : {"not xml", "<html><body>Proxy error</body></html>"}) {
        EXPECT_THROW(parseMultiStatus(body, "test"), korvex::core::Error) << body;
    }
}

TEST(DavXml, TextsInRequestBodiesAreEscaped) {
    const std::string body = extendedMkcolBody("Kunden <Süd> & Co");
    const XmlDocument doc = XmlDocument::parse(body, "test");
    ASSERT_TRUE(isElement(doc.root(), davNamespace, "mkcol")) << body;
    const xmlNode* prop = childElement(childElement(doc.root(), davNamespace, "set"), davNamespace, "prop");
    EXPECT_EQ(textOf(childElement(prop, davNamespace, "displayname")), "Kunden <Süd> & Co") << body;
    const xmlNode* type = childElement(prop, davNamespace, "resourcetype");
    EXPECT_NE(childElement(type, cardDavNamespace, "addressbook"), nullptr) << body;
}

} // namespace
