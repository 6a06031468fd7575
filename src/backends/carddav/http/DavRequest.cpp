/*
 * Builds the PROPFIND and REPORT requests that discovery and synchronisation send, and turns their
 * answers into parsed Multi-Status responses. The builders only assemble headers and a body.
 * Afterwards multiStatusOf is the single check: it parses a 207 and throws for anything else.
 */
#include "backends/carddav/http/DavRequest.h"

#include "backends/carddav/http/HttpFailure.h"
#include "backends/carddav/http/Url.h"

#include "core/ErrorNumbers.h"

namespace korvex::carddav {

namespace {

const char* const xmlContentType = "Content-Type: application/xml; charset=utf-8";

} // namespace

HttpRequest propfindRequest(const std::string& url, int depth, const std::vector<PropertyName>& properties) {
    return HttpRequest{"PROPFIND", url, {xmlContentType, "Depth: " + std::to_string(depth)}, propfindBody(properties)};
}

HttpRequest reportRequest(const std::string& url, std::string body) {
    return HttpRequest{"REPORT", url, {xmlContentType, "Depth: 1"}, std::move(body)};
}

std::vector<DavResponse> multiStatusOf(const HttpResponse& response, const ConnectionSettings& settings) {
    // A 2xx other than 207 succeeded by HTTP's rules but holds no Multi-Status, so it gets its own
    // error. failureOf is left for real failures.
    if (response.status != 207) {
        if (succeeded(response)) {
            throw core::Error(core::errors::ServerError, withoutCredentials(response.url) + " answered HTTP " +
                                                             std::to_string(response.status) +
                                                             " where a WebDAV Multi-Status (207) was expected");
        }
        throw failureOf(response, settings);
    }
    return parseMultiStatus(response.body, withoutCredentials(response.url));
}

} // namespace korvex::carddav
