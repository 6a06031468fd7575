#pragma once

#include "backends/carddav/http/ConnectionPool.h"
#include "backends/carddav/http/MultiStatus.h"

#include <string>

namespace korvex::carddav {

// Throws core::Error (ServerError) saying what `url` is instead, when `self` (its Depth 0 PROPFIND
// answer, with resourcetype) is not an address book: a calendar, the server's root, a collection of
// address books (asked once more, to name them), or another resource. Servers take cards into a
// calendar or answer every write with 403, so this is asked before anything is written.
void requireAddressBook(ConnectionPool& pool, const std::string& url, const DavResponse& self);

} // namespace korvex::carddav
