/*
 * Checks the ASCII case-blind equality and substring tests against a table of pairs. Equality is
 * checked in both orders. Containment is checked only with a as the text searched and b as the
 * part looked for.
 */
#include "encoding/AsciiCase.h"

#include <gtest/gtest.h>

#include <string>

using namespace korvex::encoding;

namespace {

// One row of the table. equal must hold in both directions. contains is only asked as "a holds b",
// so a b longer than a must give false.
struct Case {
    std::string a;
    std::string b;
    bool equal;
    bool contains; // a contains b
};

class AsciiCaseTest : public ::testing::TestWithParam<Case> {};

TEST_P(AsciiCaseTest, ComparesOnlyAsciiLettersBlindToCase) {
    const Case& c = GetParam();
    EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal);
    EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal);
    EXPECT_EQ(containsIgnoringAsciiCase(c.a, c.b), c.contains);
}

// The bracket row uses the characters just outside A-Z and a-z, which must not count as letters.
// The two multibyte rows differ only outside ASCII, so they stay unequal. An empty b is contained
// in any a, including an empty one.
INSTANTIATE_TEST_SUITE_P(Cases, AsciiCaseTest,
                         ::testing::Values(Case{"SQLite3 ODBC", "sqlite3 odbc", true, true},
                                           Case{"Default", "DEFAULT", true, true},
                                           Case{"ARCHIVE/Kunden", "archive", false, true},
                                           Case{"[@-Z]", "[`-z]", false, false},       // the neighbours of the letters
                                           Case{"\xC3\x84", "\xC3\xA4", false, false}, // Ä, ä: bytes of UTF-8
                                           Case{"I", "\xC4\xB1", false, false},        // I, dotless ı
                                           Case{"abc", "", false, true}, Case{"", "", true, true},
                                           Case{"ab", "abc", false, false}));

} // namespace
