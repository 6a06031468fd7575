/*
 * Tests serialiseCard: folding at 75 octets without splitting UTF-8 sequences, quoting of
 * parameter values, and refusing properties that cannot be written. Each successful output is
 * parsed back to an equal Card.
 */
#include "backends/carddav/vcard/CardWriter.h"

#include "backends/carddav/vcard/CardParser.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

using namespace korvex::vcard;

namespace {

// Splits text at CR LF. Anything after the last CR LF is dropped, and the test is flagged as
// failed.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, text.size()) << "text does not end in CR LF";
    return lines;
}

} // namespace

// The pads 66 to 71 shift the wide characters so that the 75-octet limit falls at every offset
// inside a 2-, 3- and 4-byte sequence.
TEST(CardWriter, FoldsAt75OctetsBetweenUtf8Sequences) {
    // "NOTE:" and 69 ASCII letters leave 1 octet for the 2-byte "ä", 0 for the 3-byte "€" after one more.
    for (const std::string wide : {"ä", "€", "😀"}) {
        for (std::size_t pad = 66; pad <= 71; ++pad) {
            std::string value(pad, 'x');
            for (int i = 0; i < 60; ++i) {
                value += wide;
            }
            const Card card{{{"", "NOTE", {}, value}}};
            const std::string text = serialiseCard(card);
            for (const auto& line : linesOf(text)) {
                EXPECT_LE(line.size(), 75u) << line;
                // A line that starts or ends inside a sequence would not be UTF-8 on its own.
                EXPECT_NE(static_cast<unsigned char>(line.back()) & 0xC0, 0xC0u) << line;
                // A continuation line begins with one space, so the check looks at the byte after
                // it. That byte must not be a UTF-8 continuation byte (10xxxxxx).
                const std::size_t first = line.front() == ' ' ? 1 : 0;
                EXPECT_NE(static_cast<unsigned char>(line[first]) & 0xC0, 0x80u) << line;
            }
            EXPECT_EQ(parseCard(text), card);
        }
    }
}

TEST(CardWriter, QuotesParameterValuesWithSeparators) {
    const Card card{{{"g1", "TEL", {{"TYPE", {"work", "a:b", "c;d", "e,f"}}}, "1"}}};
    const std::string text = serialiseCard(card);
    // Only values holding ':', ';' or ',' are quoted, and the group is written as the "g1."
    // prefix.
    EXPECT_EQ(text, "BEGIN:VCARD\r\ng1.TEL;TYPE=work,\"a:b\",\"c;d\",\"e,f\":1\r\nEND:VCARD\r\n");
    EXPECT_EQ(parseCard(text), card);
}

// A newline in a value, a space in a name and a double quote in a parameter value each give
// InternalError, not ServerError. The catch rethrows so that EXPECT_THROW still sees the error.
TEST(CardWriter, RefusesWhatNoCardCanHold) {
    const Property cases[] = {
        {"", "NOTE", {}, "a\nb"},
        {"", "NO TE", {}, "a"},
        {"", "NOTE", {{"X", {"a\"b"}}}, "a"},
    };
    for (const auto& property : cases) {
        EXPECT_THROW(
            {
                try {
                    serialiseCard(Card{{property}});
                } catch (const korvex::core::Error& error) {
                    EXPECT_EQ(error.number(), korvex::core::errors::InternalError);
                    throw;
                }
            },
            korvex::core::Error);
    }
}
