#pragma once

#include <string>
#include <vector>

namespace korvex::carddav {

// Where a redirect may lead. Ordinary requests stay on their scheme and host, so a server cannot send
// the client (and the .netrc credentials it looks up per host) elsewhere; only discovery's
// /.well-known/carddav may point to another host, and never from https to http.
enum class RedirectPolicy { SameSchemeAndHost, AnyHostNoDowngrade };

// One HTTP request as the pool sends it: the method, absolute URL, extra headers and body.
struct HttpRequest {
    std::string method;
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    RedirectPolicy redirects = RedirectPolicy::SameSchemeAndHost;
};

// What came back: a status of 0 means no HTTP answer at all (curlCode and curlError say why).
struct HttpResponse {
    long status = 0;
    std::string url; // the URL finally answered, after redirects
    std::string body;
    std::string etag;
    std::string server;
    std::string location;
    // The login schemes a 401 answer offered (the first word of each WWW-Authenticate), for telling a
    // refused password from a scheme the client cannot speak.
    std::vector<std::string> authSchemes;
    // No password was sent: the request went over plain http to another machine.
    bool passwordWithheld = false;
    int curlCode = 0;
    std::string curlError;
    int attempts = 0;
};

// Whether repeating `request` after a failure cannot do anything the first attempt did not.
bool isIdempotent(const HttpRequest& request);

// Whether `response` is a failure worth another attempt: no answer, a dropped connection, 5xx, 429.
bool isTransientFailure(const HttpResponse& response);

// Whether a redirect from `from` to `to` may be followed under `policy`.
bool mayFollowRedirect(RedirectPolicy policy, const std::string& from, const std::string& to);

} // namespace korvex::carddav
