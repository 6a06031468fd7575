#include "core/ValueText.h"

#include "LocaleGuard.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace korvex::core;
using korvex::testing::kGermanLocale;
using korvex::testing::LocaleGuard;

namespace {

constexpr const char* kCLocale = "C.UTF-8";

struct Case {
    const char* name;
    const char* locale; // for numbers and dates
    Value value;
    std::string text;
};

class ValueTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(ValueTextTest, GivesTheTextOfTheRegionalSettings) {
    const Case& c = GetParam();
    const LocaleGuard locale(c.locale, {LC_NUMERIC, LC_TIME});
    EXPECT_EQ(toText(c.value), c.text);
    std::string appended = "x";
    appendText(appended, c.value);
    EXPECT_EQ(appended, "x" + c.text);
}

const Case kCases[] = {
    {"Null", kCLocale, Value(), ""},
    {"EmptyText", kCLocale, Value(""), ""},
    {"Text", kCLocale, Value("Köln"), "Köln"},
    {"TextWithPointGerman", kGermanLocale, Value("1.5"), "1.5"},
    {"Integer", kCLocale, Value(std::int64_t{1234567}), "1234567"},
    {"IntegerGerman", kGermanLocale, Value(std::int64_t{1234567}), "1234567"},
    {"NegativeIntegerGerman", kGermanLocale, Value(-42), "-42"},
    {"Decimal", kCLocale, Value(Decimal{"1234.50"}), "1234.50"},
    {"DecimalGerman", kGermanLocale, Value(Decimal{"1234.50"}), "1234,50"},
    {"DecimalLongGerman", kGermanLocale, Value(Decimal{"-12345678901234567890.000001"}),
     "-12345678901234567890,000001"},
    {"DecimalWithoutLeadingZeroGerman", kGermanLocale, Value(Decimal{".5"}), ",5"},
    {"DecimalWithoutPointGerman", kGermanLocale, Value(Decimal{"18446744073709551615"}), "18446744073709551615"},
    {"Double", kCLocale, Value(2.5), "2.5"},
    {"DoubleGerman", kGermanLocale, Value(1234.5), "1234,5"},
    {"DoubleSumRoundsTo15Digits", kCLocale, Value(0.1 + 0.2), "0.3"},
    {"DoubleSumRoundsTo15DigitsGerman", kGermanLocale, Value(0.1 + 0.2), "0,3"},
    {"DoubleThird", kCLocale, Value(1.0 / 3.0), "0.333333333333333"},
    {"DoubleWhole", kCLocale, Value(1e7), "10000000"},
    {"DoubleLargestWithoutExponent", kGermanLocale, Value(999999999999999.0), "999999999999999"},
    {"DoubleExponentFrom15Digits", kCLocale, Value(1e15), "1E+15"},
    {"DoubleLargeExponent", kCLocale, Value(1e20), "1E+20"},
    {"DoubleRoundedWithExponent", kCLocale, Value(123456789012345678.0), "1.23456789012346E+17"},
    {"DoubleRoundedWithExponentGerman", kGermanLocale, Value(123456789012345678.0), "1,23456789012346E+17"},
    {"DoubleSmall", kCLocale, Value(0.0001), "0.0001"},
    {"DoubleSmallExponentGerman", kGermanLocale, Value(-0.00001), "-1E-05"},
    {"DoubleNegativeZero", kCLocale, Value(-0.0), "0"},
    {"Date", kCLocale, Value(Date{1999, 12, 31}), "1999-12-31"},
    {"DateGerman", kGermanLocale, Value(Date{1999, 12, 31}), "31.12.1999"},
    {"Timestamp", kCLocale, Value(Timestamp{{2024, 2, 29}, 13, 5, 9, 0}), "2024-02-29 13:05:09"},
    {"TimestampGerman", kGermanLocale, Value(Timestamp{{2024, 2, 29}, 13, 5, 9, 0}), "29.02.2024 13:05:09"},
    {"MidnightIsADate", kCLocale, Value(Timestamp{{2026, 12, 12}, 0, 0, 0, 0}), "2026-12-12"},
    {"MidnightIsADateGerman", kGermanLocale, Value(Timestamp{{2026, 12, 12}, 0, 0, 0, 0}), "12.12.2026"},
    {"FractionKeepsTheTime", kCLocale, Value(Timestamp{{2026, 12, 12}, 0, 0, 0, 500}), "2026-12-12 00:00:00"},
    {"Bytes", kGermanLocale, Value(Bytes{0x00, 0xAB}), "00AB"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ValueTextTest, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A key a cron job stored under C.UTF-8 is found by a desktop session under de_DE.UTF-8, and keys
// stored by the C form's text so far still match.
TEST(ValueText, KeyTextIsTheCFormUnderEveryLocale) {
    const Value values[] = {Value(12.5),
                            Value(Decimal{"12.50"}),
                            Value(-0.00001),
                            Value(Date{1999, 12, 31}),
                            Value(Timestamp{{2024, 2, 29}, 13, 5, 9, 0}),
                            Value(std::int64_t{42}),
                            Value("a,b")};
    for (const Value& value : values) {
        std::string inC;
        std::string cText;
        {
            const LocaleGuard c(kCLocale, {LC_NUMERIC, LC_TIME});
            appendKeyText(inC, value);
            cText = toText(value);
        }
        std::string inGerman;
        {
            const LocaleGuard german(kGermanLocale, {LC_NUMERIC, LC_TIME});
            appendKeyText(inGerman, value);
        }
        EXPECT_EQ(inGerman, inC);
        EXPECT_EQ(inC, cText);
    }
}

TEST(ValueText, LocaleGuardRestoresTheLocale) {
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    {
        const LocaleGuard german(kGermanLocale, {LC_NUMERIC});
        EXPECT_EQ(toText(Value(0.5)), "0,5");
    }
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
    EXPECT_EQ(toText(Value(0.5)), "0.5");
}

} // namespace
