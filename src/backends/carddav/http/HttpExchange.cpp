/*
 * Decides, per request and response, whether a failed request may be sent again and whether a
 * redirect may be followed. The answers depend only on the method and headers, the status and
 * libcurl code, and the two URLs.
 */
#include "backends/carddav/http/HttpExchange.h"

#include "backends/carddav/http/Url.h"

#include "core/Error.h"
#include "encoding/AsciiCase.h"

#include <curl/curl.h>

#include <algorithm>

namespace korvex::carddav {

namespace {

bool hasHeader(const HttpRequest& request, std::string_view name) {
    return std::any_of(request.headers.begin(), request.headers.end(), [name](const std::string& header) {
        // Matches "If-Match: x" but not "If-Matches: x" or "If-Match : x", because the character
        // right after the name must be the colon. The name itself compares case-insensitively.
        return header.size() > name.size() && header[name.size()] == ':' &&
               encoding::equalsIgnoringAsciiCase(std::string_view(header).substr(0, name.size()), name);
    });
}

} // namespace

bool isIdempotent(const HttpRequest& request) {
    const std::string& m = request.method;
    if (m == "GET" || m == "PROPFIND" || m == "REPORT" || m == "OPTIONS") {
        return true;
    }
    // A conditional write either applies to the version it names or is refused with 412.
    if (m == "PUT") {
        return hasHeader(request, "If-Match") || hasHeader(request, "If-None-Match");
    }
    if (m == "DELETE") {
        // A DELETE carrying only If-None-Match is not counted as idempotent.
        return hasHeader(request, "If-Match");
    }
    return false;
}

bool isTransientFailure(const HttpResponse& response) {
    if (response.status == 0) {
        // Other libcurl codes, such as a host name that does not resolve or a certificate failure,
        // count as final and are not retried.
        switch (response.curlCode) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_OPERATION_TIMEDOUT:
            return true;
        default:
            return false;
        }
    }
    return response.status == 429 || response.status >= 500;
}

bool mayFollowRedirect(RedirectPolicy policy, const std::string& from, const std::string& to) {
    UrlParts source;
    UrlParts target;
    try {
        source = parseUrl(from);
        target = parseUrl(to);
    } catch (const core::Error&) {
        // Not http(s), or with credentials in it: never followed.
        return false;
    }
    if (policy == RedirectPolicy::AnyHostNoDowngrade) {
        // This policy allows any change of host and scheme except from https to http.
        return !(source.scheme == "https" && target.scheme == "http");
    }
    return source.scheme == target.scheme && encoding::equalsIgnoringAsciiCase(source.host, target.host);
}

} // namespace korvex::carddav
