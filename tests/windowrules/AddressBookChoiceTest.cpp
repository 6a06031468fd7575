#include "windowrules/AddressBookChoice.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

namespace korvex::windowrules {
namespace {

struct AddressCase {
    const char* typed;
    const char* expected;
};

class ServerAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ServerAddressTest, TakesHttpAndHttpsAddresses) {
    EXPECT_EQ(serverAddress(GetParam().typed), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerAddressTest,
    ::testing::Values(AddressCase{"https://dav.example.org/", "https://dav.example.org/"},
                      AddressCase{"  http://127.0.0.1:5232/korvex/kunden/\t", "http://127.0.0.1:5232/korvex/kunden/"},
                      // a bare host name is reached over TLS
                      AddressCase{"dav.example.org", "https://dav.example.org"},
                      AddressCase{"dav.example.org:8443/dav", "https://dav.example.org:8443/dav"}));

struct RejectedCase {
    const char* typed;
    const char* inDetail; // the detail names what is wrong
    const char* notShown; // and never shows a password
};

class RejectedAddressTest : public ::testing::TestWithParam<RejectedCase> {};

TEST_P(RejectedAddressTest, RefusesOtherSchemesAndCredentials) {
    try {
        serverAddress(GetParam().typed);
        FAIL() << "taken: " << GetParam().typed;
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ServerError);
        EXPECT_NE(error.detail().find(GetParam().inDetail), std::string::npos) << error.detail();
        EXPECT_EQ(error.detail().find(GetParam().notShown), std::string::npos) << error.detail();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RejectedAddressTest,
    ::testing::Values(RejectedCase{"ftp://dav.example.org/", "http and https", "secret"},
                      RejectedCase{"https://anna:secret@dav.example.org/", "user name or password", "secret"},
                      RejectedCase{"http://anna@dav.example.org/", "user name or password", "anna@"},
                      RejectedCase{"", "Not a valid server address", "secret"}));

TEST(AddressBookChoice, StartsFromAnAddressBookInTheArchiveBoxOnly) {
    EXPECT_EQ(startAddress(" https://dav.example.org/korvex/kunden/ "), "https://dav.example.org/korvex/kunden/");
    EXPECT_EQ(startAddress("HTTP://dav.example.org/"), "HTTP://dav.example.org/");
    EXPECT_EQ(startAddress("/srv/david/ARCHIVE/USER/a"), "");
    EXPECT_EQ(startAddress("file:///srv/david/ARCHIVE"), "");
    EXPECT_EQ(startAddress(""), "");
}

TEST(AddressBookChoice, RowsReadTheSameInWhateverOrderTheServerAnswers) {
    const std::vector<carddav::AddressBook> books{{"https://h/korvex/b/", "lieferanten"},
                                                  {"https://h/korvex/c/", ""},
                                                  {"https://h/korvex/a/", "Kunden Süd"},
                                                  {"https://h/korvex/d/", "  "}};
    const std::vector<AddressBookRow> rows = addressBookRows(books);
    std::vector<std::pair<std::string, std::string>> shown;
    for (const AddressBookRow& row : rows) {
        shown.emplace_back(row.text, row.url);
    }
    const std::vector<std::pair<std::string, std::string>> expected{
        {"https://h/korvex/c/", "https://h/korvex/c/"},
        {"https://h/korvex/d/", "https://h/korvex/d/"},
        {"Kunden Süd (https://h/korvex/a/)", "https://h/korvex/a/"},
        {"lieferanten (https://h/korvex/b/)", "https://h/korvex/b/"}};
    EXPECT_EQ(shown, expected);
    const std::vector<AddressBookRow> fromReversed = addressBookRows({books.rbegin(), books.rend()});
    ASSERT_EQ(fromReversed.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(fromReversed[i].text, rows[i].text) << i;
    }
}

TEST(AddressBookChoice, PreselectsTheArchiveBoxsAddressBookElseTheFirst) {
    const std::vector<AddressBookRow> rows{{"A (https://h/a/)", "https://h/a/"}, {"B (https://h/b/)", "https://h/b/"}};
    EXPECT_EQ(preselectedRow(rows, "https://h/b/"), 1);
    EXPECT_EQ(preselectedRow(rows, " https://h/b "), 1);
    EXPECT_EQ(preselectedRow(rows, "https://h/bb/"), 0);
    EXPECT_EQ(preselectedRow(rows, "/srv/david/ARCHIVE"), 0);
    EXPECT_EQ(preselectedRow(rows, ""), 0);
    EXPECT_EQ(preselectedRow({}, "https://h/a/"), -1);
}

} // namespace
} // namespace korvex::windowrules
