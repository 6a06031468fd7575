#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace korvex::bench {

// The CardDAV servers of scripts/dav-servers: those the environment names (scripts/bench starts them),
// else a pair of this benchmark's own in `folder`, stopped again when this goes.
class DavServers {
public:
    explicit DavServers(const std::filesystem::path& folder);
    ~DavServers();
    DavServers(const DavServers&) = delete;
    DavServers& operator=(const DavServers&) = delete;

    std::string radicaleUrl() const;
    std::string xandikosUrl() const;
    std::filesystem::path netrcFile() const;
    // The log of the server `name`, which the script keeps in its folder next to the netrc file.
    std::filesystem::path logFile(const std::string& name) const;
    // The login of the netrc file, for a program that takes it only as plain settings.
    std::string user() const;
    std::string password() const;

private:
    std::string netrcValue(const std::string& key) const;

    std::optional<std::filesystem::path> m_ownFolder;
};

} // namespace korvex::bench
