/*
 * Tests the link entry text, which holds parenthesised column names, optional leading text and
 * separators, then ">" and a parenthesised field label. decodeLinkEntry splits an entry into
 * leading text, columns, separators and label. The label is then looked up as an address field.
 * makeLinkEntry builds a one-column entry. combineLinkEntry appends a column in front of the ">"
 * without changing the decoded label.
 */
#include "linking/LinkEntry.h"

#include "core/AddressField.h"

#include <gtest/gtest.h>

using namespace korvex::linking;

namespace {

using Columns = std::array<std::string, kMaxLinkColumns>;

} // namespace

TEST(LinkEntry, Decoding) {
    struct Case {
        std::string entry;
        DecodedLink decoded;
    };
    // Separators are the text after each column group, so "(A)x>" yields one separator "x". Text
    // before the first "(" is the leading part, and an entry without delimiters is all leading
    // text with no label. At most five columns are kept.
    const Case cases[] = {
        {"(Name1)>(Firma)", {"", {"Name1"}, {}, "Firma"}},
        {"(Name1) (Name2)>(Firma)", {"", {"Name1", "Name2"}, {" "}, "Firma"}},
        {"(A) - (B)>(F)", {"", {"A", "B"}, {" - "}, "F"}},
        {"(A)x>(F)", {"", {"A"}, {"x"}, "F"}},
        {"(VORNAME) (NACHNAME)>(Display_Name)", {"", {"VORNAME", "NACHNAME"}, {" "}, "Display_Name"}},
        {"(NAME)-(ORT)>(Display_Name)", {"", {"NAME", "ORT"}, {"-"}, "Display_Name"}},
        {"(NAME)-(ORT)x>(Display_Name)", {"", {"NAME", "ORT"}, {"-", "x"}, "Display_Name"}},
        {"Kunde (NAME)>(Display_Name)", {"Kunde ", {"NAME"}, {}, "Display_Name"}},
        {"(A)CR(B)CR(C)>(Firma)", {"", {"A", "B", "C"}, {"CR", "CR"}, "Firma"}},
        {"(A)1(B)2(C)3(D)4(E)5>(Display_Name)",
         {"", {"A", "B", "C", "D", "E"}, {"1", "2", "3", "4", "5"}, "Display_Name"}},
        // A sixth column group falls into the field part: the ")" swallows the ">" after it.
        {"(A)(B)(C)(D)(E)(F)>(Firma)", {"", {"A", "B", "C", "D", "E"}, {}, "FFirma"}},
        // ">" is never part of a name; "(" is skipped everywhere.
        {"(A>(F)", {"", {"A"}, {}, "F"}},
        {"(A)>(Fi>rm(a)", {"", {"A"}, {}, "Firma"}},
        {"((A))>(F)", {"", {"A"}, {")"}, "F"}},
        // In the field part ")" is skipped with the character after it, a whole character.
        {"(A)>(F)xy", {"", {"A"}, {}, "Fy"}},
        {"(A)>(F)äb", {"", {"A"}, {}, "Fb"}},
        {"(Straße)>(Telefon_Geschäftlich)", {"", {"Straße"}, {}, "Telefon_Geschäftlich"}},
        {"", {}},
        {"no delimiters", {"no delimiters", {}, {}, ""}},
        {">", {}},
        {"(A)", {"", {"A"}, {}, ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeLinkEntry(c.entry), c.decoded) << c.entry;
    }
}

// A label finds its address field whether written as "Geburtsdatum" or "Birthday", but only with
// exact case and spelling. Both spellings must reach the same stem, and linksAKnownField must
// agree with that lookup for each entry.
TEST(LinkEntry, LabelsOfEitherLanguageFindTheField) {
    struct Case {
        std::string entry;
        std::optional<std::string_view> stem;
    };
    const Case cases[] = {
        {"(GEBDAT)>(Geburtsdatum)", "vbirthday"}, {"(GEBDAT)>(Birthday)", "vbirthday"},
        {"(VB)>(Voice-Box)", "vvoivebox"},        {"(VB)>(VoiceBox)", std::nullopt},
        {"(GEBDAT)>(birthday)", std::nullopt},    {"(A)(B)(C)(D)(E)(F)>(Firma)", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto field = korvex::core::fieldByLabel(decodeLinkEntry(c.entry).label);
        // The stem is wrapped only when a field was found, so a failed lookup compares as nullopt.
        EXPECT_EQ(field ? std::optional(korvex::core::kAddressFields[*field].stem) : std::nullopt, c.stem) << c.entry;
        EXPECT_EQ(linksAKnownField(c.entry), c.stem.has_value()) << c.entry;
    }
}

TEST(LinkEntry, Link) {
    EXPECT_EQ(makeLinkEntry("Name1", "Firma"), "(Name1)>(Firma)");
    EXPECT_EQ(makeLinkEntry("VORNAME", "Display_Name"), "(VORNAME)>(Display_Name)");
}

// The new column goes directly after the last column group with no separator. Stray ">" inside the
// label is dropped, so "(A)>(F>x>)" gives "(A)(B)>(Fx)". An entry without ">" gets one appended.
TEST(LinkEntry, Combination) {
    struct Case {
        std::string entry;
        std::string column;
        std::optional<std::string> combined;
    };
    // Combining is refused once five columns exist, since decoding would push a sixth column group
    // into the label.
    const Case cases[] = {
        {"(Name1)>(Firma)", "Name2", "(Name1)(Name2)>(Firma)"},
        {"(A)>(F)", "B", "(A)(B)>(F)"},
        {"(A) - (B)>(F)", "C", "(A) - (B)(C)>(F)"},
        {"(A)>(F>x>)", "B", "(A)(B)>(Fx)"},
        {"Kunde (A)>(Display_Name)", "B", "Kunde (A)(B)>(Display_Name)"},
        {"(A)(B)(C)(D)>(F)", "E", "(A)(B)(C)(D)(E)>(F)"},
        {"(A)1(B)2(C)3(D)4>(F)", "E", "(A)1(B)2(C)3(D)4(E)>(F)"},
        {"(A)", "B", "(A)(B)>"},
        // A sixth column would leave the entry without a usable field.
        {"(A)(B)(C)(D)(E)>(F)", "X", std::nullopt},
        {"(A) (B) (C) (D) (E)x>(F)", "X", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto combined = combineLinkEntry(c.entry, c.column);
        EXPECT_EQ(combined, c.combined) << c.entry;
        if (combined) {
            // However the raw text is rewritten, the decoded label must stay the same as before
            // combining.
            EXPECT_EQ(decodeLinkEntry(*combined).label, decodeLinkEntry(c.entry).label) << c.entry;
        }
    }
}
