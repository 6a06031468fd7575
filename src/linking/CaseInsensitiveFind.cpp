#include "linking/CaseInsensitiveFind.h"

#include "encoding/CaseFold.h"
#include "encoding/Utf8.h"

namespace korvex::linking {

namespace {

// The next folded character; a byte that is not UTF-8 stands for itself, kept apart from every
// real character.
char32_t nextFolded(std::string_view text, std::size_t& pos) {
    const encoding::Utf8Char c = encoding::decodeUtf8(text, pos);
    pos += c.length;
    if (!c.valid) {
        return 0x110000 + static_cast<unsigned char>(text[pos - 1]);
    }
    return encoding::foldCharacter(c.codePoint);
}

} // namespace

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (nextFolded(a, i) != nextFolded(b, j)) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::optional<std::size_t> findIgnoringCase(const std::vector<std::string>& list, std::string_view item) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (equalIgnoringCase(list[i], item)) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace korvex::linking
