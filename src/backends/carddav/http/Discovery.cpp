/*
 * Turns an address a user typed into the list of address books behind it. discoverAddressBooks
 * first asks that address itself, and if it is an address book, that book is returned alone.
 * Otherwise the search follows the addressbook-home-set, or the current-user-principal (asked at
 * the address or at /.well-known/carddav) and then that principal's home set. It ends with a
 * depth-1 PROPFIND of the home. Every href a server names is resolved against the URL that finally
 * answered, so relative and redirected answers both work.
 */
#include "backends/carddav/http/Discovery.h"

#include "backends/carddav/http/DavRequest.h"
#include "backends/carddav/http/HttpFailure.h"
#include "backends/carddav/http/Url.h"

#include "core/ErrorNumbers.h"

#include <optional>

namespace korvex::carddav {

namespace {

const PropertyName resourceType{davNamespace, "resourcetype"};
const PropertyName displayName{davNamespace, "displayname"};
const PropertyName currentUserPrincipal{davNamespace, "current-user-principal"};
const PropertyName addressbookHomeSet{cardDavNamespace, "addressbook-home-set"};

bool isAddressBook(const DavResponse& response) {
    const PropertyValue* type = response.property(resourceType.ns, resourceType.name);
    return type != nullptr && type->hasChild(cardDavNamespace, "addressbook");
}

std::string displayNameOf(const DavResponse& response) {
    const PropertyValue* name = response.property(displayName.ns, displayName.name);
    return name != nullptr ? name->text : std::string();
}

// The first href of `property` in the answer, read against the URL that answered.
std::optional<std::string> hrefProperty(const std::vector<DavResponse>& responses, const PropertyName& property,
                                        const std::string& answeredUrl) {
    for (const DavResponse& response : responses) {
        const PropertyValue* value = response.property(property.ns, property.name);
        if (value != nullptr && !value->hrefs.empty()) {
            return resolveUrl(answeredUrl, value->hrefs.front());
        }
    }
    return std::nullopt;
}

std::optional<std::string> principalFromWellKnown(ConnectionPool& pool, const std::string& url) {
    HttpRequest request = propfindRequest(resolveUrl(url, "/.well-known/carddav"), 0, {currentUserPrincipal});
    request.redirects = RedirectPolicy::AnyHostNoDowngrade;
    const HttpResponse response = pool.perform(std::move(request));
    // A refused login or no answer at all ends discovery with its error. Any other status besides
    // 207, such as 404, only means there is no well-known service here.
    if (response.status == 401 || response.status == 0) {
        throw failureOf(response, pool.settings());
    }
    if (response.status != 207) {
        return std::nullopt;
    }
    return hrefProperty(multiStatusOf(response, pool.settings()), currentUserPrincipal, response.url);
}

std::vector<AddressBook> addressBooksIn(ConnectionPool& pool, const std::string& homeUrl) {
    const HttpResponse response = pool.perform(propfindRequest(homeUrl, 1, {resourceType, displayName}));
    std::vector<AddressBook> books;
    for (const DavResponse& entry : multiStatusOf(response, pool.settings())) {
        if (isAddressBook(entry)) {
            // The home itself is among the depth-1 answers and is kept only when it is an address
            // book too.
            books.push_back({resolveUrl(response.url, entry.href), displayNameOf(entry)});
        }
    }
    return books;
}

} // namespace

std::vector<AddressBook> discoverAddressBooks(ConnectionPool& pool, const std::string& url) {
    const HttpResponse first =
        pool.perform(propfindRequest(url, 0, {resourceType, displayName, currentUserPrincipal, addressbookHomeSet}));
    std::optional<std::string> home;
    std::optional<std::string> principal;
    if (first.status == 207) {
        const std::vector<DavResponse> entries = multiStatusOf(first, pool.settings());
        if (!entries.empty() && isAddressBook(entries.front())) {
            return {{asCollectionUrl(first.url), displayNameOf(entries.front())}};
        }
        home = hrefProperty(entries, addressbookHomeSet, first.url);
        principal = hrefProperty(entries, currentUserPrincipal, first.url);
    } else if (first.status == 401 || first.status == 0) {
        throw failureOf(first, pool.settings());
    }
    if (!home) {
        if (!principal) {
            principal = principalFromWellKnown(pool, url);
        }
        if (!principal) {
            throw core::Error(core::errors::ServerError,
                              "No CardDAV service found at " + withoutCredentials(url) +
                                  ": it is no address book and names no user principal, neither itself nor at "
                                  "/.well-known/carddav");
        }
        // multiStatusOf throws for anything but a 207 from the principal.
        const HttpResponse answer = pool.perform(propfindRequest(*principal, 0, {addressbookHomeSet}));
        home = hrefProperty(multiStatusOf(answer, pool.settings()), addressbookHomeSet, answer.url);
        if (!home) {
            throw core::Error(core::errors::ServerError,
                              "The user principal " + withoutCredentials(*principal) + " names no address book home");
        }
    }
    return addressBooksIn(pool, *home);
}

} // namespace korvex::carddav
