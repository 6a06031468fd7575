#pragma once

#include "backends/carddav/http/ConnectionSettings.h"
#include "backends/carddav/http/DavXml.h"
#include "backends/carddav/http/HttpExchange.h"
#include "backends/carddav/http/MultiStatus.h"

#include <string>
#include <vector>

namespace korvex::carddav {

// WebDAV requests with the headers every server accepts: Xandikos refuses an XML body without
// "application/xml" (415).
HttpRequest propfindRequest(const std::string& url, int depth, const std::vector<PropertyName>& properties);
HttpRequest reportRequest(const std::string& url, std::string body);

// The responses of a Multi-Status answer; any other answer throws its failure.
std::vector<DavResponse> multiStatusOf(const HttpResponse& response, const ConnectionSettings& settings);

} // namespace korvex::carddav
