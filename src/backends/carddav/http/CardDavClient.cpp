/*
 * Implements the CardDAV reads and writes as HTTP requests over one ConnectionPool. Reads (list,
 * multiget, get, getIfPresent) run synchronously through perform and turn Multi-Status answers
 * into StoredCard values via cardsOf; list first checks that the target is an address book and
 * only then takes cards from the answers. Writes are PUT or DELETE requests guarded by ETag
 * preconditions. put and del wait for their answer, while submitPut and submitDelete queue the
 * request and hand a WriteReport to the callback from inside poll or waitAll, so queued callbacks
 * only run while the caller drives the pool. writeResultOf and deleteResultOf turn status codes
 * into WriteOutcome values and every other answer into core::Error.
 */
#include "backends/carddav/http/CardDavClient.h"

#include "backends/carddav/http/AddressBookCheck.h"
#include "backends/carddav/http/DavRequest.h"
#include "backends/carddav/http/HttpFailure.h"
#include "backends/carddav/http/Url.h"

#include "core/ErrorNumbers.h"

#include <memory>

namespace korvex::carddav {

namespace {

const char* const vcardContentType = "Content-Type: text/vcard; charset=utf-8";

// Builds a conditional PUT, so the server itself enforces the version the caller expects.
HttpRequest putRequest(const std::string& url, const std::string& vcard, const Precondition& precondition) {
    HttpRequest request{"PUT", url, {vcardContentType}, vcard};
    // An empty ETag means create-only: "If-None-Match: *" fails with 412 when any card already
    // sits at the URL. Otherwise "If-Match: <etag>" fails with 412 when the stored version
    // differs.
    request.headers.push_back(precondition.etag.empty() ? "If-None-Match: *" : "If-Match: " + precondition.etag);
    return request;
}

// DELETE always carries If-Match, so a card that changed since it was read is not removed and the
// server answers 412, which deleteResultOf reports as a conflict.
HttpRequest deleteRequest(const std::string& url, const std::string& etag) {
    return HttpRequest{"DELETE", url, {"If-Match: " + etag}, {}};
}

// Servers that cannot answer an addressbook-query (RFC 6352 makes it mandatory, but some proxies refuse
// REPORT) still list the collection's members with PROPFIND.
bool reportUnsupported(long status) {
    // These statuses make list fall back to a Depth 1 PROPFIND. Any other status, failures
    // included, is parsed as a query answer.
    return status == 400 || status == 403 || status == 405 || status == 415 || status == 501;
}

} // namespace

CardDavClient::CardDavClient(ConnectionSettings settings) : m_pool(std::move(settings)) {}

std::vector<AddressBook> CardDavClient::discover(const std::string& url) {
    return discoverAddressBooks(m_pool, url);
}

// Splits a Multi-Status answer into cards that came with address-data and the URLs of members that
// did not; those URLs are appended to `withoutData` so the caller can fetch them with a multiget.
// Hrefs are resolved against the URL that was actually requested.
std::vector<StoredCard> CardDavClient::cardsOf(const HttpResponse& response, const std::string& collectionUrl,
                                               std::vector<std::string>& withoutData) const {
    // Both sides go through asCollectionUrl, so "…/book" and "…/book/" count as the same
    // collection.
    const std::string collection = asCollectionUrl(collectionUrl);
    std::vector<StoredCard> cards;
    for (const DavResponse& entry : multiStatusOf(response, m_pool.settings())) {
        const std::string url = resolveUrl(response.url, entry.href);
        // Xandikos lists the collection itself among its members.
        if (asCollectionUrl(url) == collection) {
            continue;
        }
        const PropertyValue* data = entry.property(cardDavNamespace, "address-data");
        const PropertyValue* etag = entry.property(davNamespace, "getetag");
        if (data == nullptr) {
            withoutData.push_back(url);
            continue;
        }
        // A card without a getetag is still kept, with an empty ETag.
        cards.push_back({url, etag != nullptr ? etag->text : std::string(), data->text});
    }
    return cards;
}

CollectionListing CardDavClient::list(const std::string& collectionUrl) {
    CollectionListing listing;
    // Asked alongside the query; shared, so an early exit cannot leave the pool writing to a dead local.
    auto info = std::make_shared<std::optional<HttpResponse>>();
    // The PROPFIND is only queued here; the perform on the next line drives the pool, so the
    // PROPFIND and the REPORT can run in parallel on separate connections.
    m_pool.submit(propfindRequest(collectionUrl, 0,
                                  {{davNamespace, "resourcetype"}, {cardDavNamespace, "supported-address-data"}}),
                  [info](HttpResponse response) { *info = std::move(response); });
    // The REPORT is sent before the collection is known to be an address book, but it only reads;
    // its answer is used only after requireAddressBook has passed.
    const HttpResponse query = m_pool.perform(reportRequest(collectionUrl, addressbookQueryBody()));
    // perform returns once the REPORT is answered, while the PROPFIND may still be pending.
    // waitAll guarantees `info` is filled before it is read, and it also runs the callbacks of any
    // other queued writes.
    m_pool.waitAll();
    const std::vector<DavResponse> self = multiStatusOf(info->value(), m_pool.settings());
    if (self.empty()) {
        throw core::Error(core::errors::ServerError,
                          withoutCredentials(collectionUrl) + " answered a PROPFIND without describing itself");
    }
    // Only the first response entry is checked, taken as the collection's own description from the
    // Depth 0 PROPFIND.
    requireAddressBook(m_pool, collectionUrl, self.front());

    std::vector<std::string> withoutData;
    // For example, a proxy that answers the REPORT with 405 sends the listing down the PROPFIND
    // branch.
    if (reportUnsupported(query.status)) {
        const HttpResponse members = m_pool.perform(propfindRequest(collectionUrl, 1, {{davNamespace, "getetag"}}));
        // A getetag-only PROPFIND carries no address-data, so every member lands in `withoutData`
        // and the returned list is discarded. The cards then come from the multiget below.
        static_cast<void>(cardsOf(members, collectionUrl, withoutData));
    } else {
        listing.cards = cardsOf(query, collectionUrl, withoutData);
    }
    // This step also covers a REPORT answer in which some entries lack address-data. Those cards
    // are fetched in one multiget and appended after the cards that came inline.
    if (!withoutData.empty()) {
        std::vector<StoredCard> fetched = multiget(collectionUrl, withoutData);
        listing.cards.insert(listing.cards.end(), fetched.begin(), fetched.end());
    }
    // The Server header is taken from the REPORT answer, not from the PROPFIND.
    listing.serverVersion = query.server;
    for (const DavResponse& entry : self) {
        const PropertyValue* types = entry.property(cardDavNamespace, "supported-address-data");
        // A missing supported-address-data property iterates over an empty vector. supportsVCard4
        // becomes true as soon as any entry lists a type with version="4.0"; it never switches
        // back to false.
        for (const PropertyChild& type : types != nullptr ? types->children : std::vector<PropertyChild>{}) {
            const auto version = type.attributes.find("version");
            listing.supportsVCard4 |= version != type.attributes.end() && version->second == "4.0";
        }
    }
    return listing;
}

std::vector<StoredCard> CardDavClient::multiget(const std::string& collectionUrl,
                                                const std::vector<std::string>& cardUrls) {
    std::vector<std::string> paths;
    paths.reserve(cardUrls.size());
    for (const std::string& url : cardUrls) {
        // The multiget body names cards by path only, so scheme, host and port are dropped here.
        // The server resolves the paths against its own host.
        paths.push_back(parseUrl(url).path);
    }
    const HttpResponse response = m_pool.perform(reportRequest(collectionUrl, addressbookMultigetBody(paths)));
    std::vector<std::string> withoutData;
    std::vector<StoredCard> cards = cardsOf(response, collectionUrl, withoutData);
    // A multiget entry without address-data means a requested card is missing. The error names
    // only the first such URL.
    if (!withoutData.empty()) {
        throw core::Error(core::errors::ServerError, withoutCredentials(collectionUrl) + " did not return the card " +
                                                         withoutCredentials(withoutData.front()));
    }
    return cards;
}

StoredCard CardDavClient::get(const std::string& cardUrl) {
    // The card's ETag comes from the GET's ETag header and is empty when the server sends none.
    const HttpResponse response = m_pool.perform(HttpRequest{"GET", cardUrl, {}, {}});
    requireSuccess(response, m_pool.settings());
    return {cardUrl, response.etag, response.body};
}

namespace {

bool isGone(const HttpResponse& response) {
    return response.status == 404 || response.status == 410;
}

} // namespace

// 404 and 410 are checked before requireSuccess, so a card that is missing is not an error here;
// any other failure still throws.
std::optional<StoredCard> CardDavClient::getIfPresent(const std::string& cardUrl) {
    const HttpResponse response = m_pool.perform(HttpRequest{"GET", cardUrl, {}, {}});
    if (isGone(response)) {
        return std::nullopt;
    }
    requireSuccess(response, m_pool.settings());
    return StoredCard{cardUrl, response.etag, response.body};
}

WriteResult CardDavClient::writeResultOf(const HttpResponse& response) const {
    // 200, 201 and 204 all count as success. The ETag is the one the server returned on the write,
    // so it may be empty, and a caller then has to read the card to learn its version.
    if (response.status == 200 || response.status == 201 || response.status == 204) {
        return {WriteOutcome::Done, response.etag};
    }
    if (response.status == 412) {
        return {WriteOutcome::Conflict, {}};
    }
    if (response.status == 207) {
        // Xandikos answers a write it refuses with a Multi-Status: a bare 412 is the version check, a 412 with
        // an <error> is card data it does not accept.
        for (const DavResponse& entry : multiStatusOf(response, m_pool.settings())) {
            // Only the first entry decides. A bare 412 is a conflict, and any other entry throws
            // with its status and description, even when later entries differ. A 207 with no
            // entries falls through to failureOf.
            if (entry.status == 412 && !entry.hasError) {
                return {WriteOutcome::Conflict, {}};
            }
            throw core::Error(core::errors::ServerError, withoutCredentials(response.url) + " refused the card (HTTP " +
                                                             std::to_string(entry.status) + "): " + entry.description);
        }
    }
    // Redirects that were not followed and every other status end here as a thrown error.
    throw failureOf(response, m_pool.settings());
}

// 404 and 410 are checked before the shared mapping, so deleting a card that is already gone
// returns Gone instead of throwing.
WriteResult CardDavClient::deleteResultOf(const HttpResponse& response) const {
    if (isGone(response)) {
        return {WriteOutcome::Gone, {}};
    }
    return writeResultOf(response);
}

WriteResult CardDavClient::put(const std::string& cardUrl, const std::string& vcard, const Precondition& precondition) {
    return writeResultOf(m_pool.perform(putRequest(cardUrl, vcard, precondition)));
}

WriteOutcome CardDavClient::del(const std::string& cardUrl, const std::string& etag) {
    // Only the outcome is returned; a DELETE response has no new ETag worth keeping.
    return deleteResultOf(m_pool.perform(deleteRequest(cardUrl, etag))).outcome;
}

// Shared by submitPut and submitDelete. The member pointer picks the status mapping, so the
// callback sees the same outcomes that put and del would return.
void CardDavClient::submitWrite(HttpRequest request, WriteCallback callback,
                                WriteResult (CardDavClient::*resultOf)(const HttpResponse&) const) {
    // The URL is copied before the request is moved into the pool, so the report names the URL as
    // submitted even if a redirect changes it later.
    std::string url = request.url;
    // The callback captures `this`, so the client must outlive every queued write, which means
    // waitAll or poll has to run to the end first.
    m_pool.submit(std::move(request), [this, url, callback = std::move(callback), resultOf](HttpResponse response) {
        // Errors from the mapping are caught and placed in the report instead of escaping from
        // poll. That way one refused card does not stop the callbacks of the other queued writes.
        WriteReport report{url, {}, std::nullopt};
        try {
            report.result = (this->*resultOf)(response);
        } catch (const core::Error& error) {
            report.error = error;
        }
        callback(std::move(report));
    });
}

void CardDavClient::submitPut(const std::string& cardUrl, const std::string& vcard, const Precondition& precondition,
                              WriteCallback callback) {
    submitWrite(putRequest(cardUrl, vcard, precondition), std::move(callback), &CardDavClient::writeResultOf);
}

void CardDavClient::submitDelete(const std::string& cardUrl, const std::string& etag, WriteCallback callback) {
    submitWrite(deleteRequest(cardUrl, etag), std::move(callback), &CardDavClient::deleteResultOf);
}

std::string CardDavClient::serverDescription(const std::string& collectionUrl) {
    const HttpResponse response =
        m_pool.perform(propfindRequest(asCollectionUrl(collectionUrl), 0, {{davNamespace, "displayname"}}));
    requireSuccess(response, m_pool.settings());
    return response.server;
}

void CardDavClient::waitAll() {
    m_pool.waitAll();
}

std::size_t CardDavClient::poll(std::chrono::milliseconds timeout) {
    return m_pool.poll(timeout);
}

// The MKCOL target is normalised to a collection URL, and a failure status throws.
void CardDavClient::makeAddressBook(const std::string& collectionUrl, const std::string& displayName) {
    const HttpResponse response = m_pool.perform(HttpRequest{"MKCOL",
                                                             asCollectionUrl(collectionUrl),
                                                             {"Content-Type: application/xml; charset=utf-8"},
                                                             extendedMkcolBody(displayName)});
    requireSuccess(response, m_pool.settings());
}

} // namespace korvex::carddav
