#include "core/UrlCredentials.h"

#include <gtest/gtest.h>

using namespace korvex::core;

TEST(UrlCredentials, OnlyTheUserPartOfTheAuthorityIsTakenOut) {
    struct Case {
        const char* text;
        bool has;
        const char* without;
    };
    for (const Case& c : {
             Case{"https://anna:geheim@dav.example.org/kunden/", true, "https://dav.example.org/kunden/"},
             Case{"http://anna@127.0.0.1:5232/", true, "http://127.0.0.1:5232/"},
             Case{"https://a:b@c@host/x", true, "https://host/x"}, // the last '@' ends the user part
             Case{"https://dav.example.org/mail@example.org/", false, "https://dav.example.org/mail@example.org/"},
             Case{"https://host?q=a@b", false, "https://host?q=a@b"},
             Case{"ARCHIVE/USER/a@b", false, "ARCHIVE/USER/a@b"},
             Case{"", false, ""},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hasUrlCredentials(c.text), c.has);
        EXPECT_EQ(withoutUrlCredentials(c.text), c.without);
    }
}
