/*
 * Checks and converts the byte strings behind CHARSET parameters; names are matched ignoring ASCII
 * case.
 */
#include "backends/carddav/vcard/Charset.h"

#include "encoding/AsciiCase.h"
#include "encoding/Utf8.h"
#include "encoding/Windows1252.h"

namespace korvex::vcard {

using encoding::equalsIgnoringAsciiCase;

bool isUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = encoding::decodeUtf8(text, pos);
        if (!c.valid) {
            return false;
        }
        pos += c.length;
    }
    return true;
}

std::optional<std::string> toUtf8(std::string_view bytes, std::string_view charset) {
    if (equalsIgnoringAsciiCase(charset, "UTF-8") || equalsIgnoringAsciiCase(charset, "US-ASCII") ||
        equalsIgnoringAsciiCase(charset, "ASCII")) {
        // ASCII labels are handled like UTF-8; bytes that are not UTF-8 are read as Windows-1252.
        return isUtf8(bytes) ? std::string(bytes) : encoding::cp1252ToUtf8(bytes);
    }
    if (equalsIgnoringAsciiCase(charset, "ISO-8859-1") || equalsIgnoringAsciiCase(charset, "LATIN1")) {
        std::string out;
        // In ISO-8859-1 each byte is its code point: 0xE9 becomes the two bytes C3 A9.
        for (const char c : bytes) {
            encoding::appendUtf8(out, static_cast<unsigned char>(c));
        }
        return out;
    }
    if (equalsIgnoringAsciiCase(charset, "WINDOWS-1252") || equalsIgnoringAsciiCase(charset, "CP1252")) {
        return encoding::cp1252ToUtf8(bytes);
    }
    // Any other name gives nothing; the parser then fails the card.
    return std::nullopt;
}

} // namespace korvex::vcard
