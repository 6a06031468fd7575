#pragma once

#include "archive/Place.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::windowrules {

// What the address field offers when the search dialog opens: the archive box's text when it already
// names an archive on a server that `browses`, else nothing.
std::string startAddress(std::string_view archiveBox, const std::function<bool(std::string_view)>& browses);

// One line of the list of address books found.
struct AddressBookRow {
    std::string text; // the display name and the address, or the address alone for a book without a name
    std::string url;  // what OK puts into the archive box
};

// The address books found, ordered by name (letter case aside) and then address, so that the list reads
// the same whichever order the server answered in.
std::vector<AddressBookRow> addressBookRows(const std::vector<archive::Place>& books);

// The row to select when the list is shown: the one the archive box names already (however its
// trailing slash is written), else the first; -1 for an empty list.
int preselectedRow(const std::vector<AddressBookRow>& rows, std::string_view archiveBox);

} // namespace korvex::windowrules
