/*
 * Supplies the search dialog with what it shows: the address field's starting text, the sorted
 * rows of the address books found, and which row to select first. Each function first trims blanks
 * (space, tab, CR, LF) from the archive box or display name. Rows keep the book's address in url,
 * so preselectedRow can match the archive box against it. It ignores trailing slashes but not
 * letter case.
 */
#include "windowrules/AddressBookChoice.h"

#include "core/Error.h"
#include "encoding/AsciiCase.h"

#include <algorithm>
#include <tuple>

namespace korvex::windowrules {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), encoding::asciiLower);
    return result;
}

bool sameCollection(std::string_view a, std::string_view b) {
    const auto withoutSlash = [](std::string_view url) {
        while (!url.empty() && url.back() == '/') {
            url.remove_suffix(1);
        }
        return url;
    };
    return withoutSlash(a) == withoutSlash(b);
}

} // namespace

std::string startAddress(std::string_view archiveBox, const std::function<bool(std::string_view)>& browses) {
    const std::string_view address = trimmed(archiveBox);
    // The "://" check comes first, so browses is never asked about text that names no server.
    if (address.find("://") == std::string_view::npos || !browses(address)) {
        return {};
    }
    return std::string(address);
}

std::vector<AddressBookRow> addressBookRows(const std::vector<archive::Place>& books) {
    std::vector<archive::Place> ordered = books;
    // The stable sort keeps books with the same lowered name and address in the server's order.
    // Names compare without surrounding blanks, so " Team" sorts with "team".
    std::stable_sort(ordered.begin(), ordered.end(), [](const archive::Place& a, const archive::Place& b) {
        return std::tuple(lowered(trimmed(a.displayName)), a.address) <
               std::tuple(lowered(trimmed(b.displayName)), b.address);
    });
    std::vector<AddressBookRow> rows;
    rows.reserve(ordered.size());
    for (const archive::Place& book : ordered) {
        const std::string_view name = trimmed(book.displayName);
        rows.push_back({name.empty() ? book.address : std::string(name) + " (" + book.address + ")", book.address});
    }
    return rows;
}

int preselectedRow(const std::vector<AddressBookRow>& rows, std::string_view archiveBox) {
    if (rows.empty()) {
        return -1;
    }
    const std::string_view current = trimmed(archiveBox);
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const AddressBookRow& row) { return sameCollection(row.url, current); });
    // With no match the first row is chosen, so a non-empty list always has a selection.
    return found == rows.end() ? 0 : static_cast<int>(found - rows.begin());
}

} // namespace korvex::windowrules
