#pragma once

#include "backends/carddav/http/ConnectionSettings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace korvex::davtest {

inline std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

// One of the servers of scripts/dav-servers and where a test may make address books on it.
struct DavServer {
    const char* name;
    const char* urlVariable;
    // Below the server's root: the collection new address books go in.
    const char* parentPath;
    bool supportsVCard4;

    std::optional<std::string> url() const { return variable(urlVariable); }

    // Settings with the test's credentials and CA; retries quick, so a failing test is over soon.
    static carddav::ConnectionSettings settings() {
        carddav::ConnectionSettings settings;
        settings.netrcFile = variable("KORVEX_DAV_NETRC").value_or("");
        if (auto ca = variable("KORVEX_RADICALE_CA")) {
            settings.caFile = *ca;
        }
        settings.firstRetryDelay = std::chrono::milliseconds(20);
        return settings;
    }

    // A fresh address book name per call, so tests never see each other's cards.
    static std::string freshName(const std::string& prefix) {
        static std::atomic<int> counter{0};
        return prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    }
};

inline void PrintTo(const DavServer& server, std::ostream* out) {
    *out << server.name;
}

} // namespace korvex::davtest

// The servers come from scripts/dav-servers (scripts/test starts them). Without their variables the tests
// are skipped when run by hand, and fail under scripts/test (KORVEX_REQUIRE_DAV=1), where a server that
// did not come up must not pass as a green run.
#define KORVEX_REQUIRE_DAV(variableName)                                                                               \
    do {                                                                                                               \
        if (!korvex::davtest::variable(variableName)) {                                                                \
            if (std::getenv("KORVEX_REQUIRE_DAV") != nullptr) {                                                        \
                FAIL() << "no " << (variableName) << ", and scripts/test requires the CardDAV test servers";           \
            }                                                                                                          \
            GTEST_SKIP() << "no CardDAV test servers (" << (variableName)                                              \
                         << " unset): eval \"$(scripts/dav-servers start DIR)\" first";                                \
        }                                                                                                              \
    } while (false)
