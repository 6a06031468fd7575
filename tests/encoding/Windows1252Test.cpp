/*
 * Tests conversion between Windows-1252 bytes and UTF-8 in both directions. All 256 byte values
 * must survive a round trip, and sample bytes must map to known characters. Text the code page
 * cannot hold, or input that is not valid UTF-8, must be refused with an InvalidProcedureCall
 * Error. That Error's detail names the code point or the bad byte and its position.
 */
#include "encoding/Windows1252.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

using namespace korvex::core;
using namespace korvex::encoding;

// Every byte must decode to something that encodes back to the same byte, including NUL and the
// five bytes the code page leaves undefined.
TEST(Windows1252, EveryByteDecodesAndEncodesBack) {
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
}

TEST(Windows1252, DecodesTheCodePage) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    // Strings built with an explicit length keep the embedded NUL, which a plain literal would cut
    // off.
    const Case cases[] = {
        {std::string("a\0b", 3), std::string("a\0b", 3)},           {"\x80", "€"},
        {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"}, {"\x84\x93\x96\x99\x9F", "„“–™Ÿ"},
        {"\xA0\xC4\xD6\xDC\xDF\xE4\xF6\xFC\xFF", "\u00A0ÄÖÜßäöüÿ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp1252ToUtf8(c.bytes), c.utf8);
        EXPECT_EQ(utf8ToCp1252(c.utf8), c.bytes);
    }
}

// Positions in the detail count characters from 1, not bytes. In "ab中" the CJK character is
// character 3, although it starts at byte 3 and spans three bytes. Broken UTF-8 is reported by its
// first offending byte.
TEST(Windows1252, RefusesWhatItCannotHoldAndSaysWhere) {
    struct Case {
        std::string utf8;
        std::string detailHas;
    };
    const Case cases[] = {
        {"ab中", "U+4E2D \"中\" at character 3"},
        {"😀", "U+1F600"},
        {"x\u0080", "U+0080"}, // a C1 control that Windows-1252 puts elsewhere
        {"\u0100", "U+0100"},
        {"ok\xFF", "byte 0xFF at character 3 is not UTF-8"},
        {"\xC0\xAF", "byte 0xC0"},     // overlong "/"
        {"\xED\xA0\x80", "byte 0xED"}, // a surrogate
        {"\xE4\xB8", "byte 0xE4"},     // cut short
    };
    for (const auto& c : cases) {
        try {
            utf8ToCp1252(c.utf8);
            // Reached only when no exception was thrown. An exception of another type escapes the
            // catch and fails the test on its own.
            ADD_FAILURE() << "accepted " << c.detailHas;
        } catch (const Error& error) {
            EXPECT_EQ(error.number(), errors::InvalidProcedureCall);
            EXPECT_NE(error.detail().find(c.detailHas), std::string::npos) << error.detail();
        }
    }
}
