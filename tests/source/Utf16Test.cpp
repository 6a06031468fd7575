/*
 * Checks conversion from UTF-8 to UTF-16 and back, including the replacement of broken input. Also
 * checks the length of terminated wide text, and case folding for names with non-ASCII letters.
 */
#include "source/Utf16.h"
#include "encoding/CaseFold.h"

#include <gtest/gtest.h>

using namespace korvex::source;
using namespace korvex::source::detail;

TEST(Utf16, RoundTripsAndRepairs) {
    struct Case {
        std::string in;
        std::string out;
        std::size_t units;
    };
    // units counts UTF-16 code units without the terminator, and toUtf16 appends one 0. The 23
    // characters of the umlaut line are all single units. Each invalid byte becomes one
    // replacement unit, so "bad " plus one plus " end" makes 9.
    const Case cases[] = {
        {"", "", 0},
        {"Köln Müller Straße Łódź", "Köln Müller Straße Łódź", 23},
        {"\xF0\x9F\x93\xAE box", "\xF0\x9F\x93\xAE box", 6},         // outside the BMP: a surrogate pair
        {"bad \xC3 end", "bad \xEF\xBF\xBD end", 9},                 // cut sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", 3}, // an encoded surrogate: each byte replaced
        {"trail \xC3", "trail \xEF\xBF\xBD", 7},
    };
    for (const Case& c : cases) {
        const std::vector<SQLWCHAR> wide = toUtf16(c.in);
        ASSERT_EQ(wide.size(), c.units + 1) << c.in;
        EXPECT_EQ(wide.back(), 0);
        EXPECT_EQ(fromUtf16(wide.data(), c.units), c.out) << c.in;
    }
    // A lone leading surrogate followed by 'b' becomes one replacement character, and the 'b' is
    // kept.
    const SQLWCHAR lone[] = {'a', 0xD800, 'b'};
    EXPECT_EQ(fromUtf16(lone, 3), "a\xEF\xBF\xBD"
                                  "b");
}

TEST(Utf16, LengthStopsAtTheTerminator) {
    const SQLWCHAR text[] = {'S', 't', 'r', 0xDF, 'e', 0, 'x', 'x'};
    // terminatedLength stops at the first 0 within the limit: 5 of 8. With a limit of 3 no 0 is
    // seen, so the limit itself is returned.
    EXPECT_EQ(terminatedLength(text, 8), 5u); // a length reported in UTF-8 bytes overshoots
    EXPECT_EQ(terminatedLength(text, 3), 3u);
}

TEST(CaseFold, FoldsAsciiAndBeyond) {
    EXPECT_EQ(korvex::encoding::foldCase("Firma_Name"), "firma_name");
    EXPECT_EQ(korvex::encoding::foldCase("STRAßE"), "straße");
    EXPECT_EQ(korvex::encoding::foldCase("MÜLLER"), korvex::encoding::foldCase("müller"));
    EXPECT_EQ(korvex::encoding::foldCase("ŁÓDŹ"), "łódź");
}
