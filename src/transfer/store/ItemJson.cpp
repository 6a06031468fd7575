/*
 * Turns an item record into the one-line JSON object the dump prints. itemJson writes the index,
 * then each key through appendKey, and fills the values with the optional-text, optional-number
 * and appendJsonValue helpers. appendJsonValue picks a writer per value type. appendJsonString
 * does all quoting and escaping, and checks multi-byte sequences with utf8Length, so every string
 * in the output is valid UTF-8.
 */
#include "transfer/store/ItemJson.h"

#include "core/IsoDate.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace korvex::transfer {

namespace {

// Length of the valid UTF-8 sequence at the start of `text`, 0 when it is not one.
std::size_t utf8Length(std::string_view text) {
    // Callers pass text of at least one byte, so reading the lead byte is in range.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 0xC0 and 0xC1 can only start overlong forms and 0xF5 and above exceed U+10FFFF, so
    // they fall to the else branch and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size check runs first, so byte(1) and the later bytes are read only when the whole
    // sequence is present. For example, ED A0 80 fails here because high is 0x9F.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view text) {
    std::size_t i = 0;
    // Consumes a run of ASCII digits from i and returns its length, which is 0 when none follow.
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    const std::size_t start = i;
    const std::size_t integer = digits();
    // Rejects an empty integer part and leading zeros: "007" fails, "0" and "-0.5e+3" pass.
    if (integer == 0 || (integer > 1 && text[start] == '0')) {
        return false;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        // A dot or exponent needs at least one digit after it, so "1." and "1e" fail.
        if (digits() == 0) {
            return false;
        }
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    // Any trailing character, such as a space or "+5" after the sign check, makes the text not a
    // number.
    return i == text.size();
}

void appendDouble(std::string& out, double number) {
    // JSON has no NaN or infinities, so they are written as the strings "NaN", "Infinity" and
    // "-Infinity".
    if (!std::isfinite(number)) {
        appendJsonString(out, std::isnan(number) ? "NaN" : (number > 0 ? "Infinity" : "-Infinity"));
        return;
    }
    char buffer[64];
    // to_chars with no format gives the shortest text that reads back to the same double, for
    // example 0.1 and 1e+20, both valid JSON numbers.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

void appendTimestamp(std::string& out, const core::Timestamp& ts) {
    appendJsonString(out, core::isoTimestamp(ts, core::SecondFraction::Shortest).view());
}

void appendOptionalText(std::string& out, const std::optional<std::string>& text) {
    if (text) {
        appendJsonString(out, *text);
    } else {
        out += "null";
    }
}

template <typename Int>
void appendOptionalNumber(std::string& out, const std::optional<Int>& number) {
    out += number ? std::to_string(*number) : std::string("null");
}

void appendKey(std::string& out, std::string_view key) {
    // Every key gets a leading comma; itemJson writes "index" first without one, so the object
    // never starts with a comma.
    out += ',';
    appendJsonString(out, key);
    out += ':';
}

} // namespace

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up must start a whole valid sequence; each invalid byte becomes its own
        // U+FFFD escape, so two stray bytes give two escapes.
        if (c >= 0x80) {
            const std::size_t length = utf8Length(text.substr(i));
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

void appendJsonValue(std::string& out, const core::Value& value) {
    struct Visitor {
        std::string& out;
        void operator()(std::monostate) const { out += "null"; }
        void operator()(const std::string& text) const { appendJsonString(out, text); }
        void operator()(std::int64_t number) const { out += std::to_string(number); }
        void operator()(double number) const { appendDouble(out, number); }
        void operator()(const core::Decimal& number) const {
            // A decimal's digits go out bare only when they already form a JSON number: "1.50"
            // stays a number, ".5" and "+5" become strings.
            if (isJsonNumber(number.digits)) {
                out += number.digits;
            } else {
                appendJsonString(out, number.digits);
            }
        }
        void operator()(const core::Date& date) const { appendJsonString(out, core::isoDate(date).view()); }
        void operator()(const core::Timestamp& ts) const { appendTimestamp(out, ts); }
        void operator()(const core::Bytes& bytes) const {
            // Bytes become one string of uppercase hex pairs, for example 0A FF gives "0AFF".
            static constexpr char hex[] = "0123456789ABCDEF";
            out += '"';
            for (const std::uint8_t byte : bytes) {
                out += hex[byte >> 4];
                out += hex[byte & 0x0F];
            }
            out += '"';
        }
    };
    std::visit(Visitor{out}, value.variant());
}

std::string itemJson(std::int64_t index, const ItemRecord& record) {
    // The index comes first, then the keys in the fixed order other programs read.
    std::string out = "{\"index\":" + std::to_string(index);
    appendKey(out, "Subject");
    appendOptionalText(out, record.subject);
    appendKey(out, "DisplayName");
    appendOptionalText(out, record.displayName);
    for (std::size_t i = 0; i < core::kAddressPropertyCount; ++i) {
        appendKey(out, core::kAddressPropertyNames[i]);
        appendJsonValue(out, record.properties[i]);
    }
    appendKey(out, "PreferredType");
    appendOptionalNumber(out, record.preferredType);
    appendKey(out, "Category");
    appendOptionalNumber(out, record.category);
    appendKey(out, "PlainText");
    appendOptionalText(out, record.plainText);
    out += '}';
    return out;
}

} // namespace korvex::transfer
