/*
 * Converts between text and the escaped form of vCard text values, and splits raw values on
 * separators that are not escaped.
 */
#include "backends/carddav/vcard/TextValue.h"

namespace korvex::vcard {

std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '\\':
        case ',':
        case ';':
            out += '\\';
            out += c;
            break;
        case '\r':
            // CR LF is one break, not two.
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\\n";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash ending the value is kept.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const char next = raw[i + 1];
        if (next == 'n' || next == 'N') {
            out += '\n';
            ++i;
        } else if (next == '\\' || next == ',' || next == ';') {
            out += next;
            ++i;
        } else {
            // An unknown escape keeps the backslash and leaves the next character to the next
            // pass: backslash t stays backslash t.
            out += '\\';
        }
    }
    return out;
}

std::string normaliseLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string_view> splitRaw(std::string_view raw, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            // Skips the escaped character, so a\;b;c split on ';' gives a\;b and c; a trailing
            // backslash just ends the loop.
            ++i;
        } else if (raw[i] == separator) {
            parts.push_back(raw.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last part is always added: an empty value gives one empty part, a trailing separator an
    // empty last part.
    parts.push_back(raw.substr(start));
    return parts;
}

} // namespace korvex::vcard
