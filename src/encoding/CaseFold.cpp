/*
 * Folds letter case one character at a time: ASCII goes through asciiLower, other code points are
 * looked up by binary search in a generated table of from/to pairs, and foldCase walks UTF-8 text
 * applying this.
 */
#include "encoding/CaseFold.h"

#include "encoding/AsciiCase.h"
#include "encoding/Utf8.h"

#include <algorithm>

namespace korvex::encoding {

namespace {

struct Folding {
    char32_t from;
    char32_t to;
};

constexpr Folding kFoldings[] = {
#include "CaseFoldTable.inc"
};

// lower_bound needs the table sorted by `from`; a misordered table stops the build here.
static_assert(std::ranges::is_sorted(kFoldings, {}, &Folding::from));

} // namespace

char32_t foldCharacter(char32_t c) {
    if (c < 0x80) {
        return static_cast<char32_t>(asciiLower(static_cast<char>(c)));
    }
    const auto* found = std::ranges::lower_bound(kFoldings, c, {}, &Folding::from);
    return found != std::end(kFoldings) && found->from == c ? found->to : c;
}

std::string foldCase(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Most of an address is ASCII: no decoding for it.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            folded += asciiLower(text[pos]);
            ++pos;
            continue;
        }
        const Utf8Char c = decodeUtf8(text, pos);
        if (c.valid) {
            appendUtf8(folded, foldCharacter(c.codePoint));
        } else {
            // An invalid byte is copied as it is; decodeUtf8 gives it length 1, so the scan moves
            // on by one byte.
            folded += text[pos];
        }
        pos += c.length;
    }
    return folded;
}

} // namespace korvex::encoding
