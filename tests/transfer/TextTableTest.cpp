/*
 * Checks TextTable, which maps texts to numbers. insert adds a text once and reports whether it
 * was new, find returns the number or nothing, and values lists the numbers held.
 */
#include "transfer/TextTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvex::transfer::TextTable;

namespace {

TEST(TextTable, FindsEveryTextItWasGivenAndKeepsTheFirstNumberOfEach) {
    TextTable table;
    // Texts that differ only in case or after an embedded NUL must stay distinct, so whole lengths
    // count, not C strings. A duplicate insert keeps the first number, as the Meier check shows.
    std::vector<std::string> texts = {"", "Meier", "meier", "Łódź", std::string("a\0b", 3), std::string("a\0c", 3)};
    for (int i = 0; i < 3000; ++i) {
        texts.push_back("Kunde " + std::to_string(i)); // enough to grow the table many times
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_TRUE(table.insert(texts[i], static_cast<std::int64_t>(i))) << i;
    }
    EXPECT_FALSE(table.insert("Meier", 99)) << "a text is held once";
    EXPECT_EQ(table.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(table.find(texts[i]), static_cast<std::int64_t>(i)) << i;
    }
    EXPECT_FALSE(table.find("Kunde 3000"));
    EXPECT_FALSE(table.find(std::string("a\0", 2)));
    const std::vector<std::int64_t> values = table.values();
    ASSERT_EQ(values.size(), texts.size());
    EXPECT_EQ(values.front(), 0);
    EXPECT_EQ(values.back(), static_cast<std::int64_t>(texts.size() - 1));
}

TEST(TextTable, AnEmptyTableFindsNothing) {
    TextTable table;
    EXPECT_FALSE(table.find(""));
    table.reserve(100);
    EXPECT_FALSE(table.find("x"));
    EXPECT_TRUE(table.values().empty());
}

} // namespace
