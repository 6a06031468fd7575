/*
 * Tests parseCard on vCard 2.1, 3.0 and 4.0 text and on malformed input. Two helpers look
 * properties up by name, and the tests compare the decoded values, parameters and groups. The
 * round-trip cases also check that serialiseCard output parses back to an equal Card.
 */
#include "backends/carddav/vcard/CardParser.h"

#include "backends/carddav/vcard/CardWriter.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

using namespace korvex::vcard;

namespace {

// Returns the first property with this name, in card order, or nullptr. The pointer points into
// card.properties, so it lives only as long as the card.
const Property* find(const Card& card, std::string_view name) {
    for (const auto& property : card.properties) {
        if (property.name == name) {
            return &property;
        }
    }
    return nullptr;
}

// Gives "(missing)" for an absent property, so a failed EXPECT_EQ prints readable text instead of
// dereferencing null.
std::string valueOf(const Card& card, std::string_view name) {
    const auto* property = find(card, name);
    return property ? property->value : "(missing)";
}

} // namespace

// Version 2.1 rules. The CHARSET and QUOTED-PRINTABLE parameters are used up in decoding, while
// bare TEL types become TYPE values. The "=" at the end of the NOTE line is a soft break that
// joins "Zeile " and "zwei". The decoded CR LF ends up as the two characters backslash n.
TEST(CardParser, ReadsA21CardWithQuotedPrintableInTheNamedCharset) {
    const std::string text = "BEGIN:VCARD\r\n"
                             "VERSION:2.1\r\n"
                             "N;CHARSET=ISO-8859-1;ENCODING=QUOTED-PRINTABLE:M=FCller;J=FCrgen\r\n"
                             "NOTE;QUOTED-PRINTABLE;CHARSET=UTF-8:Zeile eins=0D=0AZeile =\r\n"
                             "zwei =C3=A4\r\n"
                             "ORG;CHARSET=WINDOWS-1252:Gr\x80\xDF"
                             "e\r\n"
                             "TEL;WORK;VOICE:+49 30 1234\r\n"
                             "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
                             "    /9j/4AAQSkZJRg==\r\n"
                             "\r\n"
                             "END:VCARD\r\n";
    // Folding takes one blank from "    /9j...", leaving three leading spaces in PHOTO, and the
    // empty line after it is dropped.
    const Card card = parseCard(text);
    EXPECT_EQ(valueOf(card, "N"), "Müller;Jürgen");
    // Only ENCODING and CHARSET go here: PHOTO's ENCODING=BASE64 stays a parameter, as the last
    // check shows.
    EXPECT_TRUE(find(card, "N")->parameters.empty());
    EXPECT_EQ(valueOf(card, "NOTE"), "Zeile eins\\nZeile zwei ä");
    EXPECT_EQ(valueOf(card, "ORG"), "Gr€ße");
    const auto* tel = find(card, "TEL");
    ASSERT_NE(tel, nullptr);
    EXPECT_EQ(tel->parameterValues("TYPE"), (std::vector<std::string>{"WORK", "VOICE"}));
    EXPECT_EQ(valueOf(card, "PHOTO"), "   /9j/4AAQSkZJRg==");
    EXPECT_EQ(find(card, "PHOTO")->parameterValues("ENCODING"), std::vector<std::string>{"BASE64"});
}

