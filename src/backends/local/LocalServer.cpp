/*
 * Finds the David root anew at each open and opens a local archive session on it, with the login
 * name of the user running the program. Any address without "://" belongs to this store.
 */
#include "backends/local/LocalServer.h"

#include "backends/local/DavidRoot.h"
#include "core/Version.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace korvex::localstore {

LocalServer::LocalServer(StoreOptions options) : m_options(std::move(options)) {}

std::unique_ptr<archive::Session> LocalServer::open(archive::Access access) {
    return openLocal(access == archive::Access::Write ? OpenMode::ReadWrite : OpenMode::ReadOnly);
}

bool LocalServer::serves(std::string_view address) const {
    return address.find("://") == std::string_view::npos;
}

std::unique_ptr<LocalArchiveSession> LocalServer::openLocal(OpenMode access) {
    DavidRootLocation location = locateDavidRoot(m_options);
    if (access == OpenMode::ReadOnly) {
        location.named = true; // must exist: looking makes nothing
    }
    auto root = openDavidRoot(location);
    return std::make_unique<LocalArchiveSession>(std::move(root), loginName(m_options.environment), m_options, access);
}

std::string LocalServer::description() const {
    return "Korvex local archive store " + std::string(core::kVersion) + " (SQLite " + sqlite3_libversion() + ")";
}

std::string loginName(const Environment& environment) {
    // getpwuid_r: several threads may log on at once.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    for (const char* name : {"LOGNAME", "USER"}) {
        if (const auto value = environment(name); value && !value->empty()) {
            return *value;
        }
    }
    return std::to_string(::geteuid());
}

} // namespace korvex::localstore
