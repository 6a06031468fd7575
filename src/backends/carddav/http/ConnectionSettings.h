#pragma once

#include "os/Environment.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace korvex::carddav {

// How the client reaches CardDAV servers. Credentials are never part of it: libcurl looks them up per
// host in the netrc file, so they never pass through the program's settings, URLs or texts.
struct ConnectionSettings {
    // Empty: libcurl's default, ~/.netrc.
    std::filesystem::path netrcFile;
    // Where ~ is, for checking the default netrc file; empty when unknown.
    std::filesystem::path home;
    // A certificate authority trusted in addition to the system's (a company's own CA). Verification
    // itself can never be turned off.
    std::optional<std::filesystem::path> caFile;
    int maxConnections = 4;
    // Attempts of an idempotent request before its failure is reported.
    int maxAttempts = 4;
    std::chrono::milliseconds firstRetryDelay{200};
    std::chrono::seconds connectTimeout{15};
    // A transfer that moves no byte for this long counts as a dropped connection.
    std::chrono::seconds stallTimeout{60};

    // $NETRC (else ~/.netrc) and $KORVEX_CA_FILE.
    static ConnectionSettings fromEnvironment(const os::EnvironmentLookup& environment);

    // Where the credentials for a host are looked up, as the user should be told.
    std::string netrcDescription() const;

    // Throws core::Error (errors::FileAccess) when the netrc file exists and its group or others may read
    // or change it: passwords in such a file are not secret, and libcurl would use them without a word.
    void requirePrivateNetrc() const;
};

} // namespace korvex::carddav
