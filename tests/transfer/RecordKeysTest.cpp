#include "transfer/RecordKeys.h"

#include <gtest/gtest.h>

using namespace korvex;
using korvex::transfer::definitionMark;
using korvex::transfer::RecordKeyIndex;
using korvex::transfer::recordKeyText;

namespace {

definition::Definition keyed(std::string dsn, std::string table, std::string column) {
    definition::Definition definition;
    definition.dsn = std::move(dsn);
    definition.table = std::move(table);
    definition.keyColumn = std::move(column);
    return definition;
}

TEST(RecordKeys, TheMarkIsFixedForGoodAndTellsDefinitionsApart) {
    // Items in archives carry this text: it must never change between versions.
    EXPECT_EQ(definitionMark(keyed("Kunden", "kunden", "KUNDENNR")), "eb6eafe404168bfd");
    const std::string marks[] = {
        definitionMark(keyed("Kunden", "kunden", "NR")), definitionMark(keyed("Kunden", "lieferanten", "NR")),
        definitionMark(keyed("Lager", "kunden", "NR")),
        definitionMark(keyed("Kunden", "kundenN", "R")), // the parts stay apart
    };
    for (std::size_t i = 0; i < std::size(marks); ++i) {
        EXPECT_EQ(marks[i].size(), 16u);
        for (std::size_t j = i + 1; j < std::size(marks); ++j) {
            EXPECT_NE(marks[i], marks[j]) << i << " " << j;
        }
    }
    EXPECT_EQ(recordKeyText("eb6eafe404168bfd", "K:1"), "eb6eafe404168bfd:K:1");
}

TEST(RecordKeys, ADefinitionWithItsOwnStatementIsMarkedWithoutItsTable) {
    definition::Definition listed = keyed("Kunden", "kunden", "KUNDENNR");
    listed.sql = "select * from kunden";
    definition::Definition unlisted = listed;
    unlisted.table.clear();
    EXPECT_EQ(definitionMark(listed), definitionMark(unlisted));
    EXPECT_NE(definitionMark(listed), definitionMark(keyed("Kunden", "kunden", "KUNDENNR")));
    // What an earlier version marked its items with, which it still finds.
    EXPECT_EQ(transfer::formerDefinitionMark(listed), "eb6eafe404168bfd");
    EXPECT_FALSE(transfer::formerDefinitionMark(unlisted));
    EXPECT_FALSE(transfer::formerDefinitionMark(keyed("Kunden", "kunden", "KUNDENNR")));
}

TEST(RecordKeys, TheIndexHoldsThisDefinitionsItemsAndKnowsEveryKeyedItem) {
    const std::string mine = "aaaaaaaaaaaaaaaa";
    const std::string other = "bbbbbbbbbbbbbbbb";
    const std::vector<std::string> stored = {
        recordKeyText(mine, "1"),  // 0
        "",                        // 1: made by hand
        recordKeyText(other, "1"), // 2: another definition's
        recordKeyText(mine, "2"),  // 3
        recordKeyText(mine, "1"),  // 4: a second item with key 1
        mine,                      // 5: the mark alone is no key of this definition
    };
    RecordKeyIndex index = RecordKeyIndex::of(stored, mine);
    EXPECT_EQ(index.items().size(), 2u);
    EXPECT_EQ(index.find(recordKeyText(mine, "1")), 0) << "the first of two items with one key";
    EXPECT_EQ(index.find(recordKeyText(mine, "2")), 3);
    EXPECT_FALSE(index.find(recordKeyText(other, "1")));
    EXPECT_FALSE(index.find(recordKeyText(mine, "3")));
    const bool keyed[] = {true, false, true, true, true, true};
    for (std::int64_t i = 0; i < 6; ++i) {
        EXPECT_EQ(index.hasKey(i), keyed[i]) << i;
    }
    EXPECT_FALSE(index.hasKey(6));

    // An item taken over counts as keyed from then on.
    index.add(recordKeyText(mine, "7"), 1);
    EXPECT_TRUE(index.hasKey(1));
    EXPECT_EQ(index.find(recordKeyText(mine, "7")), 1);

    // Items with a former mark are found under the mark, but are not the definition's own.
    const std::string former = "cccccccccccccccc";
    RecordKeyIndex withFormer = RecordKeyIndex::of(
        {recordKeyText(former, "1"), recordKeyText(mine, "2"), recordKeyText(former, "2")}, mine, former);
    EXPECT_EQ(withFormer.find(recordKeyText(mine, "1")), 0);
    EXPECT_EQ(withFormer.find(recordKeyText(mine, "2")), 1) << "the first of two items with one key";
    EXPECT_FALSE(withFormer.find(recordKeyText(former, "1")));
    EXPECT_EQ(withFormer.items(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(withFormer.size(), 1);

    // What the run found: a second record with an item's key is told apart from the first.
    EXPECT_FALSE(index.seen(3));
    EXPECT_TRUE(index.markSeen(3));
    EXPECT_FALSE(index.markSeen(3));
    EXPECT_TRUE(index.seen(3));
    EXPECT_FALSE(index.seen(0));
}

} // namespace
