// What the CardDAV backend answers without a server: which addresses it serves and browses, and the
// addresses it refuses before anything is sent.
#include "backends/carddav/CardDavServer.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

namespace korvex::carddav {
namespace {

CardDavServer backend() {
    CardDavOptions options;
    options.journalFolder = [] { return std::filesystem::path("/nonexistent"); };
    options.categoryNames = [] { return categories::CategoryNames{}; };
    return CardDavServer(options);
}

TEST(CardDavBackend, ServesAddressBookUrlsAndBrowsesServerAddresses) {
    const CardDavServer server = backend();
    struct Case {
        const char* address;
        bool serves;
        bool browses;
    };
    for (const Case& c :
         {Case{"https://dav.example.org/korvex/kunden/", true, true}, Case{"HTTP://127.0.0.1:5232/korvex/", true, true},
          // a bare host name is a server to search, reached over TLS; no archive
          Case{"dav.example.org", false, true}, Case{"ARCHIVE/USER/kunden", false, true},
          Case{"ftp://dav.example.org/", false, false}, Case{"ldap://h/dc=x", false, false}, Case{"", false, false}}) {
        EXPECT_EQ(server.serves(c.address), c.serves) << c.address;
        EXPECT_EQ(server.browses(c.address), c.browses) << c.address;
    }
}

TEST(CardDavBackend, ALoginInTheAddressIsRefusedAndNeverShown) {
    CardDavServer server = backend();
    struct Case {
        const char* address;
        const char* inDetail; // the detail names what is wrong
        const char* notShown; // and never shows a password
    };
    for (const Case& c : {Case{"https://anna:secret@dav.example.org/", "user name or password", "secret"},
                          Case{"http://anna@dav.example.org/", "user name or password", "anna@"}}) {
        for (const bool browsing : {false, true}) {
            try {
                browsing ? (void)server.browse(c.address) : server.checkAddress(c.address);
                FAIL() << "taken: " << c.address;
            } catch (const core::Error& error) {
                EXPECT_EQ(error.number(), core::errors::ServerError);
                EXPECT_NE(error.detail().find(c.inDetail), std::string::npos) << error.detail();
                EXPECT_EQ(error.detail().find(c.notShown), std::string::npos) << error.detail();
            }
        }
        EXPECT_EQ(server.shownAddress(c.address).find(c.notShown), std::string::npos);
    }
    EXPECT_NO_THROW(server.checkAddress("https://dav.example.org/korvex/kunden/"));
    EXPECT_EQ(server.shownAddress("https://dav.example.org/k/"), "https://dav.example.org/k/");
}

} // namespace
} // namespace korvex::carddav
