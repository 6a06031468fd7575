#pragma once

#include "backends/carddav/http/ConnectionPool.h"

#include <string>
#include <vector>

namespace korvex::carddav {

// An address book a server offers to the logged-in user.
struct AddressBook {
    std::string url;
    std::string displayName;
};

// Finds the address books behind what a user types: a server address (found through
// /.well-known/carddav, the current-user-principal and its addressbook-home-set) or the address of one
// address book, which is taken as it is. Only the well-known address may redirect to another host.
std::vector<AddressBook> discoverAddressBooks(ConnectionPool& pool, const std::string& url);

} // namespace korvex::carddav