TEST(CardParser, ReadsARadicaleRewrittenCardAndWritesItBackUnchanged) {
    // Sorted properties, upper-cased parameter names, a group, a quoted parameter value, LF line ends.
    const std::string text = "BEGIN:VCARD\n"
                             "VERSION:3.0\n"
                             "item1.ADR;TYPE=WORK;X-KORVEX=address:;;Hauptstr. 1;Berlin;;10115;DE\n"
                             "item1.X-ABLABEL:Büro\n"
                             "EMAIL;TYPE=INTERNET;X-KORVEX=email:a@example.org\n"
                             "FN:Müller\\, Jürgen\n"
                             "N:Müller;Jürgen;;;\n"
                             "TEL;TYPE=\"WORK,VOICE\";X-KORVEX=OFFICE:+49 30 1234\n"
                             "UID:3b1c\n"
                             "END:VCARD\n";
    // VERSION counts as a property and BEGIN/END do not. So 8 lines give 8 properties, with
    // item1.ADR at index 1 and TEL at index 6.
    const Card card = parseCard(text);
    ASSERT_EQ(card.properties.size(), 8u);
    EXPECT_EQ(card.properties[1].group, "item1");
    EXPECT_EQ(card.properties[1].value, ";;Hauptstr. 1;Berlin;;10115;DE");
    // The comma inside the quotes does not split the value, so "WORK,VOICE" stays one value.
    EXPECT_EQ(card.properties[6].parameterValues("TYPE"), std::vector<std::string>{"WORK,VOICE"});
    // The backslash escape stays in the value as written, with no unescaping.
    EXPECT_EQ(valueOf(card, "FN"), "Müller\\, Jürgen");
    // A parse, write and parse cycle must give an equal Card, even though the input used LF line
    // ends.
    EXPECT_EQ(parseCard(serialiseCard(card)), card);
}

TEST(CardParser, KeepsA40PhotoAndUnfoldsLines) {
    const std::string photo =
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
    // The data URI is folded after 40 base64 characters with a one-space continuation, and FN is
    // folded with a tab. Each fold drops its one blank, giving the whole photo and "AB".
    const std::string text = "BEGIN:VCARD\r\nVERSION:4.0\r\nPHOTO:data:image/png;base64," + photo.substr(0, 40) +
                             "\r\n " + photo.substr(40) + "\r\nFN:A\r\n\tB\r\nEND:VCARD\r\n";
    const Card card = parseCard(text);
    EXPECT_EQ(valueOf(card, "PHOTO"), "data:image/png;base64," + photo);
    EXPECT_EQ(valueOf(card, "FN"), "AB");
}

TEST(CardParser, RefusesMalformedCardsSayingWhereAndWhat) {
    struct Case {
        std::string text;
        std::string detail;
    };
    const Case cases[] = {
        {"", "vCard line 1: no BEGIN:VCARD"},
        {"FN:A\r\n", "vCard line 1: the card does not start with BEGIN:VCARD"},
        {"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "vCard line 1: the card does not start with BEGIN:VCARD"},
        {"BEGIN:VCARD\r\nFN:A\r\n", "vCard line 2: END:VCARD is missing"},
        {"BEGIN:VCARD\r\nFN A\r\nEND:VCARD\r\n", "vCard line 2: no colon after the name and parameters of FN"},
        {"BEGIN:VCARD\r\n:A\r\nEND:VCARD\r\n", "vCard line 2: not a property name"},
        {"BEGIN:VCARD\r\nTEL;TYPE=\"work:1\r\nEND:VCARD\r\n", "vCard line 2: a parameter value has no closing quote"},
        {"BEGIN:VCARD\r\nTEL;TYPE=\"a\"b:1\r\nEND:VCARD\r\n", "vCard line 2: text follows a quoted parameter value"},
        {"BEGIN:VCARD\r\nTEL;=x:1\r\nEND:VCARD\r\n", "vCard line 2: a parameter without a name"},
        {"BEGIN:VCARD\r\nAGENT:\r\nBEGIN:VCARD\r\nEND:VCALENDAR\r\nEND:VCARD\r\n",
         "vCard line 4: END:VCALENDAR where END:VCARD belongs"},
        {"BEGIN:VCARD\r\nEND:VCARD\r\nFN:B\r\n", "vCard line 3: text after END:VCARD"},
        {"BEGIN:VCARD\r\nNOTE;CHARSET=SHIFT_JIS:x\r\nEND:VCARD\r\n",
         "vCard line 2: CHARSET SHIFT_JIS of NOTE is not supported"},
    };
    // The ADD_FAILURE runs only if parseCard returned, so a case that parses fails the test
    // instead of passing silently.
    for (const auto& c : cases) {
        try {
            parseCard(c.text);
            ADD_FAILURE() << "parsed: " << c.text;
        } catch (const korvex::core::Error& error) {
            EXPECT_EQ(error.number(), korvex::core::errors::ServerError);
            EXPECT_EQ(error.detail(), c.detail);
        }
    }
}
