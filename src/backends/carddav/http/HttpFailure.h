#pragma once

#include "backends/carddav/http/ConnectionSettings.h"
#include "backends/carddav/http/HttpExchange.h"

#include "core/Error.h"

namespace korvex::carddav {

// The error for a request that did not succeed: a rejected login (LoginRejected, telling where the
// credentials are looked up), a certificate that does not verify, a server that cannot be reached
// after the retries, or an unexpected status (all ServerError). The text names the URL and the status
// or libcurl's words; credentials never appear in it.
core::Error failureOf(const HttpResponse& response, const ConnectionSettings& settings);

// Whether `response` is a success (2xx).
bool succeeded(const HttpResponse& response);

// Throws failureOf(response) unless `response` is a success.
void requireSuccess(const HttpResponse& response, const ConnectionSettings& settings);

} // namespace korvex::carddav
