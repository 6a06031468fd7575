/*
 * Converts between UTF-8 strings and the UTF-16 SQLWCHAR buffers of the wide ODBC calls, turning
 * whatever cannot be converted into U+FFFD.
 */
#include "source/Utf16.h"

#include "encoding/Utf8.h"

namespace korvex::source::detail {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf16(std::vector<SQLWCHAR>& out, char32_t c) {
    // Code points above U+FFFF become a surrogate pair, e.g. U+1F600 gives D83D DE00.
    if (c < 0x10000) {
        out.push_back(static_cast<SQLWCHAR>(c));
    } else {
        c -= 0x10000;
        out.push_back(static_cast<SQLWCHAR>(0xD800 + (c >> 10)));
        out.push_back(static_cast<SQLWCHAR>(0xDC00 + (c & 0x3FF)));
    }
}

} // namespace

std::vector<SQLWCHAR> toUtf16(std::string_view text) {
    std::vector<SQLWCHAR> out;
    // A UTF-8 sequence never yields more UTF-16 units than it has bytes, so the text size plus one
    // for the NUL is enough.
    out.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        const encoding::Utf8Char c = encoding::decodeUtf8(text, i);
        appendUtf16(out, c.valid ? c.codePoint : kReplacement);
        i += c.length;
    }
    out.push_back(0);
    return out;
}

std::string fromUtf16(const SQLWCHAR* text, std::size_t length) {
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = text[i];
        // Only a high surrogate directly followed by a low one is combined, e.g. D83D DE00 back to
        // U+1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        encoding::appendUtf8(out, c);
    }
    return out;
}

std::size_t terminatedLength(const SQLWCHAR* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (text[i] == 0) {
            return i;
        }
    }
    return length;
}

} // namespace korvex::source::detail
