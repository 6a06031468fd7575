/*
 * Checks that findIgnoringCase returns the index of the first list entry equal to the item under
 * case folding, or nothing. The cases cover prefixes, trailing spaces, several scripts and bytes
 * that are not UTF-8.
 */
#include "linking/CaseInsensitiveFind.h"

#include <gtest/gtest.h>

using namespace korvex::linking;

TEST(FindIgnoringCase, FirstWholeMatchIgnoringCase) {
    // index -1 means the search is expected to find nothing.
    struct Case {
        std::vector<std::string> list;
        std::string item;
        int index;
    };
    // Only whole matches count: a prefix or a trailing space fails. The first of several matches
    // wins, as "B" before "b". Invalid bytes must agree exactly.
    const Case cases[] = {
        {{"Kunden", "kunden2"}, "KUNDEN", 0},
        {{"Kunden", "kunden2"}, "Kund", -1},
        {{"Kunden", "kunden2"}, "KUNDEN2", 1},
        {{"a", "B", "b"}, "b", 1},
        {{}, "x", -1},
        {{""}, "", 0},
        {{"Kunden"}, "Kunden ", -1},
        {{"köln", "KÖLN"}, "KÖLN", 0},
        {{"ÄRZTE_ÜBERSICHT"}, "ärzte_übersicht", 0},
        {{"ŁÓDŹ_ADRESSEN"}, "łódź_adressen", 0},
        {{"ÿ"}, "Ÿ", 0},
        {{"ΑΘΉΝΑ"}, "αθήνα", 0},
        {{"ΟΔΟΣ"}, "οδος", 0},
        {{"οδος"}, "οδoς", -1}, // a Latin o is no omicron
        {{"КЛИЕНТЫ"}, "клиенты", 0},
        {{"ЁЛКА"}, "ёлка", 0},
        // Simple folding: one character never matches two.
        {{"STRASSE"}, "straße", -1},
        {{"Kunden\xFF"}, "KUNDEN\xFF", 0},
        {{"Kunden\xFF"}, "KUNDEN\xFE", -1},
    };
    for (const auto& c : cases) {
        const auto found = findIgnoringCase(c.list, c.item);
        EXPECT_EQ(found ? static_cast<int>(*found) : -1, c.index) << c.item;
    }
}
