#pragma once

#include "core/Value.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::core {

// The digits after the seconds in a timestamp's text.
enum class SecondFraction {
    None,         // 2001-02-03T04:05:06
    Milliseconds, // 2001-02-03T04:05:06.500
    Nanoseconds,  // 2001-02-03T04:05:06.500000000
    Shortest,     // 2001-02-03T04:05:06.5, and no fraction at all when it is zero
};

// ISO 8601 text of a date or timestamp, kept without an allocation so that the store can bind it.
// Fields are written like printf's %04d and %02d: a year beyond 9999 or before 0 keeps all its digits
// and its sign, so every value reads back as it was.
class IsoText {
public:
    std::string_view view() const noexcept { return {m_chars.data(), m_size}; }
    std::string str() const { return std::string(view()); }

    void put(char c) noexcept { m_chars[m_size++] = c; }
    void putNumber(long long value, int width) noexcept;

private:
    // Seven fields of an int each with its sign, their separators and nine fraction digits.
    std::array<char, 96> m_chars{};
    std::size_t m_size = 0;
};

IsoText isoDate(const Date& date);
IsoText isoTimestamp(const Timestamp& timestamp, SecondFraction fraction);

// The text isoDate or isoTimestamp writes (a timestamp with up to nine fraction digits, or none);
// nothing for any other text.
std::optional<Date> parseIsoDate(std::string_view text);
std::optional<Timestamp> parseIsoTimestamp(std::string_view text);

// The calendar date and time of day in UTC.
Timestamp utcTimestamp(std::chrono::system_clock::time_point time);
// `time` in UTC as ISO 8601 text with the zone: "2001-02-03T04:05:06Z".
std::string utcText(std::chrono::system_clock::time_point time, SecondFraction fraction);

} // namespace korvex::core
