/*
 * Converts between Windows-1252 bytes and UTF-8. Decoding copies ASCII runs and maps each high
 * byte either through the 32-entry table for 0x80..0x9F or straight to the same code point for
 * 0xA0..0xFF. Encoding reverses this one character at a time with encodeChar, which searches the
 * table linearly, and appendCp1252 throws on text that is not UTF-8 or that has no Windows-1252
 * byte.
 */
#include "encoding/Windows1252.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/Utf8.h"

#include <array>
#include <cstdio>

namespace korvex::encoding {

namespace {

// Bytes 0x80..0x9F. The undefined bytes map to the C1 control of the same number.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The result -1 marks a character with no byte. The euro sign U+20AC is entry 0 of the table, so
// it becomes 0x80; U+0080 lies in neither range and is not in the table, so it gives -1.
int encodeChar(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
        return static_cast<int>(cp);
    }
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == cp) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

std::string codePointName(char32_t cp) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(cp));
    return buffer;
}

} // namespace

std::string cp1252ToUtf8(std::string_view bytes) {
    std::string out;
    // Each high byte grows to two or three UTF-8 bytes; the extra eighth is only an estimate, and
    // the string grows as needed.
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t run = pos;
        while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) {
            ++run;
        }
        out.append(bytes.substr(pos, run - pos));
        if (run == bytes.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(bytes[run]);
        pos = run + 1;
        if (byte < 0xA0) {
            appendUtf8(out, kHighControls[byte - 0x80]);
        } else {
            // Bytes 0xA0..0xFF equal their code points: 0xE9 becomes U+00E9, written as the two
            // bytes C3 A9.
            appendUtf8(out, byte);
        }
    }
    return out;
}

void appendCp1252(std::string& out, std::string_view utf8) {
    // Counts characters from 1, not bytes, for the error detail: an ASCII run adds its length, and
    // each multibyte character adds one.
    std::size_t position = 1;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Most text is plain ASCII: copy such runs whole.
        std::size_t run = pos;
        while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) {
            ++run;
        }
        if (run > pos) {
            out.append(utf8.substr(pos, run - pos));
            position += run - pos;
            pos = run;
            continue;
        }
        const Utf8Char c = decodeUtf8(utf8, pos);
        if (!c.valid) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "0x%02X",
                          static_cast<unsigned>(static_cast<unsigned char>(utf8[pos])));
            throw core::Error(core::errors::InvalidProcedureCall, "the byte " + std::string(buffer) + " at character " +
                                                                      std::to_string(position) + " is not UTF-8 text");
        }
        const int byte = encodeChar(c.codePoint);
        if (byte < 0) {
            throw core::Error(core::errors::InvalidProcedureCall, "the character " + codePointName(c.codePoint) +
                                                                      " \"" + std::string(utf8.substr(pos, c.length)) +
                                                                      "\" at character " + std::to_string(position) +
                                                                      " cannot be written in Windows-1252");
        }
        out += static_cast<char>(byte);
        pos += c.length;
        ++position;
    }
}

std::string utf8ToCp1252(std::string_view utf8) {
    std::string out;
    // Each character becomes at most one byte, so the output never outgrows the input.
    out.reserve(utf8.size());
    appendCp1252(out, utf8);
    return out;
}

} // namespace korvex::encoding
