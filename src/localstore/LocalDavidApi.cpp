/*
 * Opens the local archive store for a logon and names the user and the store. Each logon locates
 * the David root anew from the stored options, opens it, and wraps it in a LocalArchiveSession
 * together with the login name and the chosen access mode.
 */
#include "localstore/LocalDavidApi.h"

#include "localstore/DavidRoot.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace korvex::localstore {

LocalDavidApi::LocalDavidApi(StoreOptions options) : m_options(std::move(options)) {}

// All six texts are ignored, and the session is opened read-write through logonLocal.
std::unique_ptr<david::ArchiveSession> LocalDavidApi::Logon(const std::string&, const std::string&, const std::string&,
                                                            const std::string&, const std::string&,
                                                            const std::string&) {
    return logonLocal();
}

std::unique_ptr<david::ArchiveSession> LocalDavidApi::LogonToRead(const std::string&, const std::string&,
                                                                  const std::string&, const std::string&,
                                                                  const std::string&, const std::string&) {
    return logonLocal(OpenMode::ReadOnly);
}

// For ReadOnly the location is marked as named before it is opened, so a read-only logon takes the
// path that does not create the root.
std::unique_ptr<LocalArchiveSession> LocalDavidApi::logonLocal(OpenMode access) {
    DavidRootLocation location = locateDavidRoot(m_options);
    if (access == OpenMode::ReadOnly) {
        location.named = true; // must exist: looking makes nothing
    }
    auto root = openDavidRoot(location);
    return std::make_unique<LocalArchiveSession>(std::move(root), loginName(m_options.environment), m_options, access);
}

std::string LocalDavidApi::Description() const {
    // The SQLite version comes from the linked library at run time.
    return std::string("Korvex local archive store 1.07 (SQLite ") + sqlite3_libversion() + ")";
}

// The password database is asked first, then the environment, then the bare number; for example,
// effective uid 1000 with no passwd entry and neither variable set gives "1000".
std::string loginName(const Environment& environment) {
    // getpwuid_r: several threads may log on at once.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr) {
        return found->pw_name;
    }
    // LOGNAME is tried before USER, and an empty value counts as unset.
    for (const char* name : {"LOGNAME", "USER"}) {
        if (const auto value = environment(name); value && !value->empty()) {
            return *value;
        }
    }
    return std::to_string(::geteuid());
}

} // namespace korvex::localstore
