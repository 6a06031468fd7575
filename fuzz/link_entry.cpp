// Link entries: decoding and Combination take any text; Combination keeps the field of a
// well-formed entry. The input is an entry, a NUL byte, then a column name.
#include "FuzzCheck.h"

#include "encoding/CaseFold.h"
#include "linking/CaseInsensitiveFind.h"
#include "linking/LinkEntry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvex::linking;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Without a NUL byte, split is npos: the whole input is the entry and the column stays empty.
    const std::size_t split = input.find('\0');
    const std::string_view entry = input.substr(0, split);
    const std::string_view column = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const DecodedLink decoded = decodeLinkEntry(entry);
    FUZZ_CHECK(decoded.prefix.size() <= entry.size());

    const auto combined = combineLinkEntry(entry, column);
    const bool plainColumn = column.find_first_of("()>") == std::string_view::npos;
    // Only a well-formed case is checked: the combination succeeded, the column holds no
    // parenthesis or '>', and the entry has exactly one '>'. For entry "a>b" and column "x", the
    // combined text must decode to the same label as "a>b".
    if (combined && plainColumn && std::count(entry.begin(), entry.end(), '>') == 1) {
        FUZZ_CHECK(decodeLinkEntry(*combined).label == decoded.label);
    }

    // Case-insensitive comparison must be reflexive and symmetric and must agree with folding, and
    // folding twice must give what folding once gives.
    FUZZ_CHECK(equalIgnoringCase(entry, entry));
    const bool equal = equalIgnoringCase(entry, column);
    FUZZ_CHECK(equal == equalIgnoringCase(column, entry));
    FUZZ_CHECK(!equal || korvex::encoding::foldCase(entry) == korvex::encoding::foldCase(column));
    FUZZ_CHECK(korvex::encoding::foldCase(korvex::encoding::foldCase(entry)) == korvex::encoding::foldCase(entry));
    return 0;
}
