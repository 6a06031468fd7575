#pragma once

#include "backends/carddav/http/ConnectionPool.h"
#include "backends/carddav/http/ConnectionSettings.h"
#include "backends/carddav/http/Discovery.h"

#include "core/Error.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvex::carddav {

// A card as the server stores it.
struct StoredCard {
    std::string url;
    std::string etag;
    std::string vcard;
};

// Everything in an address book, with what the server says about itself.
struct CollectionListing {
    std::vector<StoredCard> cards;
    std::string serverVersion; // the Server header, empty when the server names none
    bool supportsVCard4 = false;
};

// What a write must find on the server: no card yet, or the card in the version the caller read.
struct Precondition {
    static Precondition create() { return Precondition{}; }
    static Precondition replacing(std::string etag) { return Precondition{std::move(etag)}; }

    std::string etag; // empty: the card must not exist yet
};

// A write that found the card changed (or, for a new card, present) is a conflict, not an error: the
// caller reads the card again and merges. A deletion that finds no card (404, 410) is Gone: what it
// wanted is so, also when an earlier attempt of it worked.
enum class WriteOutcome { Done, Conflict, Gone };

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::Done;
    std::string etag; // the new version when the server names it, else empty
};

// The outcome of a queued write; `error` is set when the write failed.
struct WriteReport {
    std::string url;
    WriteResult result;
    std::optional<core::Error> error;
};

// The CardDAV operations the program needs, over one connection pool. Writes can be queued so many
// run over few connections, and every outcome is known before the caller reports its work done.
class CardDavClient {
public:
    using WriteCallback = std::function<void(WriteReport)>;

    explicit CardDavClient(ConnectionSettings settings);

    std::vector<AddressBook> discover(const std::string& url);
    // What the server says it is (its Server header) when asked about the address book; empty when it
    // names nothing.
    std::string serverDescription(const std::string& collectionUrl);

    // Every card of the address book in one request (address data with the ETags).
    CollectionListing list(const std::string& collectionUrl);
    std::vector<StoredCard> multiget(const std::string& collectionUrl, const std::vector<std::string>& cardUrls);
    StoredCard get(const std::string& cardUrl);
    // As get, but nullopt when the server has no such card (404, 410).
    std::optional<StoredCard> getIfPresent(const std::string& cardUrl);

    WriteResult put(const std::string& cardUrl, const std::string& vcard, const Precondition& precondition);
    WriteOutcome del(const std::string& cardUrl, const std::string& etag);

    void submitPut(const std::string& cardUrl, const std::string& vcard, const Precondition& precondition,
                   WriteCallback callback);
    void submitDelete(const std::string& cardUrl, const std::string& etag, WriteCallback callback);
    // Returns once every queued write has reported.
    void waitAll();
    // Works on queued writes for at most `timeout`; returns how many have not reported yet. A writer
    // calls it to keep its queue short.
    std::size_t poll(std::chrono::milliseconds timeout);

    // Creates an address book by extended MKCOL (below an existing collection).
    void makeAddressBook(const std::string& collectionUrl, const std::string& displayName);

private:
    WriteResult writeResultOf(const HttpResponse& response) const;
    WriteResult deleteResultOf(const HttpResponse& response) const;
    void submitWrite(HttpRequest request, WriteCallback callback,
                     WriteResult (CardDavClient::*resultOf)(const HttpResponse&) const);
    std::vector<StoredCard> cardsOf(const HttpResponse& response, const std::string& collectionUrl,
                                    std::vector<std::string>& withoutData) const;

    ConnectionPool m_pool;
};

} // namespace korvex::carddav
