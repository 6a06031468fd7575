/*
 * Parses, checks and rewrites server addresses. The parsing functions load the text into a new
 * CurlUrl handle, read or change its parts and return the whole URL again, so results come back in
 * libcurl's normalised form. Their errors are core::Error values whose text shows no credentials.
 */
#include "backends/carddav/http/Url.h"

#include "encoding/AsciiCase.h"

#include "backends/carddav/http/CurlHandles.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

namespace korvex::carddav {

bool isCollectionUrl(std::string_view path) {
    const auto startsWith = [path](std::string_view prefix) {
        return path.size() > prefix.size() && encoding::equalsIgnoringAsciiCase(path.substr(0, prefix.size()), prefix);
    };
    return startsWith("http://") || startsWith("https://");
}

namespace {

CurlUrl makeUrl() {
    CurlUrl url(curl_url());
    if (!url) {
        throw core::Error(core::errors::InternalError, "libcurl could not allocate a URL");
    }
    return url;
}

std::string part(CURLU* url, CURLUPart which) {
    char* text = nullptr;
    // A failed lookup and an absent part, such as a missing user name, both give an empty string.
    if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) {
        return {};
    }
    std::string result(text);
    curl_free(text);
    return result;
}

CurlUrl parsed(const std::string& text) {
    CurlUrl url = makeUrl();
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        throw core::Error(core::errors::ServerError, "Not a valid server address: " + withoutCredentials(text));
    }
    return url;
}

} // namespace

std::string withoutCredentials(const std::string& text) {
    CurlUrl url = makeUrl();
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        // Not parseable: show only what precedes a possible user part.
        const auto at = text.find('@');
        // Text that libcurl cannot parse but that contains an '@' is replaced whole by a fixed
        // phrase, so none of it appears.
        return at == std::string::npos ? text : "(an address with a user name or password)";
    }
    curl_url_set(url.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url.get(), CURLUPART_OPTIONS, nullptr, 0);
    return part(url.get(), CURLUPART_URL);
}

bool hasCredentials(const std::string& text) {
    CurlUrl url = makeUrl();
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return text.find('@') != std::string::npos;
    }
    return !part(url.get(), CURLUPART_USER).empty() || !part(url.get(), CURLUPART_PASSWORD).empty();
}

UrlParts parseUrl(const std::string& text) {
    CurlUrl url = parsed(text);
    UrlParts parts{part(url.get(), CURLUPART_SCHEME), part(url.get(), CURLUPART_HOST), part(url.get(), CURLUPART_PATH)};
    // The scheme is checked before the credentials, so an ftp address with a user name is refused
    // for its scheme.
    if (parts.scheme != "http" && parts.scheme != "https") {
        throw core::Error(core::errors::ServerError,
                          "Only http and https server addresses are supported: " + withoutCredentials(text));
    }
    if (!part(url.get(), CURLUPART_USER).empty() || !part(url.get(), CURLUPART_PASSWORD).empty()) {
        throw core::Error(core::errors::ServerError,
                          "The server address " + withoutCredentials(text) +
                              " contains a user name or password; those belong in ~/.netrc (or the $NETRC file)");
    }
    return parts;
}

bool mayCarryPassword(const UrlParts& url) {
    if (url.scheme == "https") {
        return true;
    }
    std::string_view host = url.host;
    // A bracketed IPv6 host such as "[::1]" is compared without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    const bool ipv4Loopback =
        host.starts_with("127.") && host.find_first_not_of("0123456789.") == std::string_view::npos;
    return encoding::equalsIgnoringAsciiCase(host, "localhost") || ipv4Loopback || host == "::1";
}

std::string resolveUrl(const std::string& base, const std::string& reference) {
    CurlUrl url = parsed(base);
    if (curl_url_set(url.get(), CURLUPART_URL, reference.c_str(), 0) != CURLUE_OK) {
        throw core::Error(core::errors::ServerError,
                          "The server at " + withoutCredentials(base) + " named an invalid address: " + reference);
    }
    return part(url.get(), CURLUPART_URL);
}

std::string asCollectionUrl(const std::string& text) {
    CurlUrl url = parsed(text);
    std::string path = part(url.get(), CURLUPART_PATH);
    // An empty path becomes "/" and "/book" becomes "/book/"; a path that already ends in a slash
    // is left as it is.
    if (path.empty() || path.back() != '/') {
        path += '/';
        curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0);
    }
    return part(url.get(), CURLUPART_URL);
}

} // namespace korvex::carddav
