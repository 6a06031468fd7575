/*
 * Tests CategoryMask, which turns up to 32 category rules into a 32-bit mask for one row, against
 * a FakeRow holding plain text, blank-padded text, empty text, a NULL and a number. rule() builds
 * a CategoryRule in the order active, field, "String", data, part: part "0" compares exactly and
 * part "1" looks for a substring that ignores case. The mask is built with the row's resolver,
 * which is when missing columns are reported, and evaluate() then gives the mask for a row. A
 * table of cases covers the matching; two more tests cover rule 32 making the mask negative and a
 * missing column.
 */
#include "transfer/run/CategoryMask.h"

#include "FakeItem.h"

#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

using namespace korvex;
using namespace korvex::transfer;
using korvex::core::CategoryRule;
using korvex::core::Value;
using korvex::transfer::testing::FakeRow;

namespace {

FakeRow row() {
    return FakeRow({"FIRMA", "TYP", "LEER", "NULLCOL", "NUM"},
                   {Value("Muster GmbH"), Value("Kunde   "), Value(""), Value(), Value(std::int64_t{42})});
}

CategoryRule rule(std::string field, std::string data, std::string part = "0", std::string active = "1") {
    return CategoryRule{std::move(active), std::move(field), "String", std::move(data), std::move(part)};
}

struct MaskCase {
    const char* name;
    std::vector<CategoryRule> rules; // rules 1..n; the rest stay empty
    std::int32_t expected;
};

class CategoryMaskTest : public ::testing::TestWithParam<MaskCase> {};

// Copies the case's rules into the first slots; the rest stay value-initialised, which counts as
// no rule.
TEST_P(CategoryMaskTest, EvaluatesTheRules) {
    core::CategoryRules rules{};
    for (std::size_t i = 0; i < GetParam().rules.size(); ++i) {
        rules[i] = GetParam().rules[i];
    }
    const FakeRow r = row();
    EXPECT_EQ(CategoryMask(rules, r.resolver()).evaluate(r), GetParam().expected);
}

// Rule n sets bit n-1: for example rule 1 inactive and rule 2 matching gives 2; in
// EmptyActiveMemberStopsTheList rules 1 and 2 give 3, and rule 4 after the empty one never counts.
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
};

INSTANTIATE_TEST_SUITE_P(Cases, CategoryMaskTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(CategoryMask, Rule32MakesTheMaskNegative) {
    const FakeRow r = row();
    core::CategoryRules all{};
    all.fill(rule("", ""));
    // All 32 bits set is -1 as an int32; bit 31 alone is its minimum; all but bit 0 is -2.
    EXPECT_EQ(CategoryMask(all, r.resolver()).evaluate(r), -1);

    core::CategoryRules only32{};
    only32.fill(rule("", "", "0", "0"));
    only32[31] = rule("", "");
    EXPECT_EQ(CategoryMask(only32, r.resolver()).evaluate(r), std::numeric_limits<std::int32_t>::min());

    core::CategoryRules allBut1 = all;
    allBut1[0] = rule("", "", "0", "0");
    EXPECT_EQ(CategoryMask(allBut1, r.resolver()).evaluate(r), -2);
}

TEST(CategoryMask, MissingColumnOfAnActiveRuleIsError3265) {
    core::CategoryRules rules{};
    rules[0] = rule("GONE", "x");
    const FakeRow r = row();
    try {
        // The missing column is reported when the mask is built, before any row is evaluated.
        CategoryMask mask(rules, r.resolver());
        FAIL() << "expected error 3265";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::ColumnNotFound);
    }
    rules[0].active = "0"; // an inactive rule's column is never read
    EXPECT_EQ(CategoryMask(rules, r.resolver()).evaluate(r), 0);
}

} // namespace
