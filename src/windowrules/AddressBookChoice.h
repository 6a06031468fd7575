#pragma once

#include "carddav/Discovery.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvex::windowrules {

// The address a search for address books starts from: what the user typed without surrounding blanks,
// with "https://" before an address typed without a scheme (a bare host name). Throws core::Error
// (ServerError) for anything but an http or https address and for one that carries a user name or
// password: those belong in the netrc file, never in the archive box, which a definition file stores.
std::string serverAddress(std::string_view typed);

// What the address field offers when the search dialog opens: the archive box's text when it already
// names an address book on a server, else nothing.
std::string startAddress(std::string_view archiveBox);

// One line of the list of address books found.
struct AddressBookRow {
    std::string text; // the display name and the address, or the address alone for a book without a name
    std::string url;  // what OK puts into the archive box
};

// The address books found, ordered by name (letter case aside) and then address, so that the list reads
// the same whichever order the server answered in.
std::vector<AddressBookRow> addressBookRows(const std::vector<carddav::AddressBook>& books);

// The row to select when the list is shown: the one the archive box names already (however its
// trailing slash is written), else the first; -1 for an empty list.
int preselectedRow(const std::vector<AddressBookRow>& rows, std::string_view archiveBox);

} // namespace korvex::windowrules
