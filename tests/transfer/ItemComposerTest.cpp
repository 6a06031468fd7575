/*
 * Checks how ItemComposer turns link entries into address properties and a display name. Each test
 * builds links from entry texts with buildFieldLinks and resolves their columns against one sample
 * FakeRow. It then writes into a FakeItem or composes the name, and compares the outcome. The
 * transfer mode decides whether empty or unlinked fields are cleared or left alone. The last two
 * tests cover the errors the composer's constructor raises and labels that name no field.
 */
#include "transfer/ItemComposer.h"

#include "FakeItem.h"

#include "core/ErrorNumbers.h"
#include "core/LocaleGuard.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace korvex;
using namespace korvex::transfer;
using korvex::core::AddressProperty;
using korvex::core::Value;
using korvex::definition::TransferMode;
using korvex::transfer::testing::FakeItem;
using korvex::transfer::testing::FakeRow;

namespace {

// Column names line up by position with the values sampleRow gives. ZWEITNAME and NULLCOL hold
// Null, LEER an empty text and LEERBLOB empty bytes; the cases use these for their empty-input
// rules.
const std::vector<std::string> kColumns = {"NAME",   "ORT",  "VORNAME", "ZWEITNAME", "GEBDAT", "PLZ",
                                           "ZUSATZ", "LEER", "NULLCOL", "X",         "A",      "B",
                                           "C",      "D",    "E",       "LEERBLOB",  "BETRAG"};

FakeRow sampleRow() {
    return FakeRow(kColumns,
                   {Value("Müller GmbH"), Value("Köln"), Value("Hans"), Value(), Value(core::Date{1970, 5, 17}),
                    Value(std::int64_t{50667}), Value("Innenstadt"), Value(""), Value(), Value("X"), Value("a"),
                    Value("b"), Value("c"), Value("d"), Value("e"), Value(core::Bytes{}), Value(1234.5)});
}

struct PropertyCase {
    const char* name;
    std::vector<std::string> links;
    TransferMode mode;
    AddressProperty property;
    std::optional<Value> expected; // nullopt: the property is not written
};

class TfieldsTest : public ::testing::TestWithParam<PropertyCase> {};

TEST_P(TfieldsTest, WritesThePropertyByTheLinkAndTheMode) {
    const PropertyCase& c = GetParam();
    // A display-name link is added to every case, because constructing the composer without one
    // fails with ColumnNotFound, as MissingColumnsFailBeforeAnythingIsWritten shows.
    std::vector<std::string> links = c.links;
    links.push_back("(NAME)>(Display_Name)");
    const FakeRow row = sampleRow();
    const ItemComposer composer(buildFieldLinks(links), row.resolver(), c.mode);
    FakeItem item;
    composer.writeProperties(row, item);
    const auto written = item.properties.find(c.property);
    if (!c.expected) {
        EXPECT_EQ(written, item.properties.end()) << "the property must not be written";
    } else {
        ASSERT_NE(written, item.properties.end()) << "the property must be written";
        EXPECT_EQ(written->second, *c.expected);
    }
}

// Worked example: "(VORNAME) (ZWEITNAME)>(Vorname)" joins "Hans", the space and a Null into "Hans
// ", since a Null later column leaves its separator in place. A single date or number column keeps
// its type, but joined with text it gives text such as "50667-Köln". CR becomes a line break for
// Firma and Notes but stays letters for Strasse. A later entry for the same field replaces an
// earlier one, so the last case ends with "Hans" in City.
const PropertyCase kPropertyCases[] = {
    {"OneTextColumn", {"(NAME)>(Nachname)"}, TransferMode::UpdateKeep, AddressProperty::LastName, Value("Müller GmbH")},
    {"SeparatorStaysWhenLaterColumnIsNull",
     {"(VORNAME) (ZWEITNAME)>(Vorname)"},
     TransferMode::UpdateKeep,
     AddressProperty::FirstName,
     Value("Hans ")},
    {"SingleDateColumnStaysADate",
     {"(GEBDAT)>(Birthday)"},
     TransferMode::UpdateKeep,
     AddressProperty::Birthday,
     Value(core::Date{1970, 5, 17})},
    {"JoinedDateBecomesText",
     {"(GEBDAT)/(ORT)>(Geburtsdatum)"},
     TransferMode::UpdateKeep,
     AddressProperty::Birthday,
     Value("1970-05-17/Köln")},
    {"SingleNumberStaysANumber",
     {"(PLZ)>(PLZ)"},
     TransferMode::UpdateKeep,
     AddressProperty::ZipCode,
     Value(std::int64_t{50667})},
    {"NumberJoinedWithText",
     {"(PLZ)-(ORT)>(Zipcode)"},
     TransferMode::UpdateKeep,
     AddressProperty::ZipCode,
     Value("50667-Köln")},
    {"CrIsALineBreakInCompany",
     {"(NAME)CR(ZUSATZ)>(Firma)"},
     TransferMode::UpdateKeep,
     AddressProperty::Company,
     Value("Müller GmbH\r\nInnenstadt")},
    {"CrIsALineBreakInNotes",
     {"(NAME)CR(ZUSATZ)>(Notes)"},
     TransferMode::UpdateKeep,
     AddressProperty::Notes,
     Value("Müller GmbH\r\nInnenstadt")},
    {"CrStaysLettersInStreet",
     {"(NAME)CR(ZUSATZ)>(Strasse)"},
     TransferMode::UpdateKeep,
     AddressProperty::Street,
     Value("Müller GmbHCRInnenstadt")},
    {"NotesTakeText", {"(PLZ)>(Zusatz)"}, TransferMode::UpdateKeep, AddressProperty::Notes, Value("50667")},
    {"VoiceBoxLikeAnyField", {"(ORT)>(Voice-Box)"}, TransferMode::UpdateKeep, AddressProperty::VoiceBox, Value("Köln")},
    {"EmptyFirstColumnClearsInMode1",
     {"(LEER)-(X)>(Ort)"},
     TransferMode::DeleteExisting,
     AddressProperty::City,
     Value("")},
    {"NullFirstColumnClearsInMode2",
     {"(NULLCOL)-(X)>(Ort)"},
     TransferMode::UpdateKeep,
     AddressProperty::City,
     Value("")},
    {"EmptyFirstColumnClearsInMode3",
     {"(LEER)-(X)>(Ort)"},
     TransferMode::UpdateClear,
     AddressProperty::City,
     Value("")},
    {"AllEmptyKeptInMode1",
     {"(LEER)(NULLCOL)>(Ort)"},
     TransferMode::DeleteExisting,
     AddressProperty::City,
     std::nullopt},
    {"AllEmptyKeptInMode2", {"(LEER)(NULLCOL)>(Ort)"}, TransferMode::UpdateKeep, AddressProperty::City, std::nullopt},
    {"EmptyBlobNotCopiedInMode2", {"(LEERBLOB)>(Ort)"}, TransferMode::UpdateKeep, AddressProperty::City, std::nullopt},
    {"EmptyBlobClearsInMode3", {"(LEERBLOB)>(Ort)"}, TransferMode::UpdateClear, AddressProperty::City, Value("")},
    {"EmptyBlobFirstColumnClearsInMode2",
     {"(LEERBLOB)-(X)>(Ort)"},
     TransferMode::UpdateKeep,
     AddressProperty::City,
     Value("")},
    {"AllEmptyClearedInMode3", {"(LEER)(NULLCOL)>(Ort)"}, TransferMode::UpdateClear, AddressProperty::City, Value("")},
    {"UnlinkedKeptInMode2", {}, TransferMode::UpdateKeep, AddressProperty::Title, std::nullopt},
    {"UnlinkedClearedInMode3", {}, TransferMode::UpdateClear, AddressProperty::Title, Value("")},
    {"LaterEntryOverwritesColumns",
     {"(ORT)>(Ort)", "(VORNAME)>(City)"},
     TransferMode::UpdateKeep,
     AddressProperty::City,
     Value("Hans")},
};

// The name function turns each case's name into its own readable test name.
INSTANTIATE_TEST_SUITE_P(Cases, TfieldsTest, ::testing::ValuesIn(kPropertyCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

struct DisplayNameCase {
    const char* name;
    std::string entry;
    std::string expected; // empty: the record has no display name and is skipped
    // Numbers and dates are formatted under this locale; the German cases put kGermanLocale here
    // instead.
    const char* locale = "C.UTF-8";
};

class DisplayNameTest : public ::testing::TestWithParam<DisplayNameCase> {};

TEST_P(DisplayNameTest, ComposesTheDisplayName) {
    const DisplayNameCase& c = GetParam();
    // Sets only the numeric and time categories to the case's locale, so 1234.5 prints as "1234,5"
    // and the date as "17.05.1970" in the German cases.
    const korvex::testing::LocaleGuard locale(c.locale, {LC_NUMERIC, LC_TIME});
    const FakeRow row = sampleRow();
    const ItemComposer composer(buildFieldLinks({c.entry}), row.resolver(), TransferMode::UpdateKeep);
    // The two calls must agree: an empty composed name means the record has no display name.
    EXPECT_EQ(composer.composeDisplayName(row), c.expected);
    EXPECT_EQ(composer.hasDisplayName(row), !c.expected.empty());
}

// A Null, empty-text or empty-bytes first column gives no name, yet a Null later column keeps the
// separator before it ("Köln, "). The expected strings show that text after the second column is
// dropped, while text after the fifth column is appended.
const DisplayNameCase kDisplayNameCases[] = {
    {"TwoColumns", "(NAME)-(ORT)>(Display_Name)", "Müller GmbH-Köln"},
    {"TextAfterSecondColumnDropped", "(NAME)-(ORT)x>(Display_Name)", "Müller GmbH-Köln"},
    {"Prefix", "Kunde (NAME)>(Display_Name)", "Kunde Müller GmbH"},
    {"GermanLabel", "(ORT)>(Angezeigter_Name)", "Köln"},
    {"SeparatorBeforeNullColumnKept", "(ORT), (NULLCOL)>(Display_Name)", "Köln, "},
    {"TextAfterFifthColumnAppended", "(A)1(B)2(C)3(D)4(E)!>(Display_Name)", "a1b2c3d4e!"},
    {"EmptyFirstColumnGivesNoName", "(LEER)(ORT)>(Display_Name)", ""},
    {"NullFirstColumnGivesNoName", "(NULLCOL)(ORT)>(Display_Name)", ""},
    {"EmptyBlobFirstColumnGivesNoName", "(LEERBLOB)(ORT)>(Display_Name)", ""},
    {"DoubleInCForm", "(BETRAG) (ORT)>(Display_Name)", "1234.5 Köln"},
    {"DoubleInGermanForm", "(ORT) (BETRAG)>(Display_Name)", "Köln 1234,5", korvex::testing::kGermanLocale},
    {"DateInGermanForm", "(NAME), (GEBDAT)>(Display_Name)", "Müller GmbH, 17.05.1970", korvex::testing::kGermanLocale},
    {"NumberFirstColumn", "(PLZ) (ORT)>(Display_Name)", "50667 Köln"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DisplayNameTest, ::testing::ValuesIn(kDisplayNameCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ItemComposer, MissingColumnsFailBeforeAnythingIsWritten) {
    const FakeRow row = sampleRow();
    const auto build = [&](std::vector<std::string> links) {
        // Only construction is needed: the composer resolves every linked column up front and
        // throws there, before any row is written.
        ItemComposer composer(buildFieldLinks(links), row.resolver(), TransferMode::UpdateKeep);
    };
    // An empty link list, and one with no display-name link, fail with ColumnNotFound just like a
    // missing column.
    const std::vector<std::vector<std::string>> failing = {
        {},                                              // nothing linked to the display name
        {"(NAME)>(Firma)"},                              // still nothing linked to it
        {"(GONE)>(Display_Name)"},                       // display-name column missing
        {"(NAME)>(Display_Name)", "(NAME)(GONE)>(Ort)"}, // a later column missing
    };
    for (const auto& links : failing) {
        try {
            build(links);
            ADD_FAILURE() << "expected error 3265";
        } catch (const core::Error& error) {
            EXPECT_EQ(error.number(), core::errors::ColumnNotFound);
        }
    }
}

TEST(ItemComposer, LabelThatNamesNoFieldLinksNothing) {
    // "Wohnort" names no field, so City stays unlinked. The lowercase "lastname" comes later, yet
    // it does not replace NAME on LastName, whereas a later entry with a field label does replace
    // earlier ones.
    const FieldLinks links = buildFieldLinks({"(NAME)>(Nachname)", "(ORT)>(Wohnort)", "(ORT)>(lastname)"});
    EXPECT_EQ(links.of(AddressProperty::LastName).columns[0], "NAME");
    EXPECT_FALSE(links.of(AddressProperty::City).isLinked());
}

} // namespace
