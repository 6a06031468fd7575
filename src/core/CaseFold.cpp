/*
 * Folds UTF-8 text one character at a time. foldCase decodes each character, foldCharacter maps
 * its code point to the lower-case partner by fixed range rules per Unicode block, and the result
 * is encoded again.
 */
#include "core/CaseFold.h"

#include "core/Utf8.h"

namespace korvex::core {

namespace {

// Upper case (even) followed by lower case (odd) in pairs.
bool inEvenPairs(char32_t c, char32_t first, char32_t last) {
    // Holds only for even offsets from first, which are the capitals of each pair: counting from
    // 0x100, 0x100 passes and 0x101 does not.
    return c >= first && c <= last && (c - first) % 2 == 0;
}

} // namespace

char32_t foldCharacter(char32_t c) {
    if (c < 0x80) {
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    }
    if (c < 0x100) {
        // The micro sign folds to Greek small mu, which lies outside Latin-1.
        if (c == 0xB5) {
            return 0x3BC;
        }
        // Capitals 0xC0 to 0xDE sit 32 below their small letters; 0xD7, the multiplication sign,
        // has no partner and stays.
        return (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? c + 32 : c;
    }
    if (c < 0x180) {
        if (c == 0x178) {
            return 0xFF;
        }
        if (c == 0x17F) {
            return 's';
        }
        if (inEvenPairs(c, 0x100, 0x12E) || inEvenPairs(c, 0x132, 0x136) || inEvenPairs(c, 0x14A, 0x176)) {
            return c + 1;
        }
        // In these runs the capitals have odd code points, one off from the even-pair runs: 0x139
        // folds to 0x13A.
        if ((c >= 0x139 && c <= 0x147 && c % 2 == 1) || (c >= 0x179 && c <= 0x17D && c % 2 == 1)) {
            return c + 1;
        }
        return c;
    }
    if (c >= 0x370 && c < 0x400) {
        if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) {
            return c + 32;
        }
        switch (c) {
        case 0x386:
            return 0x3AC;
        case 0x388:
        case 0x389:
        case 0x38A:
            return c + 37;
        case 0x38C:
            return 0x3CC;
        case 0x38E:
        case 0x38F:
            return c + 63;
        case 0x3C2:
            return 0x3C3;
        default:
            return c;
        }
    }
    if (c >= 0x400 && c < 0x530) {
        // 0x400–0x40F fold up by 80 and 0x410–0x42F by 32, so 0x400 becomes 0x450 and 0x410
        // becomes 0x430.
        if (c <= 0x40F) {
            return c + 80;
        }
        if (c <= 0x42F) {
            return c + 32;
        }
        if (inEvenPairs(c, 0x460, 0x480) || inEvenPairs(c, 0x48A, 0x4BE) || inEvenPairs(c, 0x4D0, 0x52E)) {
            return c + 1;
        }
        if (c == 0x4C0) {
            return 0x4CF;
        }
        if (c >= 0x4C1 && c <= 0x4CD && c % 2 == 1) {
            return c + 1;
        }
        return c;
    }
    return c;
}

std::string foldCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const core::Utf8Char c = core::decodeUtf8(text, pos);
        if (c.valid) {
            core::appendUtf8(folded, foldCharacter(c.codePoint));
        } else {
            // A byte that does not decode is copied as it is, so text that is not UTF-8 passes
            // through.
            folded += text[pos];
        }
        pos += c.length;
    }
    return folded;
}

} // namespace korvex::core
