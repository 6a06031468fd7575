/*
 * Tests the ISO 8601 text of dates and timestamps. isoDate and isoTimestamp write it, while
 * parseIsoDate and parseIsoTimestamp read back only what the writers produce and otherwise return
 * nullopt. utcTimestamp splits a system_clock time into calendar fields in UTC. A parameterised
 * suite writes each case and then reads the text back.
 */
#include "core/IsoDate.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace korvex::core;

namespace {

struct WriteCase {
    Timestamp value;
    SecondFraction fraction;
    std::string text;
};

// Names each parameterised case in googletest output by the text it expects.
void PrintTo(const WriteCase& c, std::ostream* out) {
    *out << c.text;
}

class IsoTimestampTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IsoTimestampTest, WritesAndReadsBack) {
    const WriteCase& c = GetParam();
    EXPECT_EQ(isoTimestamp(c.value, c.fraction).view(), c.text);
    // Reading back cannot restore what the text dropped. With no fraction the nanoseconds are
    // zero. With milliseconds, 999999999 ns comes back as 999000000: it is cut, not rounded up to
    // the next second.
    Timestamp expected = c.value;
    if (c.fraction == SecondFraction::None) {
        expected.nanosecond = 0;
    } else if (c.fraction == SecondFraction::Milliseconds) {
        expected.nanosecond -= expected.nanosecond % 1000000;
    }
    EXPECT_EQ(parseIsoTimestamp(c.text), expected);
}

// Shortest drops trailing zeros, so 500000000 ns is .5, while 789 ns needs all nine digits. Years
// take at least four characters counting a minus sign, so -44 is written -044 and 12345 stays
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsoTimestampTest,
    ::testing::Values(
        WriteCase{{{2001, 2, 3}, 4, 5, 6, 500000000}, SecondFraction::None, "2001-02-03T04:05:06"},
        WriteCase{{{2001, 2, 3}, 4, 5, 6, 500000000}, SecondFraction::Shortest, "2001-02-03T04:05:06.5"},
        WriteCase{{{2001, 2, 3}, 4, 5, 6, 0}, SecondFraction::Shortest, "2001-02-03T04:05:06"},
        WriteCase{{{2001, 2, 3}, 4, 5, 6, 789}, SecondFraction::Shortest, "2001-02-03T04:05:06.000000789"},
        WriteCase{{{2026, 12, 13}, 23, 59, 59, 999999999}, SecondFraction::Milliseconds, "2026-12-13T23:59:59.999"},
        WriteCase{{{2020, 1, 2}, 3, 4, 5, 6}, SecondFraction::Nanoseconds, "2020-01-02T03:04:05.000000006"},
        WriteCase{{{9999, 12, 31}, 0, 0, 0, 0}, SecondFraction::Nanoseconds, "9999-12-31T00:00:00.000000000"},
        WriteCase{{{12345, 1, 1}, 0, 0, 0, 0}, SecondFraction::None, "12345-01-01T00:00:00"},
        WriteCase{{{-44, 3, 15}, 0, 0, 0, 0}, SecondFraction::None, "-044-03-15T00:00:00"},
        WriteCase{{{0, 1, 1}, 0, 0, 0, 0}, SecondFraction::None, "0000-01-01T00:00:00"}));

TEST(IsoDate, WritesFourDigitYearsAndTwoDigitMonthsAndDaysAndReadsThemBack) {
    const struct {
        Date date;
        const char* text;
    } cases[] = {{{1970, 5, 17}, "1970-05-17"},
                 {{1, 1, 1}, "0001-01-01"},
                 {{-5, 12, 31}, "-005-12-31"},
                 {{12345, 6, 7}, "12345-06-07"}};
    for (const auto& c : cases) {
        EXPECT_EQ(isoDate(c.date).view(), c.text);
        EXPECT_EQ(parseIsoDate(c.text), c.date) << c.text;
    }
}

// The readers accept exactly the shapes that are written: no leading space, plus sign, other
// separators or trailing text. A timestamp needs seconds, a T, a dot with one to nine fraction
// digits, and no zone letter.
TEST(IsoDate, RefusesTextItNeverWrites) {
    for (const char* text :
         {"", "2001-02", "2001-02-03x", " 2001-02-03", "+2001-02-03", "2001/02/03", "2001-02-03T04:05:06"}) {
        EXPECT_EQ(parseIsoDate(text), std::nullopt) << text;
    }
    for (const char* text : {"2001-02-03", "2001-02-03T04:05", "2001-02-03 04:05:06", "2001-02-03T04:05:06.",
                             "2001-02-03T04:05:06.1234567890", "2001-02-03T04:05:06Z", "2001-02-03T04:05:06.5 "}) {
        EXPECT_EQ(parseIsoTimestamp(text), std::nullopt) << text;
    }
}

// A time before the epoch falls in the calendar second below it: half a second before 1970 is
// 23:59:59 on 31 December 1969, with 500000000 ns.
TEST(IsoDate, GivesTheCalendarDateAndTimeInUtc) {
    using namespace std::chrono;
    const struct {
        system_clock::time_point time;
        Timestamp utc;
    } cases[] = {
        {system_clock::time_point{}, {{1970, 1, 1}, 0, 0, 0, 0}},
        {sys_days{2024y / February / 29} + 23h + 59min + 58s + 123456789ns, {{2024, 2, 29}, 23, 59, 58, 123456789}},
        {sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms, {{1969, 12, 31}, 23, 59, 59, 500000000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utcTimestamp(c.time), c.utc) << isoTimestamp(c.utc, SecondFraction::Nanoseconds).view();
    }
}

} // namespace
