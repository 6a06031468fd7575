#pragma once

#include <string>
#include <string_view>

namespace korvex::carddav {

// Whether an archive path names an address book on a CardDAV server (http or https) rather than a
// local archive.
bool isCollectionUrl(std::string_view path);

// The parts of an http(s) URL that decide where a request goes.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string path;
};

// Splits an absolute URL; throws core::Error (ServerError) for anything that is not an http or https
// URL, and for a URL that carries a user name or password (those belong in .netrc, never in a URL,
// where they would end up in logs and error texts). The message shows the URL without them.
UrlParts parseUrl(const std::string& url);

// Whether a password may go to `url`'s host: over https, or to this machine (loopback), where nobody
// on the network can read plain http.
bool mayCarryPassword(const UrlParts& url);

// `reference` (an href from the server: absolute, or a path) read against `base`.
std::string resolveUrl(const std::string& base, const std::string& reference);

// `url` without user name and password, for texts the user sees.
std::string withoutCredentials(const std::string& url);
// Whether `url` carries a user name or password (an address too broken to read: whether it holds an @).
bool hasCredentials(const std::string& url);

// `url` with exactly one trailing slash on its path, so collection URLs compare equal however written.
std::string asCollectionUrl(const std::string& url);

} // namespace korvex::carddav
