/*
 * Checks CategoryMask, which evaluates up to 32 category rules against one row into an int32 bit
 * mask: bit i is set when rule i is active and matches. row() builds a FakeRow with one column for
 * each kind of value the cases need. The parameterised cases pair rule lists with the expected
 * mask. Further tests cover bit 31 making the mask negative, number comparison in the current
 * LC_NUMERIC form, and the ColumnNotFound error raised when the mask is built.
 */
#include "transfer/CategoryMask.h"

#include "FakeItem.h"

#include "core/ErrorNumbers.h"
#include "core/LocaleGuard.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace korvex;
using namespace korvex::transfer;
using korvex::core::Value;
using korvex::definition::CategoryRule;
using korvex::transfer::testing::FakeRow;

namespace {

// Names and values pair up by position, so a column added to one list must be added to the other
// at the same place.
FakeRow row() {
    return FakeRow({"FIRMA", "TYP",    "LEER", "NULLCOL", "NUM",  "BIT_T", "BIT_F", "WAHR", "T",     "F",   "EINS",
                    "NULL",  "MINUS1", "ZERO", "DEC1",    "DEC0", "DBL",   "JA",    "ZWEI", "DATUM", "BLOB"},
                   {Value("Muster GmbH"),
                    Value("Kunde   "),
                    Value(""),
                    Value(),
                    Value(std::int64_t{42}),
                    Value("True"), // a bit column, as the reader gives it
                    Value("False"),
                    Value("wahr  "),
                    Value("t"), // PostgreSQL's own text for a boolean
                    Value("F"),
                    Value("1"), // psqlODBC's default: booleans as characters
                    Value("0"),
                    Value("-1"),
                    Value(std::int64_t{0}),
                    Value(core::Decimal{"1.00"}),
                    Value(core::Decimal{"-0.00"}),
                    Value(0.5),
                    Value("yes"),
                    Value("2"),
                    Value(core::Date{2024, 1, 1}),
                    Value(core::Bytes{0x01})});
}

// The fields go in the order active, field, type, data, part. The part-string cases pass part "1",
// and the exact cases keep "0".
CategoryRule rule(std::string field, std::string data, std::string part = "0", std::string active = "1") {
    return CategoryRule{std::move(active), std::move(field), "String", std::move(data), std::move(part)};
}

// As the rule dialog stores a rule on a yes/no field.
CategoryRule boolRule(std::string field, std::string data, std::string part = "0") {
    return CategoryRule{"1", std::move(field), "Boolean", std::move(data), std::move(part)};
}

struct MaskCase {
    const char* name;
    std::vector<CategoryRule> rules; // rules 1..n; the rest stay empty
    std::int32_t expected;
};

class CategoryMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(CategoryMaskTest, EvaluatesTheRules) {
    // Value-initialised, so rules past the case's list are empty CategoryRule objects.
    definition::CategoryRules rules{};
    for (std::size_t i = 0; i < GetParam().rules.size(); ++i) {
        rules[i] = GetParam().rules[i];
    }
    const FakeRow r = row();
    // The mask resolves its columns through the row's resolver when it is built, then evaluate
    // reads the values of that same row.
    EXPECT_EQ(CategoryMask(rules, r.resolver()).evaluate(r), GetParam().expected);
}

// Expected values add up the bits of the matching rules. In SecondRuleIsBitOne, rule 0 fails and
// rule 1 matches, giving 2. In EmptyActiveMemberStopsTheList, the third rule's empty active member
// ends the list, so only bits 0 and 1 count, giving 3. In BooleanRuleDataAsNumbers, all three
// match, giving 1|2|4 = 7.
const MaskCase kCases[] = {
    {"NoRules", {}, 0},
    {"EmptyFieldNameAlwaysMatches", {rule("", "")}, 1},
    {"InactiveRuleAddsNothing", {rule("", "", "0", "0"), rule("", "")}, 2},
    {"EmptyActiveMemberStopsTheList", {rule("", ""), rule("", ""), rule("", "", "0", ""), rule("", "")}, 3},
    {"PartStringIgnoresCase", {rule("FIRMA", "gmbh", "1")}, 1},
    {"PartStringNoMatch", {rule("FIRMA", "AG", "1")}, 0},
    {"PartStringEmptyDataMatchesEmptyValue", {rule("LEER", "", "1")}, 1},
    {"PartStringNeverMatchesNull", {rule("NULLCOL", "", "1")}, 0},
    {"ExactCountsCase", {rule("TYP", "kunde")}, 0},
    {"ExactIgnoresTrailingBlanksOfTheValue", {rule("TYP", "Kunde")}, 1},
    {"ExactNeverMatchesNull", {rule("NULLCOL", "")}, 0},
    {"ExactEmptyMatchesEmpty", {rule("LEER", "")}, 1},
    {"NumbersCompareAsText", {rule("NUM", "42")}, 1},
    {"SecondRuleIsBitOne", {rule("TYP", "nein"), rule("TYP", "Kunde")}, 2},
    {"BooleanWahrMatchesTrueBit", {boolRule("BIT_T", "Wahr"), boolRule("BIT_F", "Wahr")}, 1},
    {"BooleanFalschMatchesFalseBit", {boolRule("BIT_T", "Falsch"), boolRule("BIT_F", "Falsch")}, 2},
    {"BooleanTrueAndFalseLikeWahrAndFalsch", {boolRule("BIT_T", "True"), boolRule("BIT_F", "False")}, 3},
    {"BooleanRuleDataIgnoresCase", {boolRule("BIT_T", "wAHR"), boolRule("BIT_F", "FALSE")}, 3},
    {"BooleanRuleDataAsNumbers", {boolRule("BIT_T", "1"), boolRule("BIT_T", "-1"), boolRule("BIT_F", "0")}, 7},
    {"BooleanMatchesCharacterOneAndZero", {boolRule("EINS", "Wahr"), boolRule("NULL", "Falsch")}, 3},
    {"BooleanCharacterOneIsNotFalse", {boolRule("EINS", "Falsch"), boolRule("NULL", "Wahr")}, 0},
    {"BooleanMatchesMinusOne", {boolRule("MINUS1", "Wahr")}, 1},
    {"BooleanMatchesLettersTAndF", {boolRule("T", "Wahr"), boolRule("F", "Falsch"), boolRule("T", "Falsch")}, 3},
    {"BooleanValueIgnoresCaseAndTrailingBlanks", {boolRule("WAHR", "True")}, 1},
    {"BooleanIntegerNonZeroIsTrue", {boolRule("NUM", "Wahr"), boolRule("NUM", "Falsch")}, 1},
    {"BooleanIntegerZeroIsFalse", {boolRule("ZERO", "Wahr"), boolRule("ZERO", "Falsch")}, 2},
    {"BooleanDecimalsAndDoubles", {boolRule("DEC1", "Wahr"), boolRule("DEC0", "Falsch"), boolRule("DBL", "Wahr")}, 7},
    {"BooleanNeverMatchesOtherText",
     {boolRule("FIRMA", "Wahr"), boolRule("FIRMA", "Falsch"), boolRule("JA", "Wahr"), boolRule("ZWEI", "Wahr")},
     0},
    {"BooleanNeverMatchesEmptyOrNull",
     {boolRule("LEER", "Falsch"), boolRule("NULLCOL", "Falsch"), boolRule("NULLCOL", "Wahr")},
     0},
    {"BooleanNeverMatchesDatesOrBytes", {boolRule("DATUM", "Wahr"), boolRule("BLOB", "Wahr")}, 0},
    {"BooleanPartStringStillByMeaning", {boolRule("BIT_T", "Wahr", "1")}, 1},
    {"BooleanEmptyFieldNameAlwaysMatches", {boolRule("", "Falsch")}, 1},
    {"BooleanOtherDataComparesText", {boolRule("TYP", "Kunde"), boolRule("BIT_T", "yes"), boolRule("F", "T")}, 1},
    {"BooleanSingleLetterDataComparesText", {boolRule("T", "t"), boolRule("BIT_T", "t")}, 1},
    {"StringRuleComparesBitText", {rule("BIT_T", "True"), rule("BIT_T", "Wahr")}, 1},
    {"BooleanTypeIsComparedWhole",
     {CategoryRule{"1", "BIT_T", "boolean", "Wahr", "0"}, CategoryRule{"1", "BIT_T", "Boolean ", "Wahr", "0"}},
     0},
};

// The test-name suffix is each case's name.
INSTANTIATE_TEST_SUITE_P(Cases, CategoryMaskTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CategoryMask, Rule32MakesTheMaskNegative) {
    const FakeRow r = row();
    definition::CategoryRules all{};
    // All 32 rules match, every bit is set, and the int32 reads -1.
    all.fill(rule("", ""));
    EXPECT_EQ(CategoryMask(all, r.resolver()).evaluate(r), -1);

    definition::CategoryRules only32{};
    only32.fill(rule("", "", "0", "0"));
    only32[31] = rule("", "");
    // Only bit 31 is set, which is the lowest int32.
    EXPECT_EQ(CategoryMask(only32, r.resolver()).evaluate(r), std::numeric_limits<std::int32_t>::min());

    definition::CategoryRules allBut1 = all;
    allBut1[0] = rule("", "", "0", "0");
    // Every bit but bit 0 gives -2.
    EXPECT_EQ(CategoryMask(allBut1, r.resolver()).evaluate(r), -2);
}

TEST(CategoryMask, NumbersCompareInTheRegionalForm) {
    // 0.1 + 0.2 as a double is not exactly 0.3, yet it matches "0,3", so numbers are compared in
    // their text form and not as exact doubles.
    const FakeRow r({"BETRAG", "PREIS"}, {Value(core::Decimal{"1234.50"}), Value(0.1 + 0.2)});
    definition::CategoryRules rules{};
    rules[0] = rule("BETRAG", "1234,50");
    rules[1] = rule("PREIS", "0,3");
    rules[2] = rule("BETRAG", "1234.50");
    rules[3] = rule("PREIS", "0.3");
    // The mask is built once and evaluated under two locales, so the decimal separator is taken at
    // evaluation time.
    const CategoryMask mask(rules, r.resolver());
    {
        const korvex::testing::LocaleGuard german(korvex::testing::kGermanLocale, {LC_NUMERIC});
        // Under the German locale, only the comma rules 0 and 1 match: 0b0011 is 3.
        EXPECT_EQ(mask.evaluate(r), 0b0011);
    }
    const korvex::testing::LocaleGuard c("C.UTF-8", {LC_NUMERIC});
    // Under C.UTF-8, only the point rules 2 and 3 match: 0b1100 is 12.
    EXPECT_EQ(mask.evaluate(r), 0b1100);
}

TEST(CategoryMask, MissingColumnOfAnActiveRuleIsError3265) {
    definition::CategoryRules rules{};
    rules[0] = rule("GONE", "x");
    const FakeRow r = row();
    try {
        // The missing column is reported while the mask is built, before evaluate is ever called.
        CategoryMask mask(rules, r.resolver());
        FAIL() << "expected error 3265";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ColumnNotFound);
    }
    // Once the rule is inactive the same rules build without error, and the mask is 0.
    rules[0].active = "0"; // an inactive rule's column is never read
    EXPECT_EQ(CategoryMask(rules, r.resolver()).evaluate(r), 0);
}

} // namespace
