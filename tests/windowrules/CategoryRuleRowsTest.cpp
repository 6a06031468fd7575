/*
 * Exercises CategoryRuleRows, which holds one editable row per category, restores the rows from a
 * stored rule table and writes them back as one. Each row's visible boxes follow from its active
 * flag, its chosen column and its type. The helper shown() reduces those flags to a five-letter
 * code so that a whole row's state can be compared in one check. Restore walks the stored table
 * from its start and stops at the first rule whose active text is empty. rules() writes back every
 * category row and leaves the later slots default.
 */
#include "windowrules/CategoryRuleRows.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <gtest/gtest.h>

namespace korvex::windowrules {
namespace {

// Builds a rule from its five texts in the order active, column, type, data, part string.
definition::CategoryRule rule(const char* active, const char* field, const char* type, const char* data,
                              const char* part) {
    return {active, field, type, data, part};
}

// The boxes shown in a row, as one text: c(olumn) t(ype) v(alue) b(oolean) p(art string).
std::string shown(const CategoryRuleRow& row) {
    std::string boxes;
    boxes += row.columnShown ? 'c' : '-';
    boxes += row.typeShown ? 't' : '-';
    boxes += row.valueShown ? 'v' : '-';
    boxes += row.truthShown ? 'b' : '-';
    boxes += row.partStringShown ? 'p' : '-';
    return boxes;
}

// Rule 3 is left default with an empty active text, so restore stops there. Rules 0 to 2 show how
// String, Boolean and Integer rows differ in their boxes.
TEST(CategoryRuleRows, RestoresUpToTheFirstRuleWithoutAnActiveMember) {
    definition::CategoryRules rules{};
    rules[0] = rule("1", "ORT", "String", "Berlin", "1");
    rules[1] = rule("1", "AKTIV", "Boolean", "Wahr", "");
    rules[2] = rule("1", "PLZ", "Integer", "10115", "");
    rules[4] = rule("1", "NAME", "String", "x", "0"); // behind the empty rule 4: never looked at
    CategoryRuleRows rows(32);
    rows.restore(rules);

    EXPECT_EQ(shown(rows.row(0)), "ctv-p");
    EXPECT_TRUE(rows.row(0).partString);
    EXPECT_EQ(rows.row(0).value, "Berlin");
    EXPECT_EQ(shown(rows.row(1)), "ct-b-");
    EXPECT_EQ(rows.row(1).truth, "Wahr");
    EXPECT_EQ(shown(rows.row(2)), "ctv--");
    EXPECT_FALSE(rows.row(4).active);
    EXPECT_EQ(rows.row(4).column, "");

    const definition::CategoryRules stored = rows.rules();
    EXPECT_EQ(stored[0], rules[0]);
    EXPECT_EQ(stored[1], rules[1]);
    EXPECT_EQ(stored[2], rule("1", "PLZ", "Integer", "10115", "")); // an Integer rule stores no part string
    EXPECT_EQ(stored[4], rule("0", "", "", "", ""));
    EXPECT_EQ(stored[31], rule("0", "", "", "", ""));
}

// An inactive row hides every box yet keeps its restored texts, so storing without edits returns
// the rule unchanged.
TEST(CategoryRuleRows, AnInactiveRestoredRuleShowsOnlyItsCategoryAndKeepsItsTextsForOk) {
    definition::CategoryRules rules{};
    rules[0] = rule("0", "ORT", "String", "Bonn", "1");
    CategoryRuleRows rows(3);
    rows.restore(rules);
    EXPECT_EQ(shown(rows.row(0)), "-----");
    EXPECT_EQ(rows.rules()[0], rules[0]);
}

// Rows 0 and 1 are filled before rule 2 finds no row, so a restore that fails still leaves the
// earlier rows changed.
TEST(CategoryRuleRows, MoreStoredRulesThanCategoriesRestoresTheRowsThatExistThenFails) {
    definition::CategoryRules rules{};
    for (int k = 0; k < 3; ++k) {
        rules[static_cast<std::size_t>(k)] = rule("1", "ORT", "String", "x", "0");
    }
    CategoryRuleRows rows(2);
    try {
        rows.restore(rules);
        FAIL() << "a rule without its row must be reported";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.number(), core::errors::MissingControl);
    }
    EXPECT_TRUE(rows.row(0).active);
    EXPECT_TRUE(rows.row(1).active);
}

// Walks one row through each reaction. Clearing the typed column also clears the value, and
// clearing the chosen column clears the type.
TEST(CategoryRuleRows, ReactionsOfARow) {
    CategoryRuleRows rows(1);
    EXPECT_EQ(shown(rows.row(0)), "-----");
    rows.setActive(0, true);
    EXPECT_EQ(shown(rows.row(0)), "c----");
    rows.chooseColumn(0, "ORT");
    EXPECT_EQ(shown(rows.row(0)), "ct---");
    rows.chooseType(0, "String");
    EXPECT_EQ(shown(rows.row(0)), "ctv-p");
    rows.chooseType(0, "Boolean");
    EXPECT_EQ(shown(rows.row(0)), "ct-b-");
    rows.chooseType(0, "Integer");
    rows.setValue(0, "7");
    EXPECT_EQ(shown(rows.row(0)), "ctv--");
    rows.typeColumn(0, "");
    EXPECT_EQ(shown(rows.row(0)), "c----");
    EXPECT_EQ(rows.row(0).value, "");
    rows.typeColumn(0, "PLZ");
    EXPECT_EQ(shown(rows.row(0)), "ct-b-"); // typing a column shows the type and truth-value boxes
    rows.chooseColumn(0, "");
    EXPECT_EQ(rows.row(0).type, "");
    rows.setActive(0, false);
    EXPECT_EQ(shown(rows.row(0)), "-----");
    EXPECT_EQ(rows.row(0).column, "");
}

TEST(CategoryRuleRows, AllAndNone) {
    CategoryRuleRows rows(3);
    rows.all();
    rows.chooseColumn(1, "ORT");
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(rows.row(k).active);
        EXPECT_TRUE(rows.row(k).columnShown);
    }
    // none() also clears the column chosen after all(), not only the active flags.
    rows.none();
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(shown(rows.row(k)), "-----");
        EXPECT_EQ(rows.row(k).column, "");
    }
    const definition::CategoryRules stored = rows.rules();
    EXPECT_EQ(stored[0].active, "0");
    EXPECT_EQ(stored[2].active, "0");
    EXPECT_EQ(stored[3].active, ""); // beyond the categories: wholly empty
}

TEST(CategoryRuleRows, AnEmptyCatalogueStoresAnEmptyTable) {
    // With zero categories, restore finds no row to fill and rules() equals a default table.
    CategoryRuleRows rows(0);
    rows.restore({});
    EXPECT_EQ(rows.rules(), definition::CategoryRules{});
}

} // namespace
} // namespace korvex::windowrules
