/*
 * Builds connection settings from environment variables and checks the netrc file before libcurl
 * may read passwords from it. Empty variables count as unset.
 */
#include "backends/carddav/http/ConnectionSettings.h"

#include "core/Error.h"
#include "core/ErrorNumbers.h"

#include <array>
#include <cstdio>
#include <sys/stat.h>

namespace korvex::carddav {

ConnectionSettings ConnectionSettings::fromEnvironment(const os::EnvironmentLookup& environment) {
    ConnectionSettings settings;
    if (auto netrc = environment("NETRC"); netrc && !netrc->empty()) {
        settings.netrcFile = *netrc;
    }
    if (auto home = environment("HOME"); home && !home->empty()) {
        settings.home = *home;
    }
    if (auto ca = environment("KORVEX_CA_FILE"); ca && !ca->empty()) {
        settings.caFile = *ca;
    }
    return settings;
}

std::string ConnectionSettings::netrcDescription() const {
    if (netrcFile.empty()) {
        return "~/.netrc";
    }
    return netrcFile.string();
}

void ConnectionSettings::requirePrivateNetrc() const {
    // Uses the explicit netrc file when one is set, otherwise HOME/.netrc, and an empty path when
    // HOME is unknown as well.
    const std::filesystem::path file = !netrcFile.empty() ? netrcFile : home.empty() ? home : home / ".netrc";
    struct stat info {};
    // A file that is missing or cannot be stat'ed passes silently. For example, mode 0600 passes,
    // while 0644 sets group and other read bits and throws with the mode "0644".
    if (file.empty() || ::stat(file.c_str(), &info) != 0 || (info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return;
    }
    std::array<char, 8> mode{};
    std::snprintf(mode.data(), mode.size(), "%04o", static_cast<unsigned>(info.st_mode & 07777));
    throw core::Error(core::errors::PasswordUnavailable,
                      "the login file " + file.string() + " is not used: its permissions " + mode.data() +
                          " let the group or others at the passwords it holds; only its owner may read it (chmod "
                          "600 " +
                          file.string() + ")");
}

} // namespace korvex::carddav
