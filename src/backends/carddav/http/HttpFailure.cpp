/*
 * Turns an unsuccessful HttpResponse into a core::Error whose text a user can act on. failureOf
 * tests the cases in a fixed order: no answer, withheld password, refused login, redirect, 404,
 * anything else. The first case that matches decides the error number and the words. succeeded and
 * requireSuccess put the 2xx test in front of it. Every URL in a message passes through
 * withoutCredentials first.
 */
#include "backends/carddav/http/HttpFailure.h"

#include "backends/carddav/http/Url.h"

#include "core/ErrorNumbers.h"

#include <curl/curl.h>

#include <string>

namespace korvex::carddav {

namespace {

std::string hostOf(const std::string& url) {
    try {
        return parseUrl(url).host;
    } catch (const core::Error&) {
        // An address that parseUrl refuses, such as one that is not http(s), is shown whole, but
        // with its credentials removed.
        return withoutCredentials(url);
    }
}

bool isCertificateFailure(int code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
           code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_CERTPROBLEM;
}

std::string attempts(const HttpResponse& response) {
    // Text appears only after retries: 3 attempts give " after 3 attempts", and a single attempt
    // gives nothing.
    return response.attempts > 1 ? " after " + std::to_string(response.attempts) + " attempts" : "";
}

} // namespace

bool succeeded(const HttpResponse& response) {
    return response.status >= 200 && response.status < 300;
}

core::Error failureOf(const HttpResponse& response, const ConnectionSettings& settings) {
    using namespace core::errors;
    const std::string url = withoutCredentials(response.url);
    const std::string host = hostOf(response.url);
    if (response.status == 0) {
        if (isCertificateFailure(response.curlCode)) {
            return core::Error(ServerError, "The TLS certificate of " + host + " could not be verified (" +
                                                response.curlError + ") at " + url +
                                                "; a server with a certificate authority of its own needs that "
                                                "authority's file in KORVEX_CA_FILE");
        }
        return core::Error(ServerError, "No answer from " + url + attempts(response) + ": " + response.curlError);
    }
    // Checked before the general 401 case, because no credentials were sent and the netrc advice
    // would not apply.
    if (response.status == 401 && response.passwordWithheld) {
        return core::Error(LoginRejected, url + " asks for a login, but a password never goes unencrypted (http://) "
                                                "to another machine: nothing was sent; give the address with https://");
    }
    if (response.status == 401) {
        std::string schemes;
        for (const std::string& scheme : response.authSchemes) {
            // Joins the schemes with commas, so Basic and Digest give "Basic, Digest".
            schemes += (schemes.empty() ? "" : ", ") + scheme;
        }
        return core::Error(LoginRejected, "The server " + host + " rejected the login at " + url +
                                              " (HTTP 401); the user name and password for " + host +
                                              " are looked up in " + settings.netrcDescription() +
                                              "; the server offers the login schemes " +
                                              (schemes.empty() ? "(none named)" : schemes));
    }
    // A 3xx response is reported with its Location header, with credentials removed.
    if (response.status >= 300 && response.status < 400) {
        return core::Error(ServerError, url + " redirects to " + withoutCredentials(response.location) + " (HTTP " +
                                            std::to_string(response.status) +
                                            "), which is not followed: another scheme or host");
    }
    if (response.status == 404) {
        return core::Error(ServerError, url + " does not exist on the server (HTTP 404)");
    }
    // All other statuses, 5xx and 429 among them, end up here and name the attempt count when the
    // request was retried.
    return core::Error(ServerError, url + " answered HTTP " + std::to_string(response.status) + attempts(response));
}

void requireSuccess(const HttpResponse& response, const ConnectionSettings& settings) {
    if (!succeeded(response)) {
        throw failureOf(response, settings);
    }
}

} // namespace korvex::carddav
