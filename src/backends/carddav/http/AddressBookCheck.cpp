/*
 * Checks that a URL names a CardDAV address book, given the server's PROPFIND answer about that
 * URL itself. Otherwise it throws a server error that says what the URL is instead.
 * requireAddressBook reads resourcetype and tests the cases from most to least specific. Only for
 * a plain collection does it send a second, depth-1 PROPFIND through the pool, to name the address
 * books inside.
 */
#include "backends/carddav/http/AddressBookCheck.h"

#include "backends/carddav/http/DavRequest.h"
#include "backends/carddav/http/Url.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::carddav {

namespace {

constexpr std::string_view calDavNamespace = "urn:ietf:params:xml:ns:caldav";
// Enough to recognise the right one; a home of hundreds is not listed whole.
constexpr std::size_t kBooksNamed = 5;

const PropertyName resourceType{davNamespace, "resourcetype"};

[[noreturn]] void refuse(const std::string& detail) {
    throw core::Error(core::errors::ServerError, detail);
}

std::string addressBooksInside(ConnectionPool& pool, const std::string& url) {
    // Depth 1 answers for the collection and each child; only entries whose resourcetype holds an
    // addressbook element are named.
    const HttpResponse response = pool.perform(propfindRequest(url, 1, {resourceType}));
    std::string books;
    std::size_t named = 0;
    for (const DavResponse& entry : multiStatusOf(response, pool.settings())) {
        const PropertyValue* type = entry.property(resourceType.ns, resourceType.name);
        if (type == nullptr || !type->hasChild(cardDavNamespace, "addressbook")) {
            continue;
        }
        // With seven books inside, the first five are named, and the sixth adds the ellipsis and
        // ends the loop.
        if (++named > kBooksNamed) {
            books += ", …";
            break;
        }
        // Each href is resolved against the URL that answered and is shown without credentials.
        books += (books.empty() ? "" : ", ") + withoutCredentials(resolveUrl(response.url, entry.href));
    }
    return books;
}

std::string kindNames(const PropertyValue& type) {
    std::string names;
    for (const PropertyChild& child : type.children) {
        names += (names.empty() ? "" : ", ") + child.name;
    }
    // Child names are shown without their namespace; an empty resourcetype reads as a single
    // resource.
    return names.empty() ? "a single resource" : names;
}

} // namespace

void requireAddressBook(ConnectionPool& pool, const std::string& url, const DavResponse& self) {
    const PropertyValue* type = self.property(resourceType.ns, resourceType.name);
    if (type != nullptr && type->hasChild(cardDavNamespace, "addressbook")) {
        return;
    }
    const std::string shown = withoutCredentials(url);
    if (type == nullptr) {
        // Every resource has a resourcetype, if an empty one: Xandikos names a missing one so.
        refuse(shown + " does not exist on the server (HTTP 404)");
    }
    if (type->hasChild(calDavNamespace, "calendar")) {
        refuse(shown + " is not an address book: it is a calendar; nothing was written. Give the address of an "
                       "address book");
    }
    if (type->hasChild(davNamespace, "collection")) {
        // A collection with no address book inside falls through to the root check and then the
        // generic message.
        if (const std::string books = addressBooksInside(pool, url); !books.empty()) {
            refuse(shown + " is not an address book: it is a collection of address books (these are inside: " + books +
                   "); nothing was written. Give the address of one of them");
        }
    }
    if (const std::string path = parseUrl(url).path; path.empty() || path == "/") {
        refuse(shown + " is not an address book: it is the server's root; nothing was written. Give the address "
                       "of an address book (the window's chooser finds them from the server's address)");
    }
    refuse(shown + " is not an address book (the server calls it " + kindNames(*type) +
           "); nothing was written. Give the address of an address book");
}

} // namespace korvex::carddav
