#include "core/ValueText.h"

#include <gtest/gtest.h>

using namespace korvex::core;

TEST(ValueText, TypedValuesInTheCLocale) {
    struct Case {
        Value value;
        std::string text;
    };
    const Case cases[] = {
        {Value(), ""},
        {Value(""), ""},
        {Value("Köln"), "Köln"},
        {Value(std::int64_t{1234567}), "1234567"},
        {Value(-42), "-42"},
        {Value(Decimal{"1234.50"}), "1234.50"},
        {Value(2.5), "2.5"},
        {Value(1e7), "10000000"},
        {Value(Date{1999, 12, 31}), "1999-12-31"},
        {Value(Timestamp{{2024, 2, 29}, 13, 5, 9, 0}), "2024-02-29 13:05:09"},
        {Value(Timestamp{{2026, 12, 12}, 0, 0, 0, 0}), "2026-12-12"},
        {Value(Timestamp{{2026, 12, 12}, 0, 0, 0, 500}), "2026-12-12 00:00:00"},
        {Value(Bytes{0x00, 0xAB}), "00AB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toText(c.value), c.text);
    }
}
