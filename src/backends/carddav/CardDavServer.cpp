/*
 * Presents CardDAV address books as a backend. An address is served when it is a collection URL,
 * and opening a session hands the options to a DavSession. Browsing a typed server address
 * discovers its address books over one connection attempt with short timeouts. An address holding
 * credentials is refused, and each address shown to the user has its credentials removed.
 */
#include "backends/carddav/CardDavServer.h"

#include "backends/carddav/DavSession.h"
#include "backends/carddav/http/CardDavClient.h"
#include "backends/carddav/http/Url.h"
#include "core/Error.h"
#include "core/ErrorNumbers.h"
#include "encoding/AsciiCase.h"

#include <curl/curl.h>

#include <chrono>

namespace korvex::carddav {

namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // The length runs from the first to the last non-blank character: " ab " gives first 1, last
    // 2, length 2.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string scheme(std::string_view address) {
    const auto end = address.find("://");
    // Without "://" the scheme is empty, which browses treats as a bare host name.
    std::string lowered(end == std::string_view::npos ? std::string_view() : address.substr(0, end));
    for (char& c : lowered) {
        c = encoding::asciiLower(c);
    }
    return lowered;
}

// The user waits at the search: one attempt, and no silent server holds the window longer than this.
ConnectionSettings searchSettings(const os::EnvironmentLookup& environment) {
    ConnectionSettings settings = ConnectionSettings::fromEnvironment(environment);
    // Everything else the environment sets is kept; only the attempt count and the two timeouts
    // are replaced.
    settings.maxAttempts = 1;
    settings.connectTimeout = std::chrono::seconds(10);
    settings.stallTimeout = std::chrono::seconds(20);
    return settings;
}

} // namespace

CardDavServer::CardDavServer(CardDavOptions options) : m_options(std::move(options)) {}

std::string CardDavServer::description() const {
    return std::string("CardDAV (") + curl_version() + ")";
}

std::unique_ptr<archive::Session> CardDavServer::open(archive::Access access) {
    return std::make_unique<DavSession>(m_options, access);
}

bool CardDavServer::serves(std::string_view address) const {
    return isCollectionUrl(address);
}

void CardDavServer::checkAddress(const std::string& address) const {
    if (hasCredentials(address)) {
        throw core::Error(core::errors::ServerError, "the destination archive " + withoutCredentials(address) +
                                                         " holds a user name or password; they belong in ~/.netrc "
                                                         "(or the file $NETRC names)");
    }
}

std::string CardDavServer::shownAddress(const std::string& address) const {
    return withoutCredentials(address);
}

std::optional<archive::ArchiveDescription> CardDavServer::describeArchive(const std::string& address) {
    CardDavClient client(ConnectionSettings::fromEnvironment(m_options.environment));
    const std::string said = client.serverDescription(address);
    // An empty Server answer leaves the address alone as the description; otherwise the server's
    // text comes first with the address in brackets.
    return archive::ArchiveDescription{"CardDAV", said.empty() ? address : said + " (" + address + ")"};
}

bool CardDavServer::browses(std::string_view typed) const {
    const std::string_view address = trimmed(typed);
    if (address.empty()) {
        return false;
    }
    const std::string kind = scheme(address);
    // A bare name such as "dav.example.org" counts, as do http and https in any letter case; any
    // other scheme is refused.
    return address.find("://") == std::string_view::npos || kind == "http" || kind == "https";
}

std::vector<archive::Place> CardDavServer::browse(const std::string& typed) {
    const std::string_view address = trimmed(typed);
    const std::string url =
        address.find("://") == std::string_view::npos ? "https://" + std::string(address) : std::string(address);
    // Throws with the address (without its credentials) in the detail.
    parseUrl(url);
    CardDavClient client(searchSettings(m_options.environment));
    std::vector<archive::Place> places;
    for (AddressBook& book : client.discover(url)) {
        places.push_back({std::move(book.url), std::move(book.displayName), true});
    }
    return places;
}

} // namespace korvex::carddav
