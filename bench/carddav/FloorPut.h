#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace korvex::bench {

// A card ready to be sent: its file name in the address book and its text.
struct PreparedCard {
    std::string name;
    std::string vcard;
};

// What the floor achieved: cards the server created, and the answers that were not a creation.
struct FloorResult {
    std::size_t created = 0;
    std::vector<std::string> failures;
};

// The least a CardDAV writer must do: one PUT per card with If-None-Match: * and an empty Expect:,
// `connections` requests in flight on as many keep-alive connections of one libcurl multi handle,
// credentials from the netrc file. Nothing is read back, parsed or retried.
FloorResult putAll(const std::string& bookUrl, const std::vector<PreparedCard>& cards,
                   const std::filesystem::path& netrcFile, int connections);

} // namespace korvex::bench
