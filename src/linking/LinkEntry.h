#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::linking {

constexpr std::size_t kMaxLinkColumns = 5;

// A link entry taken apart: "(" column ")" separator ... ">" "(" label ")". Empty strings where a
// position is not used.
struct DecodedLink {
    std::string prefix; // text before the first "(", ")" or ">"; only the display name uses it
    std::array<std::string, kMaxLinkColumns> columns;
    std::array<std::string, kMaxLinkColumns> separators; // separator k follows column k
    std::string label;

    bool operator==(const DecodedLink&) const = default;
};

// Decodes any text without failing. ">" always switches to the label and is never part of a name;
// "(" is skipped everywhere; in the label a ")" is skipped together with the character after it;
// a sixth column group falls into the label, which then matches no field.
DecodedLink decodeLinkEntry(std::string_view entry);

// Whether the entry names one of the 24 fields, in German or English spelling; a link to any other
// name links nothing.
bool linksAKnownField(std::string_view entry);

// The entry the Link button makes: "(" column ")>(" label ")".
std::string makeLinkEntry(std::string_view column, std::string_view label);

// The Combination button: the entry with "(" column ")" added after its last column group. The field
// stays; ">" characters after the first are dropped. nullopt when the entry already holds five
// column groups, since a sixth would leave the entry without a usable field.
std::optional<std::string> combineLinkEntry(std::string_view entry, std::string_view column);

} // namespace korvex::linking
