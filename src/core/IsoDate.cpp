/*
 * Writes and reads ISO 8601 dates and timestamps. putDate and putFraction fill an IsoText field by
 * field through putNumber, and a Reader parses the same layout back with chained calls that stop
 * matching once any step has failed. utcTimestamp splits a clock time into a calendar date and a
 * time of day, and utcText writes that with a trailing Z.
 */
#include "core/IsoDate.h"

#include <charconv>

namespace korvex::core {

namespace {

// Nanoseconds have nine digits, so a fraction with more digits than that cannot be held and is
// refused.
constexpr int kFractionDigits = 9;

// Reads the fields of a date or timestamp text from left to right; every step fails once one has.
// from_chars takes a minus sign but no plus sign and no blanks, which is the writer's form.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    template <typename Int>
    Reader& number(Int& value) {
        if (m_ok) {
            const char* end = m_text.data() + m_text.size();
            // A missing or out-of-range number makes ec non-zero and clears m_ok, so every later
            // step of the chain does nothing.
            const auto [ptr, ec] = std::from_chars(m_text.data() + m_pos, end, value);
            m_ok = ec == std::errc{};
            m_pos = static_cast<std::size_t>(ptr - m_text.data());
        }
        return *this;
    }

    Reader& literal(char c) {
        // Matching fails at the end of the text or on any other character, and the position
        // advances only on a match.
        m_ok = m_ok && m_pos < m_text.size() && m_text[m_pos] == c;
        m_pos += m_ok ? 1 : 0;
        return *this;
    }

    // Up to nine digits after a point, as nanoseconds; no point, no fraction.
    Reader& fraction(std::uint32_t& nanoseconds) {
        nanoseconds = 0;
        if (!m_ok || m_pos == m_text.size() || m_text[m_pos] != '.') {
            return *this;
        }
        const std::size_t start = ++m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            nanoseconds = nanoseconds * 10 + static_cast<std::uint32_t>(m_text[m_pos] - '0');
            ++m_pos;
        }
        const std::size_t digits = m_pos - start;
        // No digit after the point, or more than nine, fails. For example ".5" reads 5, then eight
        // multiplications by 10 make 500000000 ns.
        m_ok = digits >= 1 && digits <= kFractionDigits;
        for (std::size_t i = digits; m_ok && i < kFractionDigits; ++i) {
            nanoseconds *= 10;
        }
        return *this;
    }

    // Trailing characters make the whole text fail, including the "Z" that utcText appends.
    bool complete() const { return m_ok && m_pos == m_text.size(); }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

void putDate(IsoText& text, const Date& date) {
    text.putNumber(date.year, 4);
    text.put('-');
    text.putNumber(date.month, 2);
    text.put('-');
    text.putNumber(date.day, 2);
}

void putFraction(IsoText& text, std::uint32_t nanoseconds, SecondFraction fraction) {
    switch (fraction) {
    case SecondFraction::None:
        return;
    case SecondFraction::Milliseconds:
        text.put('.');
        // Truncates rather than rounds: 500999999 ns is written as 500.
        text.putNumber(nanoseconds / 1000000, 3);
        return;
    case SecondFraction::Nanoseconds:
        text.put('.');
        text.putNumber(nanoseconds, kFractionDigits);
        return;
    case SecondFraction::Shortest: {
        if (nanoseconds == 0) {
            return;
        }
        int digits = kFractionDigits;
        // Strips trailing zeros, taking one digit off the width for each. 500000000 becomes 5 with
        // width 1, written ".5"; 120 becomes 12 with width 8, written ".00000012". The loop ends
        // because zero returned earlier.
        for (; nanoseconds % 10 == 0; nanoseconds /= 10) {
            --digits;
        }
        text.put('.');
        text.putNumber(nanoseconds, digits);
        return;
    }
    }
}

} // namespace

void IsoText::putNumber(long long value, int width) noexcept {
    char digits[24];
    // 24 characters hold any long long with its sign, since the longest needs 20.
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    std::string_view written(digits, static_cast<std::size_t>(result.ptr - digits));
    if (value < 0) {
        put('-');
        written.remove_prefix(1);
        // For example, -5 with width 4 writes the sign, then pads "5" to three characters, giving
        // "-005".
        --width; // the sign counts towards the width, as with printf
    }
    for (auto n = static_cast<int>(written.size()); n < width; ++n) {
        put('0');
    }
    for (const char c : written) {
        put(c);
    }
}

IsoText isoDate(const Date& date) {
    IsoText text;
    putDate(text, date);
    return text;
}

IsoText isoTimestamp(const Timestamp& ts, SecondFraction fraction) {
    IsoText text;
    putDate(text, ts.date);
    text.put('T');
    text.putNumber(ts.hour, 2);
    text.put(':');
    text.putNumber(ts.minute, 2);
    text.put(':');
    text.putNumber(ts.second, 2);
    putFraction(text, ts.nanosecond, fraction);
    return text;
}

std::optional<Date> parseIsoDate(std::string_view text) {
    Date date;
    Reader reader(text);
    reader.number(date.year).literal('-').number(date.month).literal('-').number(date.day);
    if (!reader.complete()) {
        return std::nullopt;
    }
    return date;
}

std::optional<Timestamp> parseIsoTimestamp(std::string_view text) {
    Timestamp ts;
    Reader reader(text);
    reader.number(ts.date.year).literal('-').number(ts.date.month).literal('-').number(ts.date.day);
    reader.literal('T').number(ts.hour).literal(':').number(ts.minute).literal(':').number(ts.second);
    reader.fraction(ts.nanosecond);
    if (!reader.complete()) {
        return std::nullopt;
    }
    return ts;
}

Timestamp utcTimestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor rather than truncation, so a time before 1970 lands on the earlier day and the time of
    // day stays non-negative.
    const auto day = floor<days>(time);
    const year_month_day date(day);
    // The span is under one day, so hours run 0 to 23 and subseconds are the nanoseconds within
    // the second.
    const hh_mm_ss clock(duration_cast<nanoseconds>(time - day));
    return Timestamp{{static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                      static_cast<int>(static_cast<unsigned>(date.day()))},
                     static_cast<int>(clock.hours().count()),
                     static_cast<int>(clock.minutes().count()),
                     static_cast<int>(clock.seconds().count()),
                     static_cast<std::uint32_t>(clock.subseconds().count())};
}

std::string utcText(std::chrono::system_clock::time_point time, SecondFraction fraction) {
    // The Z marks UTC, and parseIsoTimestamp would refuse this text because of it.
    return isoTimestamp(utcTimestamp(time), fraction).str() + "Z";
}

} // namespace korvex::core
