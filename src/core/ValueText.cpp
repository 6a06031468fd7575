#include "core/ValueText.h"

#include "core/IsoDate.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace korvex::core {

namespace {

bool cLocaleTime() {
    const char* name = std::setlocale(LC_TIME, nullptr);
    return name == nullptr || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 ||
           std::strcmp(name, "C.UTF-8") == 0 || std::strcmp(name, "C.utf8") == 0;
}

std::tm toTm(const Date& date, int hour = 0, int minute = 0, int second = 0) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return tm;
}

std::string localeFormat(const char* format, const std::tm& tm) {
    char buffer[128];
    const std::size_t length = std::strftime(buffer, sizeof buffer, format, &tm);
    return std::string(buffer, length);
}

// The 15 significant digits and the exponent form of the old program's number-to-text conversion, with
// the locale's decimal mark (printf reads LC_NUMERIC): 0.1 + 0.2 gives "0.3", 1e20 gives "1E+20".
void appendDouble(std::string& out, double number, bool cForm) {
    if (number == 0) {
        number = 0; // no "-0"
    }
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.15G", number);
    std::string_view text(buffer, static_cast<std::size_t>(std::max(length, 0)));
    const char* mark = std::localeconv()->decimal_point;
    const std::size_t at = cForm && mark != nullptr && std::strcmp(mark, ".") != 0 ? text.find(mark) : text.npos;
    if (at == text.npos) {
        out += text;
        return;
    }
    out.append(text.substr(0, at)).append(".").append(text.substr(at + std::strlen(mark)));
}

// The driver's digits as they came; only the point becomes the locale's decimal mark.
void appendDecimal(std::string& out, const std::string& digits, bool cForm) {
    const std::size_t point = digits.find('.');
    if (point == std::string::npos || cForm) {
        out += digits;
        return;
    }
    const char* mark = std::localeconv()->decimal_point;
    out.append(digits, 0, point);
    out += (mark != nullptr && *mark != '\0') ? mark : ".";
    out.append(digits, point + 1, std::string::npos);
}

struct TextVisitor {
    std::string& out;
    bool cForm; // as in the C locale, whatever the process's locale is

    void operator()(std::monostate) const {}
    void operator()(const std::string& text) const { out += text; }
    void operator()(std::int64_t number) const { out += std::to_string(number); }
    void operator()(const Decimal& number) const { appendDecimal(out, number.digits, cForm); }
    void operator()(double number) const { appendDouble(out, number, cForm); }
    void operator()(const Date& date) const {
        out += cForm || cLocaleTime() ? isoDate(date).view() : localeFormat("%x", toTm(date));
    }
    void operator()(const Timestamp& ts) const {
        // A date-and-time column holding a plain date reads as that date, as users see it elsewhere.
        if (ts.hour == 0 && ts.minute == 0 && ts.second == 0 && ts.nanosecond == 0) {
            (*this)(ts.date);
            return;
        }
        if (cForm || cLocaleTime()) {
            std::string text = isoTimestamp(ts, SecondFraction::None).str();
            text[text.find('T')] = ' ';
            out += text;
        } else {
            out += localeFormat("%x %X", toTm(ts.date, ts.hour, ts.minute, ts.second));
        }
    }
    void operator()(const Bytes& bytes) const {
        static constexpr char hex[] = "0123456789ABCDEF";
        for (std::uint8_t byte : bytes) {
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
};

} // namespace

void appendText(std::string& out, const Value& value) {
    std::visit(TextVisitor{out, false}, value.variant());
}

void appendKeyText(std::string& out, const Value& value) {
    std::visit(TextVisitor{out, true}, value.variant());
}

std::string toText(const Value& value) {
    std::string out;
    appendText(out, value);
    return out;
}

} // namespace korvex::core
