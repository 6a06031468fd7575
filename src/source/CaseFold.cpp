/*
 * Lowers the letter case of text for name lookups. Pure ASCII text has only 'A' to 'Z' lowered
 * byte by byte. Any other text goes through UTF-16, where each unit outside the surrogate range
 * passes through std::towlower, so characters beyond the Basic Multilingual Plane keep their case.
 */
#include "source/CaseFold.h"

#include "source/Utf16.h"

#include <cwctype>

namespace korvex::source {

std::string foldCase(std::string_view text) {
    bool ascii = true;
    for (char c : text) {
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    }
    std::string folded(text);
    if (ascii) {
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return folded;
    }
    // toUtf16 ends the units with a terminating zero, which towlower leaves as zero.
    std::vector<SQLWCHAR> units = detail::toUtf16(text);
    for (SQLWCHAR& unit : units) {
        if (unit < 0xD800 || unit > 0xDFFF) {
            unit = static_cast<SQLWCHAR>(std::towlower(static_cast<wint_t>(unit)));
        }
    }
    // The size minus one leaves the terminator out of the converted text.
    return detail::fromUtf16(units.data(), units.size() - 1);
}

} // namespace korvex::source
