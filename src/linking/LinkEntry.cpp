/*
 * Parses link entries with a single state machine: states 0..4 are the column group being filled,
 * and kFieldState (5) means the label. scan also counts the groups closed by ")" so that
 * combineLinkEntry can refuse a sixth column, while decodeLinkEntry keeps only the parsed link.
 */
#include "linking/LinkEntry.h"

#include "core/AddressField.h"
#include "encoding/Utf8.h"

namespace korvex::linking {

namespace {

// This is one past the last column index, so a fifth ")" moves the state straight into the label
// and columns is never indexed out of range.
constexpr std::size_t kFieldState = kMaxLinkColumns;

bool isDelimiter(char c) {
    return c == '(' || c == ')' || c == '>';
}

struct Scan {
    DecodedLink link;
    std::size_t closedGroups = 0; // column groups ended by ")" before the field state
};

// The length of the character at `pos`, so a skipped character never leaves half a UTF-8 sequence.
std::size_t characterLength(std::string_view text, std::size_t pos) {
    return encoding::decodeUtf8(text, pos).length;
}

Scan scan(std::string_view entry) {
    Scan result;
    DecodedLink& link = result.link;
    std::size_t pos = 0;
    while (pos < entry.size() && !isDelimiter(entry[pos])) {
        ++pos;
    }
    link.prefix = entry.substr(0, pos);

    std::size_t state = 0;
    while (pos < entry.size()) {
        const char c = entry[pos];
        if (c == '>') {
            state = kFieldState;
            ++pos;
        } else if (c == '(') {
            ++pos;
        } else if (state == kFieldState) {
            if (c == ')') {
                pos += 1;
                if (pos < entry.size()) {
                    // Skipping by characterLength keeps a multibyte character from being half
                    // skipped and half copied into the label.
                    pos += characterLength(entry, pos);
                }
            } else {
                link.label += c;
                ++pos;
            }
        } else if (c != ')') {
            link.columns[state] += c;
            ++pos;
        } else {
            ++pos;
            // The separator runs to the next "(" or ">" and may be empty: for "(A)-(B)>(Name)" it
            // is "-" after A and empty after B, and the label is "Name".
            const std::size_t end = entry.find_first_of("(>", pos);
            const std::size_t stop = end == std::string_view::npos ? entry.size() : end;
            link.separators[state] = entry.substr(pos, stop - pos);
            pos = stop;
            ++state;
            ++result.closedGroups;
        }
    }
    return result;
}

} // namespace

DecodedLink decodeLinkEntry(std::string_view entry) {
    return scan(entry).link;
}

std::string makeLinkEntry(std::string_view column, std::string_view label) {
    std::string entry;
    entry.reserve(column.size() + label.size() + 5);
    entry += '(';
    entry += column;
    entry += ")>(";
    entry += label;
    entry += ')';
    return entry;
}

std::optional<std::string> combineLinkEntry(std::string_view entry, std::string_view column) {
    const std::size_t arrow = entry.find('>');
    const std::string_view head = entry.substr(0, arrow);
    // head is the whole entry when it has no ">"; five closed groups already reach the field
    // state, so a sixth column could only land in the label.
    if (scan(head).closedGroups >= kMaxLinkColumns) {
        return std::nullopt;
    }
    std::string combined(head);
    combined += '(';
    combined += column;
    combined += ")>";
    if (arrow != std::string_view::npos) {
        // For example, "(A)>(Name)" with column "B" gives "(A)(B)>(Name)".
        for (char c : entry.substr(arrow + 1)) {
            if (c != '>') {
                combined += c;
            }
        }
    }
    return combined;
}

bool linksAKnownField(std::string_view entry) {
    return core::fieldByLabel(decodeLinkEntry(entry).label).has_value();
}

} // namespace korvex::linking
